// The router's compiled patterns and tables. Private to framework/http: the
// server reads them; the system binds through Router in server.h.
//
// Built on one thread before serving, then only read (safe for concurrent reads).
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/http/server.h"

namespace vantry::http::detail {

// One compiled route pattern.
class Pattern {
 public:
  enum class Kind { Plain, Braced, Param, Rest };  // in order of precedence
  struct Piece {
    bool is_name = false;
    std::string text;  // literal text, or the variable's name
  };
  struct Segment {
    Kind kind = Kind::Plain;
    std::string text;           // Plain: the text; Param/Rest: the name ("" for "*")
    std::vector<Piece> pieces;  // Braced: literals and names in order
  };

  // Throws BindError for an empty pattern, one without a leading "/", a "*"
  // that is not last, or an unbalanced brace.
  static Pattern Compile(std::string_view text);

  const std::string& Text() const { return text_; }
  // The shape of the pattern with variable names left out: two patterns with the
  // same shape match the same paths ("/a/:x" and "/a/:y").
  const std::string& Shape() const { return shape_; }
  const std::vector<Segment>& Segments() const { return segments_; }

  // Matches the segments of a normalised path; fills `vars` with
  // (name, text) pairs on success.
  bool Match(std::string_view path, const std::vector<std::string_view>& path_segments,
             std::vector<std::pair<std::string, std::string>>& vars) const;

  // True when this pattern should be preferred over `other` for a path both
  // match: segment by segment, plain text beats braces beats ":name" beats "*".
  bool MoreSpecificThan(const Pattern& other) const;

 private:
  std::string text_;
  std::string shape_;
  std::vector<Segment> segments_;
};

struct Route {
  Pattern pattern;
  Handler handler;
  std::string handler_name;  // for the route table
  std::string place;         // where it was bound, for duplicate reports
};

struct Hook {
  Pattern pattern;
  Handler hook;
};

}  // namespace vantry::http::detail

namespace vantry::http {

struct Router::Impl {
  std::vector<detail::Route> routes;
  std::vector<detail::Hook> hooks;
  std::map<std::string, std::string, std::less<>> rewrites;

  void Add(std::string_view pattern, Handler handler, std::string handler_name, std::string place);

  // The best route for a normalised path, its variables in `vars`; nullptr when none.
  const detail::Route* FindRoute(std::string_view path,
                                 const std::vector<std::string_view>& segments,
                                 std::vector<std::pair<std::string, std::string>>& vars) const;
  // Whether any hook matches the path (cheap test for the static fast path).
  bool AnyHook(std::string_view path, const std::vector<std::string_view>& segments) const;
};

}  // namespace vantry::http
