/*
 * Turns request bodies and header values into Params, where each name maps to a list of text
 * values appended in the order they appear. Every reader returns an empty string on success and a
 * message at the first fault. The multipart reader walks the body from boundary to boundary. It
 * hands each part's Content-Disposition line to ParseHeaderValue to learn the field name and
 * whether the part is a file. The XML reader is a single cursor over the text, moved by small
 * helpers that return false when the text ends before a construct closes.
 */
#include "framework/http/body_parsers.h"

#include <cctype>
#include <nlohmann/json.hpp>

#include "framework/value/json.h"

namespace vantry::http::detail {
namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

}  // namespace

// Traced on "text/html; charset=utf-8": the value is "text/html", pos skips the blank after ';',
// and '=' splits the name "charset" from "utf-8". Names are lower-cased but values are not, and
// emplace keeps the first of duplicate names.
HeaderValue ParseHeaderValue(std::string_view text) {
  HeaderValue result;
  size_t semi = text.find(';');
  result.value = Lower(Trim(text.substr(0, semi)));
  size_t pos = semi == std::string_view::npos ? text.size() : semi + 1;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == ';')) ++pos;
    size_t eq = text.find_first_of("=;", pos);
    if (eq == std::string_view::npos || text[eq] == ';') {
      // A parameter without a value ("; secure"): kept with an empty value.
      size_t end = eq == std::string_view::npos ? text.size() : eq;
      std::string name = Lower(Trim(text.substr(pos, end - pos)));
      if (!name.empty()) result.params.emplace(std::move(name), "");
      pos = end;
      continue;
    }
    std::string name = Lower(Trim(text.substr(pos, eq - pos)));
    pos = eq + 1;
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    std::string value;
    // In a quoted value a backslash takes the next character literally. Anything after the closing
    // quote up to the next ';' is dropped, and an unterminated quote runs to the end of the text.
    if (pos < text.size() && text[pos] == '"') {
      ++pos;
      while (pos < text.size() && text[pos] != '"') {
        if (text[pos] == '\\' && pos + 1 < text.size()) ++pos;
        value.push_back(text[pos++]);
      }
      ++pos;  // closing quote
      size_t next = text.find(';', pos);
      pos = next == std::string_view::npos ? text.size() : next;
    } else {
      size_t end = text.find(';', pos);
      if (end == std::string_view::npos) end = text.size();
      value = std::string(Trim(text.substr(pos, end - pos)));
      pos = end;
    }
    if (!name.empty()) result.params.emplace(std::move(name), std::move(value));
  }
  return result;
}

std::string ParseMultipartForm(std::string_view body, std::string_view boundary, Params& out) {
  // The boundary must be 1 to 200 characters. The first delimiter may open the body or follow a
  // preamble; in the second case it is found with its leading CRLF, and pos is set past that CRLF.
  if (boundary.empty() || boundary.size() > 200) return "multipart body without a valid boundary";
  const std::string delimiter = "--" + std::string(boundary);
  size_t pos;
  if (StartsWith(body, delimiter)) {
    pos = 0;
  } else {
    pos = body.find("\r\n" + delimiter);
    if (pos == std::string_view::npos) return "multipart body without its first boundary";
    pos += 2;
  }
  const std::string next_delimiter = "\r\n" + delimiter;
  // At each turn pos is at the start of a delimiter. "--" straight after it closes the body, and
  // anything beyond the close is ignored.
  while (true) {
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") return "";  // closing delimiter
    // Transport padding may follow the delimiter before its line break.
    while (pos < body.size() && (body[pos] == ' ' || body[pos] == '\t')) ++pos;
    if (body.substr(pos, 2) != "\r\n") return "multipart boundary not followed by a line break";
    pos += 2;
    // Headers end at the first blank line. A part whose header block is empty starts its content
    // right after the delimiter line.
    size_t headers_end = body.find("\r\n\r\n", pos);
    size_t content_start;
    std::string_view headers;
    if (body.substr(pos, 2) == "\r\n") {  // a part without headers
      content_start = pos + 2;
    } else {
      if (headers_end == std::string_view::npos)
        return "multipart part without the end of its headers";
      headers = body.substr(pos, headers_end - pos);
      content_start = headers_end + 4;
    }
    // The CRLF before the next delimiter belongs to the delimiter, not to the content. Afterwards
    // pos is set just past that CRLF, at the delimiter itself.
    size_t content_end = body.find(next_delimiter, content_start);
    if (content_end == std::string_view::npos) return "multipart part without a closing boundary";
    std::string_view content = body.substr(content_start, content_end - content_start);

    std::string name;
    bool is_file = false;
    // Only Content-Disposition lines count. If a part has several, the last one decides whether it
    // is a file, and the last one with a name parameter decides the name.
    while (!headers.empty()) {
      size_t eol = headers.find("\r\n");
      std::string_view line = headers.substr(0, eol);
      headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      if (Lower(Trim(line.substr(0, colon))) != "content-disposition") continue;
      HeaderValue disposition = ParseHeaderValue(line.substr(colon + 1));
      if (auto it = disposition.params.find("name"); it != disposition.params.end())
        name = it->second;
      is_file = disposition.params.contains("filename") || disposition.params.contains("filename*");
    }
    // Parts without a name, and file uploads, are dropped. For example, a part with disposition
    // form-data; name="a" and content 1 adds "1" to out["a"].
    if (!name.empty() && !is_file) out[name].emplace_back(content);
    pos = content_end + 2;
  }
}

std::string ParseJsonObject(std::string_view body, Params& out) {
  // The nesting depth is checked on the raw text, so a too deeply nested body is refused without
  // being parsed.
  if (json::NestsTooDeep(body))
    return "the JSON body nests deeper than " + std::to_string(json::kMaxNesting) + " levels";
  // With exceptions off, invalid JSON yields a discarded value instead of throwing.
  nlohmann::json doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return "the body is not valid JSON";
  if (!doc.is_object()) return "the JSON body is not an object";
  for (const auto& [name, member] : doc.items()) {
    std::string text;
    // Strings lose their quotes and null gives an empty text. Every other member is dumped
    // compactly, with invalid UTF-8 replaced rather than thrown on, so 2 becomes "2" and [1,2]
    // becomes "[1,2]".
    if (member.is_string())
      text = member.get<std::string>();
    else if (!member.is_null())
      text = member.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out[name].push_back(std::move(text));
  }
  return "";
}

namespace {

// A forgiving reader of the one XML shape requests use: a root element whose
// children are named text values.
class FlatXmlReader {
 public:
  explicit FlatXmlReader(std::string_view text) : s_(text) {}

  // The root element's name is not checked, and a self-closing root yields no fields. Reading
  // stops at the root's end tag, so nothing after it is examined.
  std::string Read(Params& out) {
    SkipMisc();
    std::string root;
    bool root_empty = false;
    if (!ReadStartTag(root, root_empty)) return "the XML body has no root element";
    if (root_empty) return "";
    while (true) {
      SkipWhitespace();
      if (StartsWith(Rest(), "<!--")) {
        if (!SkipPast("-->")) return "unterminated XML comment";
        continue;
      }
      if (StartsWith(Rest(), "</")) return ReadEndTag(root) ? "" : "XML root element not closed";
      if (pos_ >= s_.size()) return "XML root element not closed";
      // Text between children, such as line breaks, is skipped up to the next '<'.
      if (s_[pos_] != '<') {  // stray text inside the root
        size_t lt = s_.find('<', pos_);
        pos_ = lt == std::string_view::npos ? s_.size() : lt;
        continue;
      }
      std::string name;
      bool empty = false;
      if (!ReadStartTag(name, empty)) return "malformed XML element";
      // A self-closing child such as <a/> adds an empty value to out["a"]; repeated children
      // append in order.
      if (empty) {
        out[name].emplace_back();
        continue;
      }
      std::string value;
      if (!ReadContent(name, value)) return "XML element <" + name + "> not closed";
      out[name].push_back(std::move(value));
    }
  }

 private:
  std::string_view Rest() const { return s_.substr(pos_); }

  void SkipWhitespace() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }

  // On failure pos_ is left where it was.
  bool SkipPast(std::string_view end) {
    size_t found = s_.find(end, pos_);
    if (found == std::string_view::npos) return false;
    pos_ = found + end.size();
    return true;
  }

  // Prolog, comments, processing instructions and a doctype before the root.
  void SkipMisc() {
    if (StartsWith(s_, "\xEF\xBB\xBF")) pos_ = 3;
    while (true) {
      SkipWhitespace();
      std::string_view rest = Rest();
      // An unterminated construct ends the skipping with pos_ still at its '<'.
      if (StartsWith(rest, "<?")) {
        if (!SkipPast("?>")) return;
      } else if (StartsWith(rest, "<!--")) {
        if (!SkipPast("-->")) return;
      } else if (StartsWith(rest, "<!")) {
        if (!SkipPast(">")) return;
      } else {
        return;
      }
    }
  }

  // The name runs up to a blank, '>' or '/', so a namespace prefix stays part of it. In "<a
  // x='1>2'>" the quoted '>' is passed over and the tag ends at the last '>'.
  bool ReadStartTag(std::string& name, bool& empty) {
    if (pos_ >= s_.size() || s_[pos_] != '<') return false;
    size_t start = ++pos_;
    while (pos_ < s_.size() && !std::isspace(static_cast<unsigned char>(s_[pos_])) &&
           s_[pos_] != '>' && s_[pos_] != '/')
      ++pos_;
    name = std::string(s_.substr(start, pos_ - start));
    if (name.empty()) return false;
    // Attributes are skipped; a ">" inside a quoted attribute value does not end the tag.
    char quote = 0;
    while (pos_ < s_.size()) {
      char c = s_[pos_];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        // pos_ > start guards the look-back. For "<a/>", start is at 'a' and the '>' follows '/',
        // so the element is empty.
        empty = pos_ > start && s_[pos_ - 1] == '/';
        ++pos_;
        return true;
      }
      ++pos_;
    }
    return false;
  }

  // The name must match exactly and may be followed by blanks before '>'. "</ab>" does not close
  // <a>, because 'b' is not '>'.
  bool ReadEndTag(std::string_view name) {
    std::string end = "</" + std::string(name);
    if (!StartsWith(Rest(), end)) return false;
    pos_ += end.size();
    SkipWhitespace();
    if (pos_ >= s_.size() || s_[pos_] != '>') return false;
    ++pos_;
    return true;
  }

  // The content of element `name` up to its end tag: plain text is decoded; an
  // element with children keeps its inner markup as written.
  bool ReadContent(const std::string& name, std::string& value) {
    size_t inner_start = pos_;
    // depth counts nested elements still open. Their end tags are not matched by name, only
    // counted.
    int depth = 0;
    bool has_children = false;
    std::string text;
    while (pos_ < s_.size()) {
      std::string_view rest = Rest();
      if (StartsWith(rest, "<![CDATA[")) {
        size_t end = s_.find("]]>", pos_ + 9);
        if (end == std::string_view::npos) return false;
        text.append(s_.substr(pos_ + 9, end - pos_ - 9));
        pos_ = end + 3;
      } else if (StartsWith(rest, "<!--")) {
        if (!SkipPast("-->")) return false;
      } else if (StartsWith(rest, "</")) {
        // At depth zero the end tag must be this element's own. inner_end marks where that tag
        // starts, so the raw markup can be cut before it.
        if (depth == 0) {
          size_t inner_end = pos_;
          if (!ReadEndTag(name)) return false;
          // Text is kept untrimmed: <a> x </a> gives " x ". With children, the markup is taken as
          // written, including comments and unresolved entities.
          value = has_children ? std::string(s_.substr(inner_start, inner_end - inner_start))
                               : std::move(text);
          return true;
        }
        if (!SkipPast(">")) return false;
        --depth;
      } else if (s_[pos_] == '<') {
        std::string child;
        bool empty = false;
        if (!ReadStartTag(child, empty)) return false;
        has_children = true;
        if (!empty) ++depth;
      } else if (s_[pos_] == '&') {
        AppendEntity(text);
      } else {
        text.push_back(s_[pos_++]);
      }
    }
    return false;
  }

  void AppendEntity(std::string& text) {
    // The ';' must come within ten characters of the '&'. Otherwise, and for any unknown or
    // malformed entity, the '&' is kept literally and scanning resumes after it.
    size_t semi = s_.find(';', pos_);
    if (semi == std::string_view::npos || semi - pos_ > 10) {
      text.push_back(s_[pos_++]);
      return;
    }
    std::string_view entity = s_.substr(pos_ + 1, semi - pos_ - 1);
    static const std::pair<std::string_view, char> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [entity_name, c] : kNamed) {
      if (entity == entity_name) {
        text.push_back(c);
        pos_ = semi + 1;
        return;
      }
    }
    // A numeric reference needs digits that strtoul consumes fully and a value from 1 to 0x10FFFF.
    // For example, "&#x41;" gives code 65, an 'A'.
    if (entity.size() > 1 && entity[0] == '#') {
      unsigned long code = 0;
      bool hex = entity[1] == 'x' || entity[1] == 'X';
      std::string digits(entity.substr(hex ? 2 : 1));
      char* end = nullptr;
      code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
      if (!digits.empty() && end && *end == '\0' && code > 0 && code <= 0x10FFFF) {
        AppendUtf8(text, static_cast<uint32_t>(code));
        pos_ = semi + 1;
        return;
      }
    }
    text.push_back(s_[pos_++]);
  }

  // Chooses one to four bytes by range. For example, 0xE9 gives 0xC3 0xA9: 0xC0 | (0xE9 >> 6),
  // then 0x80 | (0xE9 & 0x3F).
  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }

  // s_ views the caller's body, which must outlive the reader; pos_ is the one cursor every helper
  // advances.
  std::string_view s_;
  size_t pos_ = 0;
};

}  // namespace

std::string ParseXmlObject(std::string_view body, Params& out) {
  return FlatXmlReader(body).Read(out);
}

}  // namespace vantry::http::detail
