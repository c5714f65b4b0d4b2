/*
 * Compiles route patterns and picks the route for a path. Compile splits a pattern into plain,
 * ":name", braced and "*" segments and records a shape without variable names. Impl::Add rejects a
 * second pattern with the same shape. FindRoute tries every route and keeps the most specific
 * match, while AnyHook only reports whether any hook matches. The Router Bind methods turn named
 * handlers into patterns under a base path and fill Impl's tables before those tables are read.
 */
#include <cctype>
#include <string>

#include "framework/http/path_util.h"
#include "framework/http/router_impl.h"

namespace vantry::http {
namespace detail {
namespace {

// Matches `text` against pieces from `index` on: each name takes one or more
// characters, literals must appear as written.
bool MatchPieces(const std::vector<Pattern::Piece>& pieces, size_t index, std::string_view text,
                 std::vector<std::pair<std::string, std::string>>& vars) {
  // Success comes only when the pieces and the text run out together.
  if (index == pieces.size()) return text.empty();
  const Pattern::Piece& piece = pieces[index];
  if (!piece.is_name) {
    if (text.substr(0, piece.text.size()) != piece.text) return false;
    return MatchPieces(pieces, index + 1, text.substr(piece.text.size()), vars);
  }
  // Names try the shortest text first and backtrack: "{a}-{b}" on "x-y-z" gives a = "x" and b =
  // "y-z", because b grows until no text is left.
  for (size_t length = 1; length <= text.size(); ++length) {
    size_t mark = vars.size();
    vars.emplace_back(piece.text, std::string(text.substr(0, length)));
    if (MatchPieces(pieces, index + 1, text.substr(length), vars)) return true;
    // Drops the variables this attempt and deeper calls added, so a failed length leaves vars as
    // it was.
    vars.resize(mark);
  }
  return false;
}

}  // namespace

Pattern Pattern::Compile(std::string_view text) {
  if (text.empty()) throw BindError("cannot bind an empty route pattern");
  if (text.front() != '/')
    throw BindError("invalid route pattern \"" + std::string(text) +
                    "\": it must begin with \"/\"");
  Pattern p;
  // The segments and the stored text come from the normalised form, so error messages after this
  // point show that form.
  p.text_ = NormalizePath(text);
  std::vector<std::string_view> parts = SplitSegments(p.text_);
  for (size_t i = 0; i < parts.size(); ++i) {
    std::string_view part = parts[i];
    Segment segment;
    // "*name" is accepted only as the last segment; a bare "*" gets an empty name and captures
    // nothing.
    if (!part.empty() && part.front() == '*') {
      if (i + 1 != parts.size())
        throw BindError("invalid route pattern \"" + p.text_ + "\": \"" + std::string(part) +
                        "\" must be the last segment");
      segment.kind = Kind::Rest;
      segment.text = std::string(part.substr(1));
      p.shape_ += "/*";
    } else if (part.size() > 1 && part.front() == ':') {
      // A lone ":" has size 1, so it falls through to plain text.
      segment.kind = Kind::Param;
      segment.text = std::string(part.substr(1));
      p.shape_ += "/:";
    } else if (part.find('{') != std::string_view::npos ||
               part.find('}') != std::string_view::npos) {
      segment.kind = Kind::Braced;
      p.shape_ += "/";
      std::string_view rest = part;
      while (!rest.empty()) {
        size_t open = rest.find('{');
        // open may be npos, and substr then keeps all of rest, so a "}" anywhere before the next
        // "{" is caught.
        size_t stray_close = rest.substr(0, open).find('}');
        if (stray_close != std::string_view::npos)
          throw BindError("invalid route pattern \"" + p.text_ + "\": unbalanced \"}\"");
        if (open > 0) {
          segment.pieces.push_back({false, std::string(rest.substr(0, open))});
          p.shape_ += rest.substr(0, open);
        }
        if (open == std::string_view::npos) break;
        size_t close = rest.find('}', open);
        // "{}" is rejected as unbalanced, so every braced name has at least one character.
        if (close == std::string_view::npos || close == open + 1)
          throw BindError("invalid route pattern \"" + p.text_ + "\": unbalanced \"{\"");
        segment.pieces.push_back({true, std::string(rest.substr(open + 1, close - open - 1))});
        // The shape replaces names with "{}": "/img/{w}x{h}.png" and "/img/{a}x{b}.png" both give
        // "/img/{}x{}.png", so both cannot be bound.
        p.shape_ += "{}";
        rest.remove_prefix(close + 1);
      }
    } else {
      segment.kind = Kind::Plain;
      segment.text = std::string(part);
      p.shape_ += "/" + segment.text;
    }
    p.segments_.push_back(std::move(segment));
  }
  // When no segment added text, the shape becomes "/".
  if (p.shape_.empty()) p.shape_ = "/";
  return p;
}

bool Pattern::Match(std::string_view path, const std::vector<std::string_view>& path_segments,
                    std::vector<std::pair<std::string, std::string>>& vars) const {
  // Variables already in vars before the call are kept; only this call's additions are undone on
  // failure.
  size_t mark = vars.size();
  size_t i = 0;
  for (; i < segments_.size(); ++i) {
    const Segment& segment = segments_[i];
    if (segment.kind == Kind::Rest) {
      std::string rest;
      if (i < path_segments.size()) {
        // The rest is cut from path by pointer offset, so path_segments must be views into this
        // same path string.
        const char* start = path_segments[i].data();
        rest = std::string(path.substr(static_cast<size_t>(start - path.data())));
      }
      if (!segment.text.empty()) vars.emplace_back(segment.text, std::move(rest));
      return true;
    }
    if (i >= path_segments.size()) break;
    std::string_view part = path_segments[i];
    bool ok = false;
    switch (segment.kind) {
      case Kind::Plain:
        ok = part == segment.text;
        break;
      case Kind::Param:
        ok = !part.empty();
        if (ok) vars.emplace_back(segment.text, std::string(part));
        break;
      case Kind::Braced:
        ok = MatchPieces(segment.pieces, 0, part, vars);
        break;
      case Kind::Rest:
        break;
    }
    if (!ok) break;
  }
  // Both lists must be used up: "/a/:x" matches neither "/a/b/c" nor "/a".
  if (i == segments_.size() && i == path_segments.size()) return true;
  vars.resize(mark);
  return false;
}

bool Pattern::MoreSpecificThan(const Pattern& other) const {
  size_t n = std::min(segments_.size(), other.segments_.size());
  for (size_t i = 0; i < n; ++i) {
    // At the first segment whose kind differs, the lower enum value wins: "/a/b" is preferred over
    // "/a/:x".
    if (segments_[i].kind != other.segments_[i].kind)
      return segments_[i].kind < other.segments_[i].kind;
  }
  // When kinds agree up to the shorter length, the longer pattern wins; equal lengths give false,
  // so neither is preferred.
  return segments_.size() > other.segments_.size();
}

}  // namespace detail

namespace {

std::string Lower(std::string_view s) {
  std::string out(s);
  // Casting to unsigned char keeps bytes above 127 valid input for tolower.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string JoinBase(std::string_view base, std::string_view name) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  // A base of "/user/" and the name "Login" give "/user/login".
  return std::string(base) + "/" + Lower(name);
}

}  // namespace

void Router::Impl::Add(std::string_view pattern_text, Handler handler, std::string handler_name,
                       std::string place) {
  detail::Pattern pattern = detail::Pattern::Compile(pattern_text);
  for (const auto& route : routes) {
    // Comparing shapes makes "/a/:x" and "/a/:y" duplicates; the error names where the first one
    // was bound.
    if (route.pattern.Shape() == pattern.Shape()) {
      throw BindError("cannot bind \"" + std::string(pattern_text) + "\": the route \"" +
                      route.pattern.Text() + "\" is already bound at " + route.place);
    }
  }
  routes.push_back(
      {std::move(pattern), std::move(handler), std::move(handler_name), std::move(place)});
}

const detail::Route* Router::Impl::FindRoute(
    std::string_view path, const std::vector<std::string_view>& segments,
    std::vector<std::pair<std::string, std::string>>& vars) const {
  const detail::Route* best = nullptr;
  std::vector<std::pair<std::string, std::string>> candidate_vars;
  for (const auto& route : routes) {
    candidate_vars.clear();
    // candidate_vars is cleared for each route, so what a failed match left behind never reaches
    // vars.
    if (!route.pattern.Match(path, segments, candidate_vars)) continue;
    // The best route is replaced only by a strictly more specific one, so among equally specific
    // matches the route bound first wins.
    if (!best || route.pattern.MoreSpecificThan(best->pattern)) {
      best = &route;
      // vars is written only when a route wins; when nothing matches it keeps what the caller
      // passed in.
      vars.swap(candidate_vars);
    }
  }
  return best;
}

bool Router::Impl::AnyHook(std::string_view path,
                           const std::vector<std::string_view>& segments) const {
  std::vector<std::pair<std::string, std::string>> vars;
  for (const auto& hook : hooks)
    if (hook.pattern.Match(path, segments, vars)) return true;
  return false;
}

Router::Router() : impl_(std::make_unique<Impl>()) {}
Router::~Router() = default;

void Router::BindObject(std::string_view base, const std::vector<NamedHandler>& ops,
                        std::string_view comma_separated_names) {
  std::string_view names = comma_separated_names;
  while (!names.empty()) {
    size_t comma = names.find(',');
    std::string_view name = Trim(names.substr(0, comma));
    // A missing comma ends the list after this name.
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 1);
    if (name.empty()) continue;
    for (const auto& op : ops) {
      // Names match case-sensitively, and only the first op with the name is bound.
      if (op.name != name) continue;
      std::string place = "BindObject(\"" + std::string(base) + "\")." + op.name;
      impl_->Add(JoinBase(base, op.name), op.handler, op.name, place);
      // An op named "index" in any case is also bound at the base itself, or "/" for an empty
      // base; Add throws if that shape is already bound.
      if (Lower(op.name) == "index")
        impl_->Add(base.empty() ? "/" : base, op.handler, op.name, place);
      break;
    }
  }
}

void Router::BindHandler(std::string_view pattern, Handler handler, std::string_view where) {
  std::string place =
      where.empty() ? "BindHandler(\"" + std::string(pattern) + "\")" : std::string(where);
  // Without `where`, the route table lists the handler as "handler".
  impl_->Add(pattern, std::move(handler), where.empty() ? "handler" : std::string(where), place);
}

void Router::BindController(std::string_view base, const std::vector<NamedHandler>& ops) {
  for (const auto& op : ops) {
    // These three names are skipped and never become routes.
    if (op.name == "Init" || op.name == "Shut" || op.name == "Exit") continue;
    std::string place = "BindController(\"" + std::string(base) + "\")." + op.name;
    impl_->Add(JoinBase(base, op.name), op.handler, op.name, place);
    if (Lower(op.name) == "index")
      impl_->Add(base.empty() ? "/" : base, op.handler, op.name, place);
  }
}

void Router::BindHook(std::string_view pattern, Handler hook) {
  impl_->hooks.push_back({detail::Pattern::Compile(pattern), std::move(hook)});
}

void Router::AddRewrite(std::string_view from, std::string_view to) {
  // Adding the same source again replaces its target.
  impl_->rewrites[std::string(from)] = std::string(to);
}

std::vector<std::string> Router::RouteTable() const {
  // Lists hooks first, then routes in binding order, then rewrites in ascending order of their
  // source.
  std::vector<std::string> lines;
  for (const auto& hook : impl_->hooks)
    lines.push_back("HOOK " + hook.pattern.Text() + " before-serve");
  for (const auto& route : impl_->routes)
    lines.push_back("ALL " + route.pattern.Text() + " " + route.handler_name);
  for (const auto& [from, to] : impl_->rewrites) lines.push_back("REWRITE " + from + " " + to);
  return lines;
}

}  // namespace vantry::http
