// The lexer of the template language: a small state machine that cuts a
// template text into tokens (text runs, delimiters, and the words of actions),
// each with its byte position and line.
//
// Text outside actions is copied as it is; only the left delimiter opens an
// action and the first right delimiter outside a literal closes it. Trim markers
// ("${- " and " -}") are applied here: the text token next to them comes without
// the white space they remove. Comments are dropped. A lexical error ends the
// token list with one Error token carrying the message.
//
// Tokens refer to the source text by string_view: the text must outlive them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantry::view::internal {

enum class TokenType {
  Error,  // message in Token::message
  Eof,
  Text,          // plain text outside actions
  LeftDelim,     // "${" (and its trim marker)
  RightDelim,    // "}" (and its trim marker)
  Space,         // run of white space inside an action
  Bool,          // true, false
  Char,          // a printable ASCII character such as ','
  CharConstant,  // 'a', '\n'
  Number,        // 12, -0x1F, 1.5e3, …
  String,        // "quoted", with its quotes
  RawString,     // `raw`, with its back quotes
  Identifier,    // a function name
  Field,         // .Name
  Variable,      // $ or $name
  Dot,           // .
  Pipe,          // |
  Declare,       // :=
  Assign,        // =
  LeftParen,
  RightParen,
  // Keywords.
  Block,
  Break,
  Continue,
  Define,
  Else,
  End,
  If,
  Nil,
  Range,
  Template,
  With,
};

struct Token {
  TokenType type = TokenType::Eof;
  size_t pos = 0;        // byte offset in the source
  int line = 1;          // line of the token's first byte
  std::string_view val;  // the token's text (trimmed text for Text)
  std::string message;   // Error tokens only
};

// Cuts `text` into tokens. Never fails: the last token is Eof or Error.
std::vector<Token> Lex(std::string_view text, std::string_view left_delim,
                       std::string_view right_delim);

// How a token reads in parse errors: keywords as <if>, text as a quoted excerpt.
std::string Describe(const Token& token);

}  // namespace vantry::view::internal
