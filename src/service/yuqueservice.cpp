/*
 * Copies Yuque content into the book and doc stores over HTTP. getClient builds a fresh client
 * from the settings for every call, FetchJson turns one GET into a decoded JSON tree or nothing,
 * and the Load methods read fields from that tree by dotted path into Book and Doc records saved
 * through BookService and DocService. Load empties both stores first, then loads the user and, for
 * each configured namespace, its repository and then its documents in turn. Every namespace and
 * slug passes the segment check before it is put into an address, and a failure is logged and ends
 * only the step that met it.
 */
#include "service/yuqueservice.h"

#include <algorithm>
#include <iostream>
#include <optional>
#include <vector>

#include "framework/cache/cache.h"
#include "framework/config/config.h"
#include "framework/log/log.h"
#include "framework/value/json.h"
#include "models/book.h"
#include "service/bookservice.h"
#include "service/docservice.h"
#include "utility/jsonpath.h"

namespace vantry::service {
namespace {

constexpr std::string_view kDefaultBaseUrl = "https://www.yuque.com/api/v2";
constexpr int64_t kDefaultTimeoutSeconds = 30;
// Upper bound for the connect time-out alone; the overall time-out may be longer.
constexpr int64_t kMaxConnectSeconds = 10;

using utility::PathCount;
using utility::PathInt;
using utility::PathString;
using utility::PathTime;

// The only characters a segment may hold; '/' is absent, so one segment can never carry a second
// path level.
bool IsSegmentChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '.' || c == '-';
}

// The answer body of a GET decoded as JSON; nullopt (logged) on a transport or
// parse error, and on an error status: Yuque's error answers are JSON too, and
// taken as content they would save empty records. `logBody` logs the whole
// body first, as the document load does.
std::optional<Value> FetchJson(const YuQueClient& client, const std::string& path,
                               bool logBody = false) {
  // A transport failure carries its own error text and has no status or body worth reading.
  client::Result result = client.Get(path);
  if (!result.ok) {
    log::Error(result.error);
    return std::nullopt;
  }
  // Logged before the status check, so the body of an error answer is logged as well.
  if (logBody) log::Info(result.body);
  if (result.status < 200 || result.status > 299) {
    log::Error("语雀请求失败:", client.base_url + path, "HTTP", result.status);
    return std::nullopt;
  }
  std::string error;
  std::optional<Value> root = json::Decode(result.body, &error);
  // A parse failure is logged here and passed on as nullopt, just like the other failures.
  if (!root) log::Error(error);
  return root;
}

// Returns void so that callers can write `return RefuseNamespace(...)` and stop in one statement.
void RefuseNamespace(std::string_view bookNamespace) {
  log::Warning("语雀仓库路径不合法，已跳过:", bookNamespace);
}

}  // namespace

bool IsSafeSegment(std::string_view segment) {
  // "." and ".." consist only of allowed characters, but as path segments they would change which
  // address is called.
  if (segment.empty() || segment == "." || segment == "..") return false;
  return std::all_of(segment.begin(), segment.end(), IsSegmentChar);
}

bool IsSafeNamespace(std::string_view bookNamespace) {
  // Only the first slash splits, and the second part may not contain '/', so exactly one slash is
  // allowed: "a/b/c" fails on "b/c", and "/b" fails on its empty first part.
  size_t slash = bookNamespace.find('/');
  if (slash == std::string_view::npos) return false;
  return IsSafeSegment(bookNamespace.substr(0, slash)) &&
         IsSafeSegment(bookNamespace.substr(slash + 1));
}

client::Result YuQueClient::Get(std::string_view path) const {
  // base_url has no trailing slash and every path starts with "/", so the two join with a single
  // slash.
  return client::Get(base_url + std::string(path), options);
}

YuQueClient YuQueService::getClient() const {
  YuQueClient c;
  c.base_url = config::String("yuque.baseUrl");
  if (c.base_url.empty()) c.base_url = kDefaultBaseUrl;
  while (c.base_url.ends_with('/')) c.base_url.pop_back();
  int64_t timeout = config::Int("yuque.timeout", kDefaultTimeoutSeconds);
  // Zero or a negative setting falls back to 30 seconds instead of meaning "no limit".
  if (timeout <= 0) timeout = kDefaultTimeoutSeconds;
  c.options.timeout_ms = static_cast<long>(timeout * 1000);
  // Example: timeout 30 gives 30000 ms overall and 10000 ms to connect; timeout 5 gives 5000 ms
  // for both.
  c.options.connect_timeout_ms = static_cast<long>(std::min(timeout, kMaxConnectSeconds) * 1000);
  c.options.headers = {
      {"Content-Type", "application/json"},
      {"User-Agent", config::String("setting.name")},
      {"X-Auth-Token", config::String("yuque.access_token")},
  };
  return c;
}

void YuQueService::Load() const {
  // The list is read before anything is cleaned. The stores are emptied before any request, so if
  // Yuque cannot be reached they stay empty until the next load.
  std::vector<std::string> books = config::Strings("yuque.books");
  log::Info("移除旧数据");
  BookService().Clean();
  DocService().Clean();
  log::Info("加载数据start");
  LoadUser();
  for (const std::string& bookNamespace : books) {
    // Progress on stdout: the namespace is printed with no newline.
    std::cout << bookNamespace << std::flush;
    LoadBook(bookNamespace);
    LoadDocs(bookNamespace);
  }
  log::Info("加载数据end");
}

void YuQueService::LoadUser() const {
  std::optional<Value> root = FetchJson(getClient(), "/user");
  if (!root) return;
  std::string name = PathString(*root, "data.name");
  std::string description = PathString(*root, "data.description");
  std::string avatar = PathString(*root, "data.avatar_url");
  cache::Cache& cache = cache::Cache::Instance();
  // Each field is set only when present, so a missing field keeps whatever value the cache already
  // held.
  if (!name.empty()) cache.Set("app.author.name", Value(name));
  if (!description.empty()) cache.Set("app.author.introduce", Value(description));
  if (!avatar.empty()) {
    // A fixed name, so every load overwrites the same portrait file.
    std::string portrait = DownloadImage(avatar, "authorPortrait");
    if (!portrait.empty()) cache.Set("app.author.portrait", Value(portrait));
  }
  std::cout << ToDisplayString(Value(cache.Snapshot())) << std::endl;
}

void YuQueService::LoadBook(std::string_view bookNamespace) const {
  log::Info("加载仓库信息:", bookNamespace);
  if (!IsSafeNamespace(bookNamespace)) return RefuseNamespace(bookNamespace);
  std::optional<Value> root = FetchJson(getClient(), "/repos/" + std::string(bookNamespace));
  if (!root) return;
  models::Book book;
  book.Id = 0;
  book.BookId = PathInt(*root, "data.id");
  book.Type = PathString(*root, "data.type");
  book.Slug = PathString(*root, "data.slug");
  book.Namespace = PathString(*root, "data.namespace");
  book.Name = PathString(*root, "data.name");
  book.UserId = PathInt(*root, "data.user_id");
  book.Description = PathString(*root, "data.description");
  book.Toc = PathString(*root, "data.toc");
  book.TocYml = PathString(*root, "data.toc_yml");
  book.CreatorId = PathInt(*root, "data.creator_id");
  book.Public = static_cast<int>(PathInt(*root, "data.public"));
  book.ItemCount = static_cast<int>(PathInt(*root, "data.items_count"));
  book.LikesCount = static_cast<int>(PathInt(*root, "data.likes_count"));
  book.WatchesCount = static_cast<int>(PathInt(*root, "data.watches_count"));
  book.CreatedAt = PathTime(*root, "data.created_at");
  book.UpdatedAt = PathTime(*root, "data.updated_at");
  // The JSON tree is freed before the save, so it is not held while the database works.
  root.reset();
  BookService().Save(book);
}

void YuQueService::LoadDocs(std::string_view bookNamespace) const {
  log::Info("加载仓库文档:", bookNamespace);
  if (!IsSafeNamespace(bookNamespace)) return RefuseNamespace(bookNamespace);
  // Only the slugs outlive the list answer: each document is then fetched,
  // saved and dropped before the next.
  std::vector<std::string> slugs;
  {
    std::optional<Value> root =
        FetchJson(getClient(), "/repos/" + std::string(bookNamespace) + "/docs");
    if (!root) return;
    // A list entry without a slug gives empty text, which LoadDoc then refuses as an unsafe
    // segment.
    size_t count = PathCount(*root, "data");
    slugs.reserve(count);
    for (size_t i = 0; i < count; ++i)
      slugs.push_back(PathString(*root, "data." + std::to_string(i) + ".slug"));
  }
  // Runs after the list tree has gone out of scope, so at most one document tree is alive at a
  // time.
  for (const std::string& slug : slugs) LoadDoc(bookNamespace, slug);
}

void YuQueService::LoadDoc(std::string_view bookNamespace, std::string_view slug) const {
  log::Info("加载文档信息:", bookNamespace, slug);
  if (!IsSafeNamespace(bookNamespace)) return RefuseNamespace(bookNamespace);
  if (!IsSafeSegment(slug)) {
    log::Warning("语雀文档路径不合法，已跳过:", bookNamespace, slug);
    return;
  }
  models::Doc doc;
  {
    std::optional<Value> root =
        FetchJson(getClient(),
                  "/repos/" + std::string(bookNamespace) + "/docs/" + std::string(slug) + "?raw=1",
                  /*logBody=*/true);
    if (!root) return;
    doc.Id = 0;
    doc.DocId = PathInt(*root, "data.id");
    doc.Slug = PathString(*root, "data.slug");
    doc.Title = PathString(*root, "data.title");
    doc.BookId = PathInt(*root, "data.book_id");
    doc.BookNamespace = PathString(*root, "data.book.namespace");
    doc.BookSlug = PathString(*root, "data.book.slug");
    doc.BookName = PathString(*root, "data.book.name");
    doc.UserId = PathInt(*root, "data.user_id");
    doc.UserName = PathString(*root, "data.creator.name");
    doc.BodyMarkdown = PathString(*root, "data.body");
    doc.BodyHtml = PathString(*root, "data.body_html");
    doc.BodyLake = PathString(*root, "data.body_lake");
    doc.CreatorId = PathInt(*root, "data.creator_id");
    doc.Public = static_cast<int>(PathInt(*root, "data.public"));
    doc.Status = static_cast<int>(PathInt(*root, "data.status"));
    doc.LikesCount = static_cast<int>(PathInt(*root, "data.likes_count"));
    doc.CommentsCount = static_cast<int>(PathInt(*root, "data.comments_count"));
    doc.CreatedAt = PathTime(*root, "data.created_at");
    doc.UpdatedAt = PathTime(*root, "data.updated_at");
    doc.Description = PathString(*root, "data.description");
  }
  // Images are localised before the save, so the stored bodies already hold the local links.
  HandleImage(doc);
  DocService().Save(doc);
}

bool YuQueService::ConfirmDocGone(std::string_view bookNamespace, std::string_view slug) const {
  // Unsafe input answers false without sending a request.
  if (!IsSafeNamespace(bookNamespace) || !IsSafeSegment(slug)) return false;
  client::Result result = getClient().Get("/repos/" + std::string(bookNamespace) + "/docs/" +
                                          std::string(slug) + "?raw=1");
  // Only a real 404 counts. A transport failure, any other error status or a success all give
  // false, so doubt never confirms a deletion.
  return result.ok && result.status == 404;
}

}  // namespace vantry::service
