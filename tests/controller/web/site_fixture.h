// A small website for handler tests: a temporary directory with a theme, a
// configuration file, translations, local pages, an album and a SQLite store,
// wired into the process-wide configuration store, template engine,
// translation catalog and database. Handlers are called directly, without a
// server.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "framework/http/request.h"
#include "framework/http/response.h"
#include "models/book.h"
#include "models/doc.h"

namespace vantry::testing {

// The settings the tests vary; everything else is fixed.
struct SiteConfig {
  std::string theme = "test";
  std::string title = "Site Title";
  std::string description = "Site Description";
  std::string default_language;
  int64_t index_page_size = 10;
  int64_t list_page_size = 10;
  std::optional<int64_t> pager_len;  // absent: the key is not written
  bool use_yuque = false;
  bool debug = false;
  std::string meta_data_format = "yaml";
};

// One request to a handler: Call("/post/x").Route("slug", "x").Tls().
struct Call {
  Call(std::string target = "/") : target(std::move(target)) {}
  Call& Route(const std::string& name, std::string value) {
    route[name] = std::move(value);
    return *this;
  }
  Call& Tls() {
    tls = true;
    return *this;
  }
  Call& Host(std::string value) {
    host = std::move(value);
    return *this;
  }
  // A POST with a url-encoded form body.
  Call& Form(std::string value) {
    method = "POST";
    body = std::move(value);
    content_type = "application/x-www-form-urlencoded";
    return *this;
  }
  Call& Cookie(std::string value) {
    cookie = std::move(value);
    return *this;
  }

  std::string target;
  std::map<std::string, std::string> route;  // route variables
  bool tls = false;
  std::string host = "example.com";
  std::string method = "GET";
  std::string body;
  std::string content_type;
  std::string cookie;
};

struct Answer {
  int status = 0;
  std::string body;
  std::string location;
  std::string content_type;
  bool ended = false;  // the handler ended the request (redirect)
  // `name=value` lines of the test theme; the first line of a name wins.
  std::map<std::string, std::string> vars;
  std::string Var(const std::string& name) const;
};

using Handler = std::function<void(http::Request&, http::Response&)>;

class SiteTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;

  // The temporary site directory (the working directory of the site).
  static const std::filesystem::path& Root();
  void WriteConfig(const SiteConfig& config);
  static void WriteFile(const std::filesystem::path& relative, const std::string& text);
  // Copies a theme directory to template/web/<name>.
  static void InstallTheme(const std::filesystem::path& from, const std::string& name);

  // Stores the documents in a fresh database, in order (row ids ascending).
  // A document's DocId, when 0, becomes its position (1, 2, …).
  std::vector<models::Doc> Seed(std::vector<models::Doc> docs,
                                std::vector<models::Book> books = {});
  static models::Doc MakeDoc(std::string slug, std::string title, int publicFlag = 1,
                             std::string createdAt = "2021-05-01 10:00:00");

  static Answer Run(const Handler& handler, const Call& call);

  SiteConfig config_;
};

}  // namespace vantry::testing
