/*
 * Checks a record against the gvalid tags of its fields. ValidateRecord parses each tag into a
 * report name, rules and messages, renders the field's value as trimmed text, and asks Check for a
 * message per rule. Trim and Split do the tag parsing, and Number, Count and CharacterCount turn
 * texts into values. Failures collect in a name-to-rule map that JoinMessages flattens.
 */
#include "api/base/validation.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "api/base/paramfill.h"

namespace vantry::api::base {

namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view Trim(std::string_view s) {
  size_t start = s.find_first_not_of(kBlanks);
  if (start == std::string_view::npos) return {};
  size_t end = s.find_last_not_of(kBlanks);
  return s.substr(start, end - start + 1);
}

// Always returns at least one part, because an input without the separator (even an empty input)
// yields itself; Check relies on this when it reads a[0]. Each part is trimmed, so "a, b,,c" gives
// a, b, empty, c.
std::vector<std::string_view> Split(std::string_view s, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    size_t at = s.find(separator, start);
    parts.push_back(Trim(s.substr(start, at == std::string_view::npos ? s.npos : at - start)));
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return parts;
}

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx), so two Chinese characters
// taking six bytes count 2.
size_t CharacterCount(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

std::optional<double> Number(std::string_view text) {
  if (std::optional<int64_t> i = ParseDecimal(text)) return static_cast<double>(*i);
  // strtod needs a NUL-terminated text, hence the copy; an end pointer short of the last character
  // rejects trailing text, so "1.5" gives 1.5 and "1.5x" gives nullopt.
  std::string copy(text);
  char* end = nullptr;
  double d = std::strtod(copy.c_str(), &end);
  if (copy.empty() || end != copy.c_str() + copy.size()) return std::nullopt;
  return d;
}

std::optional<size_t> Count(std::string_view text) {
  std::optional<int64_t> n = ParseDecimal(text);
  // Negative limits are refused, so a rule such as "min-length:-1" always fails.
  if (!n || *n < 0) return std::nullopt;
  return static_cast<size_t>(*n);
}

// The default message of a failing rule; empty when the value passes.
std::string Check(std::string_view rule, std::string_view args, std::string_view value) {
  static constexpr std::string_view kKnown[] = {"required",   "integer", "float",  "min",
                                                "max",        "between", "length", "min-length",
                                                "max-length", "in"};
  // Known names are tested before the value is looked at, so an unknown rule fails even on an
  // empty value.
  if (std::find(std::begin(kKnown), std::end(kKnown), rule) == std::end(kKnown))
    return "未知的校验规则";
  if (rule == "required") return value.empty() ? "字段不能为空" : "";
  if (value.empty()) return "";
  std::vector<std::string_view> a = Split(args, ',');
  if (rule == "integer") return ParseDecimal(value) ? "" : "必须是整数";
  if (rule == "float") return Number(value) ? "" : "必须是数字";
  if (rule == "min" || rule == "max") {
    // A value or limit that is not a number fails the rule with its message; for example min:3
    // fails on "abc".
    std::optional<double> v = Number(value), limit = Number(a[0]);
    if (!v || !limit)
      return rule == "min" ? "不能小于" + std::string(a[0]) : "不能大于" + std::string(a[0]);
    if (rule == "min") return *v < *limit ? "不能小于" + std::string(a[0]) : "";
    return *v > *limit ? "不能大于" + std::string(a[0]) : "";
  }
  if (rule == "between") {
    std::string message =
        "必须在" + std::string(a[0]) + "到" + std::string(a.size() > 1 ? a[1] : "") + "之间";
    std::optional<double> v = Number(value), lo = Number(a[0]);
    // Without a second argument hi stays empty and the rule fails; between:1,10 passes "10" and
    // fails "10.5".
    std::optional<double> hi = a.size() > 1 ? Number(a[1]) : std::nullopt;
    return v && lo && hi && *v >= *lo && *v <= *hi ? "" : message;
  }
  if (rule == "length") {
    std::string message =
        "长度必须在" + std::string(a[0]) + "到" + std::string(a.size() > 1 ? a[1] : "") + "之间";
    std::optional<size_t> lo = Count(a[0]);
    std::optional<size_t> hi = a.size() > 1 ? Count(a[1]) : std::nullopt;
    size_t n = CharacterCount(value);
    // Characters, not bytes, are compared: length:2,4 passes a six-byte text of two Chinese
    // characters.
    return lo && hi && n >= *lo && n <= *hi ? "" : message;
  }
  if (rule == "min-length" || rule == "max-length") {
    std::optional<size_t> limit = Count(a[0]);
    size_t n = CharacterCount(value);
    if (rule == "min-length") return limit && n >= *limit ? "" : "长度不能小于" + std::string(a[0]);
    return limit && n <= *limit ? "" : "长度不能大于" + std::string(a[0]);
  }
  if (rule == "in") {
    // Options arrive trimmed from Split and are matched exactly, so "in:a, b" accepts "b" but not
    // "B".
    for (std::string_view option : a)
      if (option == value) return "";
    return "取值不在允许范围内";
  }
  return "未知的校验规则";
}

}  // namespace

std::optional<ValidationError> ValidateRecord(const AnyRecord& record) {
  if (!record) return std::nullopt;
  ValidationError error;
  for (const auto& field : record.type()->fields()) {
    std::optional<std::string> tag = field.tags.Get("gvalid");
    if (!tag || Trim(*tag).empty()) continue;
    std::string_view text = *tag;
    std::string name = field.name;
    // Text before '@' renames the report key: "slug@required" files failures under "slug", while
    // "@required" keeps the field's own name.
    if (size_t at = text.find('@'); at != std::string_view::npos) {
      std::string_view given = Trim(text.substr(0, at));
      if (!given.empty()) name = given;
      text.remove_prefix(at + 1);
    }
    std::vector<std::string_view> messages;
    // Messages after '#' line up with rules by position, empty rule slots included; with
    // "required||integer#a||b", integer gets the message b.
    if (size_t hash = text.find('#'); hash != std::string_view::npos) {
      messages = Split(text.substr(hash + 1), '|');
      text = text.substr(0, hash);
    }
    std::string value = ToDisplayString(field.get(record.data()));
    std::string_view trimmed = Trim(value);
    std::vector<std::string_view> rules = Split(text, '|');
    for (size_t i = 0; i < rules.size(); ++i) {
      if (rules[i].empty()) continue;
      size_t colon = rules[i].find(':');
      std::string_view rule = Trim(rules[i].substr(0, colon));
      std::string_view args =
          colon == std::string_view::npos ? std::string_view{} : rules[i].substr(colon + 1);
      std::string message = Check(rule, args, trimmed);
      if (message.empty()) continue;
      if (i < messages.size() && !messages[i].empty()) message = std::string(messages[i]);
      error[name][std::string(rule)] = std::move(message);
    }
  }
  if (error.empty()) return std::nullopt;
  return error;
}

std::string JoinMessages(const ValidationError& error) {
  std::string out;
  for (const auto& [name, rules] : error) {
    // Messages come out in map order, sorted by name and then by rule name, not in the order the
    // tags list them.
    for (const auto& [rule, message] : rules) {
      if (!out.empty()) out += "; ";
      out += message;
    }
  }
  return out;
}

}  // namespace vantry::api::base
