"""Tiny PNG and baseline-JPEG writers (standard library only) for the sample images."""

import math
import struct
import zlib


def png(width, height, pixel):
    """PNG bytes of an RGB image; pixel(x, y) -> (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)  # filter: none
        for x in range(width):
            rows.extend(bytes(pixel(x, y)))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b""))


def _zigzag():
    order = []
    for s in range(15):
        rows = range(min(s, 7), max(0, s - 7) - 1, -1) if s % 2 == 0 else \
            range(max(0, s - 7), min(s, 7) + 1)
        order.extend((r, s - r) for r in rows)
    return order


ZIGZAG = _zigzag()
QUANT = 6  # one uniform quantiser for every coefficient and component
# Huffman tables of our own: 12 DC categories of 4 bits, every AC symbol in 8 bits.
DC_SYMBOLS = list(range(12))
AC_SYMBOLS = [0x00, 0xF0] + [(r << 4) | s for r in range(16) for s in range(1, 11)]


def _codes(symbols, length):
    return {sym: (i, length) for i, sym in enumerate(symbols)}


DC_CODES = _codes(DC_SYMBOLS, 4)
AC_CODES = _codes(AC_SYMBOLS, 8)


class _Bits:
    def __init__(self):
        self.out = bytearray()
        self.acc = 0
        self.n = 0

    def put(self, value, length):
        for i in range(length - 1, -1, -1):
            self.acc = (self.acc << 1) | ((value >> i) & 1)
            self.n += 1
            if self.n == 8:
                self.out.append(self.acc)
                if self.acc == 0xFF:
                    self.out.append(0)
                self.acc = self.n = 0

    def flush(self):
        while self.n:
            self.put(1, 1)
        return bytes(self.out)


def _category(v):
    v = abs(v)
    return v.bit_length()


def _amplitude(v, size):
    return v if v >= 0 else v + (1 << size) - 1


def _fdct(block):
    out = [[0.0] * 8 for _ in range(8)]
    for v in range(8):
        for u in range(8):
            s = 0.0
            for y in range(8):
                for x in range(8):
                    s += (block[y][x] * math.cos((2 * x + 1) * u * math.pi / 16)
                          * math.cos((2 * y + 1) * v * math.pi / 16))
            cu = 1 / math.sqrt(2) if u == 0 else 1
            cv = 1 / math.sqrt(2) if v == 0 else 1
            out[v][u] = 0.25 * cu * cv * s
    return out


def jpeg(width, height, pixel):
    """Baseline JPEG bytes (YCbCr 4:4:4) of an RGB image; sizes are multiples of 8."""
    assert width % 8 == 0 and height % 8 == 0
    planes = [[[0.0] * width for _ in range(height)] for _ in range(3)]
    for y in range(height):
        for x in range(width):
            r, g, b = pixel(x, y)
            planes[0][y][x] = 0.299 * r + 0.587 * g + 0.114 * b
            planes[1][y][x] = -0.1687 * r - 0.3313 * g + 0.5 * b + 128
            planes[2][y][x] = 0.5 * r - 0.4187 * g - 0.0813 * b + 128
    bits = _Bits()
    previous_dc = [0, 0, 0]
    for by in range(0, height, 8):
        for bx in range(0, width, 8):
            for c in range(3):
                block = [[planes[c][by + y][bx + x] - 128 for x in range(8)] for y in range(8)]
                coeffs = _fdct(block)
                zz = [int(round(coeffs[r][col] / QUANT)) for r, col in ZIGZAG]
                diff = zz[0] - previous_dc[c]
                previous_dc[c] = zz[0]
                size = _category(diff)
                bits.put(*DC_CODES[size])
                if size:
                    bits.put(_amplitude(diff, size), size)
                run = 0
                last = max([i for i in range(1, 64) if zz[i]] or [0])
                for i in range(1, last + 1):
                    if zz[i] == 0:
                        run += 1
                        continue
                    while run > 15:
                        bits.put(*AC_CODES[0xF0])
                        run -= 16
                    size = _category(zz[i])
                    bits.put(*AC_CODES[(run << 4) | size])
                    bits.put(_amplitude(zz[i], size), size)
                    run = 0
                if last < 63:
                    bits.put(*AC_CODES[0x00])
    scan = bits.flush()

    def segment(marker, data):
        return bytes([0xFF, marker]) + struct.pack(">H", len(data) + 2) + data

    def dht(table_class, symbols, length):
        counts = [0] * 16
        counts[length - 1] = len(symbols)
        return bytes([table_class << 4]) + bytes(counts) + bytes(symbols)

    out = b"\xFF\xD8"
    out += segment(0xE0, b"JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00")
    out += segment(0xDB, bytes([0]) + bytes([QUANT] * 64))
    out += segment(0xC0, struct.pack(">BHHB", 8, height, width, 3)
                   + b"".join(bytes([i + 1, 0x11, 0]) for i in range(3)))
    out += segment(0xC4, dht(0, DC_SYMBOLS, 4) + dht(1, AC_SYMBOLS, 8))
    out += segment(0xDA, bytes([3]) + b"".join(bytes([i + 1, 0x00]) for i in range(3))
                   + bytes([0, 63, 0]))
    return out + scan + b"\xFF\xD9"
