/*
 * Turns request text into typed record fields. FillRecord matches parameters to fields in two
 * passes: first by a field's param tag, then by a loose comparison of names. Assign converts each
 * text by the field's type name, using the lenient integer, fraction and boolean parsers here.
 * ParseDecimal is the strict reader used for single values.
 */
#include "api/base/paramfill.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <set>

namespace vantry::api::base {

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

bool AllDigitsIn(std::string_view s, int base) {
  if (s.empty()) return false;
  for (char c : s) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // The base check limits letters and digits: "ff" passes for base 16, but "8" fails for base 8.
    if (d >= base) return false;
  }
  return true;
}

// REQUIRES: AllDigitsIn(digits, base).
int64_t SaturatingParse(std::string_view digits, int base) {
  uint64_t v = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v, base);
  // Values above the int64 range saturate to its maximum instead of failing. For example,
  // "0xffffffffffffffff" gives 9223372036854775807.
  if (res.ec == std::errc::result_out_of_range || v > static_cast<uint64_t>(kMax)) return kMax;
  return static_cast<int64_t>(v);
}

// Digits with at most one ".", an optional exponent and an optional sign.
std::optional<double> ParseDecimalFraction(std::string_view s) {
  // The sign is taken off by hand because std::from_chars does not accept a leading "+".
  std::string_view body = s;
  bool negative = false;
  if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  size_t i = 0, digits = 0;
  while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++digits;
  }
  // A digit is required before or after the point: "." fails, while ".5" and "5." pass.
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    size_t exp_digits = 0;
    while (i < body.size() && std::isdigit(static_cast<unsigned char>(body[i]))) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  // Trailing text such as "1.5x" rejects the whole value.
  if (i != body.size()) return std::nullopt;
  double d = 0;
  auto res = std::from_chars(body.data(), body.data() + body.size(), d);
  if (res.ec == std::errc::result_out_of_range) {
    // strtod saturates to infinity or zero as the magnitude requires.
    d = std::strtod(std::string(body).c_str(), nullptr);
  } else if (res.ec != std::errc()) {
    return std::nullopt;
  }
  return negative ? -d : d;
}

int64_t CutTowardZero(double d) {
  if (std::isnan(d)) return 0;
  // 9223372036854775807.0 rounds to 2^63 as a double, so >= catches every value the cast could not
  // hold, infinities included.
  if (d >= 9223372036854775807.0) return kMax;
  if (d <= -9223372036854775808.0) return kMin;
  return static_cast<int64_t>(std::trunc(d));
}

std::string Normalised(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    // Example: "Page_Size" and "page-size" both become "pagesize".
    if (c == '-' || c == '_' || c == '.' || c == ' ') continue;
    out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

bool IsIntegerType(std::string_view type_name) {
  return type_name == "int" || type_name == "int64" || type_name == "int32" ||
         type_name == "int16" || type_name == "int8" || type_name == "uint" ||
         type_name == "uint64" || type_name == "uint32";
}

// Example: 300 for an "int8" field gives 127, and -5 for a "uint32" field gives 0. "int64", "uint"
// and "uint64" keep the full int64 upper bound.
int64_t ClampTo(int64_t v, std::string_view type_name) {
  int64_t lo = kMin, hi = kMax;
  if (type_name == "int" || type_name == "int32") {
    lo = std::numeric_limits<int32_t>::min();
    hi = std::numeric_limits<int32_t>::max();
  } else if (type_name == "int16") {
    lo = std::numeric_limits<int16_t>::min();
    hi = std::numeric_limits<int16_t>::max();
  } else if (type_name == "int8") {
    lo = std::numeric_limits<int8_t>::min();
    hi = std::numeric_limits<int8_t>::max();
  } else if (type_name.starts_with("uint")) {
    lo = 0;
    if (type_name == "uint32") hi = std::numeric_limits<uint32_t>::max();
  }
  return v < lo ? lo : (v > hi ? hi : v);
}

// The text converted to the field's type and stored; false when it cannot be.
bool Assign(const FieldDesc& field, void* object, const std::string& text) {
  Value converted;
  if (IsIntegerType(field.type_name)) {
    // Integers accept hex, octal and fractions and are clamped to the field's width. A float field
    // given unparsable text gets 0.
    converted = Value(ClampTo(ParseIntParam(text), field.type_name));
  } else if (field.type_name == "bool") {
    converted = Value(ParseBool(text));
  } else if (field.type_name == "float64" || field.type_name == "float32") {
    converted = Value(ParseDecimalFraction(text).value_or(0.0));
  } else {
    converted = Value(text);
  }
  try {
    field.set(object, converted);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

std::string FieldParamName(const FieldDesc& field) {
  // The first non-empty tag wins in this order, so "param" takes precedence over "p".
  for (const char* tag : {"param", "params", "p"}) {
    std::optional<std::string> name = field.tags.Get(tag);
    if (name && !name->empty()) return *name;
  }
  return {};
}

std::optional<int64_t> ParseDecimal(std::string_view text) {
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (!AllDigitsIn(digits, 10)) return std::nullopt;
  uint64_t magnitude = 0;
  auto res = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
  if (res.ec != std::errc()) return std::nullopt;
  if (negative) {
    // 2^63 is allowed only when negative: 0 - 2^63 in unsigned arithmetic converts to the int64
    // minimum.
    if (magnitude > static_cast<uint64_t>(kMax) + 1) return std::nullopt;
    return static_cast<int64_t>(0 - magnitude);
  }
  if (magnitude > static_cast<uint64_t>(kMax)) return std::nullopt;
  return static_cast<int64_t>(magnitude);
}

int64_t ParseIntParam(std::string_view text) {
  // Order matters: "0x1F" gives 31, "017" gives 15 (octal), "08" is not octal and gives 8, "2.9"
  // gives 2, and text that is no number gives 0.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
      AllDigitsIn(text.substr(2), 16))
    return SaturatingParse(text.substr(2), 16);
  if (text.size() > 1 && text[0] == '0' && AllDigitsIn(text.substr(1), 8))
    return SaturatingParse(text.substr(1), 8);
  if (std::optional<int64_t> decimal = ParseDecimal(text)) return *decimal;
  if (std::optional<double> fraction = ParseDecimalFraction(text)) return CutTowardZero(*fraction);
  return 0;
}

bool ParseBool(std::string_view text) {
  std::string lower;
  for (char c : text) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // Example: "", "0", "No", "OFF" and "false" are false; "2", "yes" or any other text is true.
  return !(lower.empty() || lower == "0" || lower == "no" || lower == "off" || lower == "false");
}

void FillRecord(AnyRecord& record, const ParamMap& params) {
  if (!record) return;
  const auto& fields = record.type()->fields();
  // Fields filled in the first pass are recorded so the second pass never overwrites them. A field
  // whose conversion failed stays open.
  std::set<const FieldDesc*> filled_by_tag;
  std::set<std::string_view> used;
  for (const auto& field : fields) {
    std::string name = FieldParamName(field);
    if (name.empty()) continue;
    auto it = params.find(name);
    if (it == params.end()) continue;
    // The parameter counts as used even when the conversion fails, so it takes no part in the
    // loose matching.
    used.insert(it->first);
    if (Assign(field, record.data(), it->second)) filled_by_tag.insert(&field);
  }
  for (const auto& [name, text] : params) {
    if (used.contains(name)) continue;
    std::string wanted = Normalised(name);
    for (const auto& field : fields) {
      // Only the first field whose normalised name matches is tried, whether or not its conversion
      // succeeds. A field with a param tag can still be reached here when its tagged parameter is
      // absent.
      if (filled_by_tag.contains(&field) || Normalised(field.name) != wanted) continue;
      Assign(field, record.data(), text);
      break;
    }
  }
}

}  // namespace vantry::api::base
