// The base of the website's controllers (Blog, Page, Album, Webhook): what a
// page handler knows about the request it answers, the active theme's paths,
// the title, description and author values of the page, and RenderByLayout,
// which renders the theme's layout around the page template.
//
// A controller object is made for each request and holds that request's state
// only (Req, Title, Description); it is never shared between requests or
// threads. The request and response it points to belong to the caller and must
// outlive the handler call.
#pragma once

#include <string>
#include <string_view>

#include "framework/http/request.h"
#include "framework/http/response.h"
#include "framework/value/value.h"

namespace vantry::controller {

class BaseController {
 public:
  http::Request* Req = nullptr;  // the request being answered
  std::string Title;             // empty: the site title (app.title)
  std::string Description;       // empty: the site description (app.description)

  // Records the request and the response the page is written to.
  void SetRequest(http::Request& request, http::Response& response);
  void SetTitle(std::string title) { Title = std::move(title); }
  void SetDescription(std::string description) { Description = std::move(description); }

  std::string GetTitle() const;
  std::string GetDescription() const;

  // app.theme; setting.templatePath + "/web/" + theme; "template/" + theme +
  // "/static" (the address of the theme's resources below the site).
  static std::string GetTheme();
  static std::string GetThemePath();
  static std::string GetThemeResPath();
  // GetThemePath() + "/" + path.
  static std::string ConvertThemePath(std::string_view path);

  // The Yuque profile's cached value under `key` when app.author.useyuque is on
  // and the profile has been loaded; else the configuration text at `key`.
  static Value GetAuthor(std::string_view key);

  // "/post/" + slug, with "?lang=" + the request's `lang` value when it has one.
  std::string link2detail(std::string_view slug) const;

  // Renders the theme's layout/main.html with `data` plus the common page
  // variables and writes the page with status 200. `tpl` names the page template
  // (the theme path + "/" + its file name); the layout includes it as mainTpl.
  // A missing template logs an error and writes an empty body; a failing one
  // writes an empty body, or its error text when setting.debug is on.
  // REQUIRES: SetRequest was called.
  void RenderByLayout(std::string_view tpl, Map data = {});

 protected:
  http::Response* Resp = nullptr;
};

}  // namespace vantry::controller
