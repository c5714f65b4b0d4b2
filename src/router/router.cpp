/*
 * Registers the site's routes on the router: the website pages through per-request controllers,
 * the versioned API entry point, the documentation controller with its guard hook, and the favicon
 * rewrite. Bind runs these steps in order inside one try. A BindError from any step skips the
 * remaining bindings and ends the process through the fatal log.
 */
#include "router/router.h"

#include "api/api.h"
#include "api/doc.h"
#include "api/module.h"
#include "controller/album.h"
#include "controller/blog.h"
#include "controller/page.h"
#include "controller/webhook.h"
#include "framework/config/config.h"
#include "framework/log/log.h"
#include "router/apidocguard.h"

namespace vantry::router {

namespace {

// A handler that makes a fresh controller for every request, so that nothing a
// request sets on it can reach another request.
template <class Controller, void (Controller::*Operation)(http::Request&, http::Response&)>
http::Handler Fresh() {
  // The lambda captures nothing; the controller is built on each call and destroyed when the
  // handler returns.
  return [](http::Request& request, http::Response& response) {
    Controller controller;
    (controller.*Operation)(request, response);
  };
}

void BindWebsite(http::Router& router) {
  using controller::Blog;
  router.BindObject("/",
                    {
                        {"Index", Fresh<Blog, &Blog::Index>()},
                        {"Post", Fresh<Blog, &Blog::Post>()},
                        {"Categories", Fresh<Blog, &Blog::Categories>()},
                        {"Search", Fresh<Blog, &Blog::Search>()},
                    },
                    "Index,Post,Categories,Album,Search");
  router.BindHandler("/categories/:keyword", Fresh<Blog, &Blog::CategoriesSearch>(),
                     "router:categories");
  router.BindHandler("/post/{slug}", Fresh<Blog, &Blog::PostDetails>(), "router:post");
  router.BindHandler("/page/:name", Fresh<controller::Page, &controller::Page::Detail>(),
                     "router:page");
  router.BindHandler("/album/*path", Fresh<controller::Album, &controller::Album::Index>(),
                     "router:album");
  // The webhook path is read from the configuration once, when routes are bound.
  router.BindHandler(config::String("setting.webhookPath"),
                     Fresh<controller::Webhook, &controller::Webhook::Yuque>(), "router:webhook");
}

void BindApi(http::Router& router) {
  // The module registry is initialised before the API route is bound; every request then
  // constructs a new api::Api.
  api::GetModule().Init();
  router.BindObject(
      "/api/:version/:module/:action",
      {{"Index", [](http::Request& request,
                    http::Response& response) { api::Api().Index(request, response); }}},
      "Index");
}

}  // namespace

void Bind(http::Router& router) {
  try {
    BindWebsite(router);
    BindApi(router);
    router.BindController("/apidoc/", api::DocOperations());
    // The hook covers every path below /apidoc/, and beforeAPiDoc decides for each request whether
    // the page runs.
    router.BindHook("/apidoc/*", beforeAPiDoc);
    router.AddRewrite("/favicon.ico", "/resource/image/favicon.ico");
  } catch (const http::BindError& e) {
    log::Fatal(e.what());
  }
}

}  // namespace vantry::router
