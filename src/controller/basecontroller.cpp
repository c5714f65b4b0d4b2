/*
 * Implements the shared controller logic. SetRequest stores the request and response pointers that
 * RenderByLayout later dereferences. The theme and author getters read configuration, or the cache
 * for author values. RenderByLayout merges common page variables into the page's data and renders
 * the theme layout with per-request template functions. It then strips markers, translates when a
 * language is set, and writes the page with a sniffed content type. Precedence runs page data,
 * then common variables, then the response layer's variables, each later insert replacing earlier
 * ones.
 */
#include "controller/basecontroller.h"

#include <array>
#include <cctype>

#include "framework/cache/cache.h"
#include "framework/config/config.h"
#include "framework/i18n/i18n.h"
#include "framework/log/log.h"
#include "framework/view/view.h"
#include "utility/pagevars.h"

namespace vantry::controller {
namespace {

constexpr std::string_view kNoValue = "<no value>";

// Removes every "<no value>" marker, so "a<no value>b" becomes "ab". `from` stays 0 only when
// nothing matched, and then the text is returned as it came.
std::string StripNoValue(std::string text) {
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (size_t hit; (hit = text.find(kNoValue, from)) != std::string::npos;
       from = hit + kNoValue.size()) {
    out.append(text, from, hit - from);
  }
  if (from == 0) return text;
  out.append(text, from, std::string::npos);
  return out;
}

// The content type of a rendered page, sniffed from its first bytes the way
// browsers do for HTML; everything else is served as plain text.
std::string_view DetectContentType(std::string_view body) {
  size_t i = 0;
  while (i < body.size() && (body[i] == ' ' || body[i] == '\t' || body[i] == '\n' ||
                             body[i] == '\r' || body[i] == '\f')) {
    ++i;
  }
  std::string_view rest = body.substr(i);
  static constexpr std::array<std::string_view, 17> kHtmlStarts = {"<!DOCTYPE HTML",
                                                                   "<HTML",
                                                                   "<HEAD",
                                                                   "<SCRIPT",
                                                                   "<IFRAME",
                                                                   "<H1",
                                                                   "<DIV",
                                                                   "<FONT",
                                                                   "<TABLE",
                                                                   "<A",
                                                                   "<STYLE",
                                                                   "<TITLE",
                                                                   "<B",
                                                                   "<BODY",
                                                                   "<BR",
                                                                   "<P",
                                                                   "<!--"};
  for (std::string_view sig : kHtmlStarts) {
    // A signature needs at least one byte after it, and that byte must be a space or '>'. So "<p>"
    // and "  <HTML lang" are HTML, while "<pre>" is not and "<a" alone is too short.
    if (rest.size() <= sig.size()) continue;
    bool same = true;
    for (size_t k = 0; k < sig.size() && same; ++k) {
      // Only the body side is upper-cased, since the signatures are stored upper-case.
      same = std::toupper(static_cast<unsigned char>(rest[k])) == sig[k];
    }
    char after = rest[sig.size()];
    if (same && (after == ' ' || after == '>')) return "text/html; charset=utf-8";
  }
  return "text/plain; charset=utf-8";
}

}  // namespace

void BaseController::SetRequest(http::Request& request, http::Response& response) {
  Req = &request;
  Resp = &response;
}

std::string BaseController::GetTitle() const {
  return Title.empty() ? config::String("app.title") : Title;
}

std::string BaseController::GetDescription() const {
  return Description.empty() ? config::String("app.description") : Description;
}

std::string BaseController::GetTheme() {
  return config::String("app.theme");
}

std::string BaseController::GetThemePath() {
  return config::String("setting.templatePath") + "/web/" + GetTheme();
}

std::string BaseController::GetThemeResPath() {
  return "template/" + GetTheme() + "/static";
}

std::string BaseController::ConvertThemePath(std::string_view path) {
  return GetThemePath() + "/" + std::string(path);
}

Value BaseController::GetAuthor(std::string_view key) {
  if (config::Bool("app.author.useyuque", false)) {
    // A cache miss falls back to the configuration value at the same key.
    if (auto cached = cache::Cache::Instance().Get(key)) return *cached;
  }
  return Value(config::String(key));
}

std::string BaseController::link2detail(std::string_view slug) const {
  std::string url = "/post/" + std::string(slug);
  std::string lang = Req ? Req->GetString("lang") : std::string();
  // The language is query-escaped before it is appended.
  if (!lang.empty()) url += "?lang=" + http::QueryEscape(lang);
  return url;
}

void BaseController::RenderByLayout(std::string_view tpl, Map data) {
  http::Request& request = *Req;
  http::Response& response = *Resp;

  const std::string theme_path = GetThemePath();
  // insert_or_assign makes these common variables replace any page value of the same name.
  data.insert_or_assign("mainTpl", Value(std::string(tpl)));
  data.insert_or_assign("request", utility::RequestValue(request));
  data.insert_or_assign("host", Value(request.Host()));
  data.insert_or_assign("reqPath", Value(request.RequestURI()));
  data.insert_or_assign("title", Value(GetTitle()));
  data.insert_or_assign("description", Value(GetDescription()));
  data.insert_or_assign("authorName", GetAuthor("app.author.name"));
  data.insert_or_assign("authorIntroduce", GetAuthor("app.author.introduce"));
  data.insert_or_assign("authorPortrait", GetAuthor("app.author.portrait"));
  data.insert_or_assign("themePath", Value(theme_path));
  data.insert_or_assign("resPathUrl", Value(std::string(request.IsTLS() ? "https://" : "http://") +
                                            request.Host() + "/" + GetThemeResPath()));
  // The response layer's variables win over the page's.
  for (auto& [name, value] : utility::ResponseVariables(request)) {
    data.insert_or_assign(name, std::move(value));
  }
  std::string language;
  // Read after the merge, so the response layer can also choose the page language; a non-text
  // value is ignored.
  if (const auto it = data.find("I18nLanguage"); it != data.end() && it->second.IsString()) {
    language = it->second.AsString();
  }

  view::FuncMap funcs;
  // Per-render functions: this themepath prefixes the theme directory. link2detail captures
  // `this`, so the map is only usable during this call.
  funcs.emplace("themepath", [theme_path](std::span<const Value> args) -> Value {
    if (args.size() != 1 || !args[0].IsString()) throw ValueError("themepath: want one path");
    return Value(theme_path + "/" + args[0].AsString());
  });
  funcs.emplace("link2detail", [this](std::span<const Value> args) -> Value {
    if (args.size() != 1 || !args[0].IsString()) throw ValueError("link2detail: want one slug");
    return Value(link2detail(args[0].AsString()));
  });

  view::RenderResult result = view::Engine::Instance().RenderFile(theme_path + "/layout/main.html",
                                                                  Value(std::move(data)), funcs);
  std::string body;
  if (result.ok) {
    body = StripNoValue(std::move(result.output));
    // Markers are stripped before translation, and translation runs only when a language was set.
    if (!language.empty()) body = i18n::Catalog::Instance().TranslatePage(body, language);
  } else {
    // A theme author gets the reason in the log; visitors get an empty page
    // unless the site runs in debug mode.
    log::Error(result.error);
    // Without debug the body stays empty.
    if (config::Bool("setting.debug")) body = result.error;
  }
  // The status is 200 even when rendering failed. The content type is sniffed from the final body,
  // so an empty body goes out as plain text.
  response.SetStatus(200);
  response.SetHeader("Content-Type", DetectContentType(body));
  response.Write(body);
}

}  // namespace vantry::controller
