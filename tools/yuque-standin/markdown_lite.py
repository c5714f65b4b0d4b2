"""A small Markdown-to-HTML converter for the sample documents: headings (with an
id, as Yuque renders them), paragraphs, fenced code, tables, lists, quotes,
images, links, inline code and bold text. Enough for the samples, nothing more."""

import hashlib
import html
import re


def _inline(text):
    text = html.escape(text, quote=False)
    text = re.sub(r"`([^`]+)`", r"<code>\1</code>", text)
    text = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", text)
    text = re.sub(r"!\[(.*?)\]\((.*?)\)",
                  r'<img src="\2" alt="\1" style="max-width: 100%;">', text)
    text = re.sub(r"\[(.+?)\]\((.+?)\)", r'<a href="\2" target="_blank">\1</a>', text)
    return text


def _heading_id(text, used):
    base = "u" + hashlib.md5(text.encode("utf-8")).hexdigest()[:6]
    candidate, n = base, 1
    while candidate in used:
        candidate, n = "%s-%d" % (base, n), n + 1
    used.add(candidate)
    return candidate


def _cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def to_html(markdown):
    lines = markdown.split("\n")
    out, used_ids, paragraph = [], set(), []
    i = 0

    def flush():
        if paragraph:
            out.append("<p>" + _inline(" ".join(paragraph)) + "</p>")
            paragraph.clear()

    while i < len(lines):
        line = lines[i]
        if line.startswith("```"):
            flush()
            lang = line[3:].strip()
            code = []
            i += 1
            while i < len(lines) and not lines[i].startswith("```"):
                code.append(lines[i])
                i += 1
            cls = ' class="language-%s"' % lang if lang else ""
            out.append("<pre><code%s>%s</code></pre>" % (cls, html.escape("\n".join(code),
                                                                             quote=False)))
        elif m := re.match(r"(#{1,6}) (.*)", line):
            flush()
            level, text = len(m.group(1)), m.group(2).strip()
            out.append('<h%d id="%s">%s</h%d>' % (level, _heading_id(text, used_ids),
                                                 _inline(text), level))
        elif line.startswith("|") and i + 1 < len(lines) and re.match(r"\|[\s:|-]+\|$",
                                                                      lines[i + 1].strip()):
            flush()
            head = _cells(line)
            i += 2
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(_cells(lines[i]))
                i += 1
            i -= 1
            out.append("<table><thead><tr>" + "".join("<th>%s</th>" % _inline(c) for c in head)
                       + "</tr></thead><tbody>"
                       + "".join("<tr>" + "".join("<td>%s</td>" % _inline(c) for c in r) + "</tr>"
                                 for r in rows) + "</tbody></table>")
        elif re.match(r"(- |\d+\. )", line):
            flush()
            ordered = not line.startswith("- ")
            items = []
            while i < len(lines) and re.match(r"(- |\d+\. )", lines[i]):
                items.append(re.sub(r"^(- |\d+\. )", "", lines[i]))
                i += 1
            i -= 1
            tag = "ol" if ordered else "ul"
            out.append("<%s>%s</%s>" % (tag, "".join("<li>%s</li>" % _inline(t) for t in items),
                                        tag))
        elif line.startswith("> "):
            flush()
            out.append("<blockquote><p>%s</p></blockquote>" % _inline(line[2:]))
        elif not line.strip():
            flush()
        else:
            paragraph.append(line.strip())
        i += 1
    flush()
    return "".join(out)
