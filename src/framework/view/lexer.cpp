/*
 * Scans a template text once from start to end. Run alternates LexText, which takes the bytes
 * before the next left delimiter, with LexAction, which splits one action into tokens up to its
 * right delimiter. Either one returns false to stop the scan: LexText only after emitting Eof, and
 * the action helpers only after Fail has appended an Error token. Every token goes through Emit,
 * which stores its offset, a view of its text and its line from LineAt.
 */
#include "framework/view/lexer.h"

#include <algorithm>

#include "framework/view/format.h"
#include "framework/view/utf8.h"

namespace vantry::view::internal {

namespace {

constexpr std::string_view kLeftComment = "/*";
constexpr std::string_view kRightComment = "*/";

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Letters, digits and '_'; bytes of multi-byte UTF-8 sequences count as letters
// so that names in other scripts stay whole words.
bool IsAlphaNumeric(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  return c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         u >= 0x80;
}

// A trim marker needs the blank: "- x" after the left delimiter trims, while "-3" stays in the
// action as a negative number.
bool HasLeftTrimMarker(std::string_view s) {
  return s.size() >= 2 && s[0] == '-' && IsSpace(s[1]);
}
bool HasRightTrimMarker(std::string_view s) {
  return s.size() >= 2 && IsSpace(s[0]) && s[1] == '-';
}

// Words missing from the table, including names in other scripts, become Identifier; "true" and
// "false" both give Bool, leaving the value to the token text.
TokenType KeywordType(std::string_view word) {
  static constexpr std::pair<std::string_view, TokenType> kKeywords[] = {
      {"block", TokenType::Block},
      {"break", TokenType::Break},
      {"continue", TokenType::Continue},
      {"define", TokenType::Define},
      {"else", TokenType::Else},
      {"end", TokenType::End},
      {"if", TokenType::If},
      {"nil", TokenType::Nil},
      {"range", TokenType::Range},
      {"template", TokenType::Template},
      {"with", TokenType::With},
      {"true", TokenType::Bool},
      {"false", TokenType::Bool},
  };
  for (const auto& [name, type] : kKeywords)
    if (name == word) return type;
  return TokenType::Identifier;
}

class Lexer {
 public:
  Lexer(std::string_view input, std::string_view left, std::string_view right)
      : in_(input), left_(left), right_(right) {}

  // The empty body is intended: each round lexes one text run and one action, and the first false
  // ends the scan.
  std::vector<Token> Run() {
    while (LexText() && LexAction()) {
    }
    return std::move(tokens_);
  }

 private:
  // Line of byte `pos`; positions are asked for in increasing order.
  int LineAt(size_t pos) {
    pos = std::min(pos, in_.size());
    if (pos < counted_) {  // rare: a step back; recount from the start
      counted_ = 0;
      line_ = 1;
    }
    // Only the bytes between the previous position and this one are counted, so ascending calls
    // cost one pass overall: after LineAt(10) gave 2, LineAt(25) adds just the newlines in [10,
    // 25).
    line_ += static_cast<int>(std::count(in_.begin() + counted_, in_.begin() + pos, '\n'));
    counted_ = pos;
    return line_;
  }

  void Emit(TokenType type, size_t start, size_t end) {
    Token t;
    t.type = type;
    t.pos = start;
    t.line = LineAt(start);
    t.val = in_.substr(start, end - start);
    tokens_.push_back(std::move(t));
  }

  // The error is placed at pos_, so callers advance past the offending byte first when it should
  // be included.
  bool Fail(std::string message) {
    Token t;
    t.type = TokenType::Error;
    t.pos = pos_;
    t.line = LineAt(pos_);
    t.message = std::move(message);
    tokens_.push_back(std::move(t));
    return false;
  }

  std::string_view Rest() const { return in_.substr(pos_); }
  char Peek(size_t ahead = 0) const { return pos_ + ahead < in_.size() ? in_[pos_ + ahead] : '\0'; }
  bool AtEnd() const { return pos_ >= in_.size(); }

  // Text up to the next left delimiter. False at the end of the input.
  bool LexText() {
    size_t found = in_.find(left_, pos_);
    if (found == std::string_view::npos) {
      // An empty input, or one ending in an action, gets no final Text, only Eof at the input's
      // size.
      if (pos_ < in_.size()) Emit(TokenType::Text, pos_, in_.size());
      pos_ = in_.size();
      Emit(TokenType::Eof, pos_, pos_);
      return false;
    }
    size_t end = found;
    // With a left trim marker after the delimiter, the blanks before it are cut from this run: "a
    // \n${- x}" yields Text "a", and a run made only of blanks yields no Text at all.
    if (HasLeftTrimMarker(in_.substr(found + left_.size()))) {
      while (end > pos_ && IsSpace(in_[end - 1])) --end;
    }
    if (end > pos_) Emit(TokenType::Text, pos_, end);
    pos_ = found;
    return true;
  }

  // Where the action closes at pos_: 0 when it does not, else the length of the
  // closing marker; `trim` tells whether it carries a trim marker.
  size_t AtRightDelim(bool& trim) const {
    std::string_view rest = Rest();
    if (HasRightTrimMarker(rest) && rest.substr(2).starts_with(right_)) {
      trim = true;
      return 2 + right_.size();
    }
    trim = false;
    return rest.starts_with(right_) ? right_.size() : 0;
  }

  void SkipLeadingSpace() {
    while (!AtEnd() && IsSpace(in_[pos_])) ++pos_;
  }

  // From a left delimiter to the matching right one (or a comment).
  bool LexAction() {
    size_t start = pos_;
    pos_ += left_.size();
    bool trim_left = HasLeftTrimMarker(Rest());
    size_t after_marker = trim_left ? 2 : 0;
    if (in_.substr(pos_ + after_marker).starts_with(kLeftComment)) {
      pos_ += after_marker;
      return LexComment();
    }
    // The trim marker gets no token; LeftDelim and RightDelim hold only the delimiters themselves.
    Emit(TokenType::LeftDelim, start, pos_);
    pos_ += after_marker;
    int paren_depth = 0;
    while (true) {
      bool trim = false;
      if (size_t len = AtRightDelim(trim)) {
        if (paren_depth > 0) return Fail("unclosed left paren");
        size_t delim_start = trim ? pos_ + 2 : pos_;
        Emit(TokenType::RightDelim, delim_start, pos_ + len);
        pos_ += len;
        if (trim) SkipLeadingSpace();
        return true;
      }
      if (AtEnd()) return Fail("unclosed action");
      char c = in_[pos_];
      if (IsSpace(c)) {
        // A false return consumed nothing: the run was the single blank of " -", and the next
        // round's AtRightDelim takes it together with the delimiter.
        if (!LexSpace()) continue;
      } else if (c == '=') {
        Emit(TokenType::Assign, pos_, pos_ + 1);
        ++pos_;
      } else if (c == ':') {
        if (Peek(1) != '=') {
          ++pos_;
          return Fail("expected :=");
        }
        Emit(TokenType::Declare, pos_, pos_ + 2);
        pos_ += 2;
      } else if (c == '|') {
        Emit(TokenType::Pipe, pos_, pos_ + 1);
        ++pos_;
      } else if (c == '"') {
        if (!LexQuote()) return false;
      } else if (c == '`') {
        if (!LexRawQuote()) return false;
      } else if (c == '$') {
        if (!LexFieldOrVariable(TokenType::Variable)) return false;
      } else if (c == '\'') {
        if (!LexChar()) return false;
      } else if (c == '.') {
        char next = Peek(1);
        if (next >= '0' && next <= '9') {
          if (!LexNumber()) return false;
        } else if (!LexFieldOrVariable(TokenType::Field)) {
          return false;
        }
      } else if (c == '+' || c == '-' || (c >= '0' && c <= '9')) {
        if (!LexNumber()) return false;
      } else if (IsAlphaNumeric(c)) {
        if (!LexIdentifier()) return false;
      } else if (c == '(') {
        Emit(TokenType::LeftParen, pos_, pos_ + 1);
        ++pos_;
        ++paren_depth;
      } else if (c == ')') {
        if (--paren_depth < 0) {
          ++pos_;
          return Fail("unexpected right paren");
        }
        Emit(TokenType::RightParen, pos_, pos_ + 1);
        ++pos_;
      } else if (static_cast<unsigned char>(c) < 0x7f && c > ' ') {
        Emit(TokenType::Char, pos_, pos_ + 1);
        ++pos_;
      } else {
        ++pos_;
        return Fail("unrecognized character in action: " + QuoteRuneForError(c));
      }
    }
  }

  bool LexComment() {
    pos_ += kLeftComment.size();
    size_t end = in_.find(kRightComment, pos_);
    if (end == std::string_view::npos) return Fail("unclosed comment");
    pos_ = end + kRightComment.size();
    bool trim = false;
    size_t len = AtRightDelim(trim);
    if (len == 0) return Fail("comment ends before closing delimiter");
    pos_ += len;
    if (trim) SkipLeadingSpace();
    return true;
  }

  // A run of spaces. Returns false when the run is the blank of a trim marker
  // (" -}"), which the closing delimiter then takes.
  bool LexSpace() {
    size_t start = pos_;
    while (!AtEnd() && IsSpace(in_[pos_])) ++pos_;
    // Checks whether the run's last blank begins " -" followed by the right delimiter; in "x  -}"
    // the first blank becomes a Space token and the second is left to the marker.
    std::string_view last = in_.substr(pos_ - 1);
    if (HasRightTrimMarker(last) && last.substr(2).starts_with(right_)) {
      --pos_;  // leave the last blank to the marker
      if (pos_ == start) return false;
    }
    Emit(TokenType::Space, start, pos_);
    return true;
  }

  // A field or name must end at white space, one of these bytes, the right delimiter or the end;
  // ',' lets "$i, $v" lex.
  bool AtTerminator() const {
    if (AtEnd()) return true;
    char c = in_[pos_];
    if (IsSpace(c)) return true;
    switch (c) {
      case '.':
      case ',':
      case '|':
      case ':':
      case ')':
      case '(':
      case '=':
        return true;
    }
    return Rest().starts_with(right_);
  }

  // The token keeps its '$' or '.'. In "$x.y" the name stops at the '.', so ".y" follows as its
  // own Field token; a bare '$' stays a Variable, while a bare '.' becomes Dot.
  bool LexFieldOrVariable(TokenType type) {
    size_t start = pos_;
    ++pos_;  // '$' or '.'
    if (AtTerminator()) {
      Emit(type == TokenType::Variable ? TokenType::Variable : TokenType::Dot, start, pos_);
      return true;
    }
    while (!AtEnd() && IsAlphaNumeric(in_[pos_])) ++pos_;
    if (!AtTerminator()) return Fail("bad character " + QuoteRuneForError(in_[pos_]));
    Emit(type, start, pos_);
    return true;
  }

  bool LexIdentifier() {
    size_t start = pos_;
    while (!AtEnd() && IsAlphaNumeric(in_[pos_])) ++pos_;
    if (!AtTerminator()) return Fail("bad character " + QuoteRuneForError(in_[pos_]));
    Emit(KeywordType(in_.substr(start, pos_ - start)), start, pos_);
    return true;
  }

  // An escape skips the next byte so that \" does not end the string; nothing is decoded here, and
  // the token keeps its quotes. A newline before the closing quote fails.
  bool LexQuote() {
    size_t start = pos_++;
    while (true) {
      if (AtEnd() || in_[pos_] == '\n') return Fail("unterminated quoted string");
      char c = in_[pos_++];
      if (c == '\\') {
        if (AtEnd() || in_[pos_] == '\n') return Fail("unterminated quoted string");
        ++pos_;
      } else if (c == '"') {
        break;
      }
    }
    Emit(TokenType::String, start, pos_);
    return true;
  }

  // Raw strings have no escapes and may span lines; the next back quote closes them.
  bool LexRawQuote() {
    size_t start = pos_++;
    size_t end = in_.find('`', pos_);
    if (end == std::string_view::npos) {
      pos_ = in_.size();
      return Fail("unterminated raw quoted string");
    }
    pos_ = end + 1;
    Emit(TokenType::RawString, start, pos_);
    return true;
  }

  bool LexChar() {
    size_t start = pos_++;
    while (true) {
      if (AtEnd() || in_[pos_] == '\n') return Fail("unterminated character constant");
      char c = in_[pos_++];
      if (c == '\\') {
        if (AtEnd() || in_[pos_] == '\n') return Fail("unterminated character constant");
        ++pos_;
      } else if (c == '\'') {
        break;
      }
    }
    Emit(TokenType::CharConstant, start, pos_);
    return true;
  }

  bool Accept(std::string_view valid) {
    if (!AtEnd() && valid.find(in_[pos_]) != std::string_view::npos) {
      ++pos_;
      return true;
    }
    return false;
  }
  void AcceptRun(std::string_view valid) {
    while (Accept(valid)) {
    }
  }

  // Scans the widest text that can be a number; the parser judges it.
  bool LexNumber() {
    size_t start = pos_;
    Accept("+-");
    std::string_view digits = "0123456789_";
    if (Accept("0")) {
      if (Accept("xX")) {
        digits = "0123456789abcdefABCDEF_";
      } else if (Accept("oO")) {
        digits = "01234567_";
      } else if (Accept("bB")) {
        digits = "01_";
      }
    }
    AcceptRun(digits);
    if (Accept(".")) AcceptRun(digits);
    // The size of digits shows which set was chosen: 11 is the decimal set, which alone takes an
    // 'e' exponent, and 23 is the hex set, which alone takes 'p', since 'e' is a hex digit.
    if (digits.size() == 11 && Accept("eE")) {
      Accept("+-");
      AcceptRun("0123456789_");
    }
    if (digits.size() == 23 && Accept("pP")) {
      Accept("+-");
      AcceptRun("0123456789_");
    }
    Accept("i");
    // A letter or digit right after the scan fails with the text so far: "0b102" reports "0b102".
    if (!AtEnd() && IsAlphaNumeric(in_[pos_])) {
      ++pos_;
      return Fail("bad number syntax: " + GoQuote(in_.substr(start, pos_ - start)));
    }
    Emit(TokenType::Number, start, pos_);
    return true;
  }

  std::string_view in_;
  std::string_view left_;
  std::string_view right_;
  size_t pos_ = 0;
  size_t counted_ = 0;
  int line_ = 1;
  std::vector<Token> tokens_;
};

}  // namespace

std::vector<Token> Lex(std::string_view text, std::string_view left_delim,
                       std::string_view right_delim) {
  return Lexer(text, left_delim, right_delim).Run();
}

std::string Describe(const Token& token) {
  switch (token.type) {
    case TokenType::Eof:
      return "EOF";
    case TokenType::Error:
      return token.message;
    case TokenType::Block:
    case TokenType::Break:
    case TokenType::Continue:
    case TokenType::Define:
    case TokenType::Dot:
    case TokenType::Else:
    case TokenType::End:
    case TokenType::If:
    case TokenType::Nil:
    case TokenType::Range:
    case TokenType::Template:
    case TokenType::With:
      return "<" + std::string(token.val) + ">";
    default:
      break;
  }
  // Other tokens are quoted and cut after 10 code points, stepped with the lengths Utf8SeqLen
  // gives: a 15-byte ASCII text shows its first 10 bytes followed by "...".
  std::string_view val = token.val;
  size_t runes = 0, cut = 0;
  while (cut < val.size() && runes < 10) {
    cut += Utf8SeqLen(val.substr(cut));
    ++runes;
  }
  if (cut < val.size()) return GoQuote(val.substr(0, cut)) + "...";
  return GoQuote(val);
}

}  // namespace vantry::view::internal
