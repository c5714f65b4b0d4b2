// The Yuque webhook receiver against the stand-in: publish/update reload one
// document, delete needs Yuque's confirmation, everything answers 200 empty.
#include "controller/webhook.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "../../fixtures/yuque/site_test.h"
#include "service/docservice.h"
#include "service/yuqueservice.h"

namespace vantry::testing {
namespace {

// Tests controller::Webhook::Yuque against SQLite and MariaDB stores, with YuqueSiteTest supplying
// the Yuque API behind standin_, the log capture logs_, and the helpers Doc, Docs and Configure.
// Call sends a JSON POST with a Yuque-Hookshot User-Agent and requires 200 with an empty body
// every time, so outcomes are judged only through stored rows, the paths standin_ recorded and the
// log. Event builds the webhook body and leaves out `id` when none is given. SaveRow stores a row
// as if an earlier load had saved it, and each test cleans or seeds the store itself before
// acting.
class WebhookTest : public YuqueSiteTest {
 protected:
  // Calls the handler as the server would; checks the answer is 200 and empty.
  void Call(const std::string& body, const std::string& method = "POST") {
    http::Request request = http::Request::Make(
        {.method = method,
         .target = "/webhook/yuque",
         .headers = {{"Content-Type", "application/json"}, {"User-Agent", "Yuque-Hookshot"}},
         .body = body});
    http::Response response;
    controller::Webhook().Yuque(request, response);
    EXPECT_EQ(response.Status(), 200);
    EXPECT_EQ(response.Body(), "");
  }

  static std::string Event(const std::string& action, const std::string& login,
                           const std::string& book, const std::string& slug,
                           std::optional<int64_t> id) {
    nlohmann::json data = {{"action_type", action},
                           {"user", {{"login", login}}},
                           {"book", {{"slug", book}}},
                           {"slug", slug},
                           {"title", "ignored"}};
    // Leaving id out exercises the delete case that must still work without one.
    if (id) data["id"] = *id;
    return nlohmann::json{{"data", data}}.dump();
  }

  models::Doc SaveRow(const std::string& slug, int64_t doc_id, const std::string& title = "old",
                      const std::string& book_namespace = "vantry-demo/travel") {
    models::Doc doc;
    doc.Slug = slug;
    doc.BookNamespace = book_namespace;
    doc.DocId = doc_id;
    doc.Title = title;
    doc.Public = 1;
    service::DocService().Save(doc);
    return doc;
  }
};

// Both actions behave alike: an existing row keeps its Id and takes Yuque's title and images, and
// an unknown slug is inserted as a new row.
TEST_P(WebhookTest, PublishAndUpdateReloadTheDocumentFromYuque) {
  for (const char* action : {"publish", "update"}) {
    SCOPED_TRACE(action);
    service::DocService().Clean();
    models::Doc existing = SaveRow("kyoto-autumn", 40001, "stale title");
    Call(Event(action, "vantry-demo", "travel", "kyoto-autumn", 40001));
    auto doc = Doc("kyoto-autumn");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Id, existing.Id);  // updated in place
    EXPECT_EQ(doc->Title, "京都的秋天");
    EXPECT_EQ(doc->BookNamespace, "vantry-demo/travel");
    EXPECT_TRUE(fs::exists(Upload("kyoto-autumn-html-1.png")));  // images localised too

    Call(Event(action, "vantry-demo", "tech-notes", "re2-notes", 30004));
    ASSERT_TRUE(Doc("re2-notes"));  // a new document is inserted
    EXPECT_EQ(Docs().size(), 2u);
  }
  // The first request goes to the raw detail path built from login, book and slug; the body's id
  // plays no part in addressing it.
  EXPECT_EQ(standin_->Paths()[0], "/api/v2/repos/vantry-demo/travel/docs/kyoto-autumn?raw=1");
}

// A reload that Yuque answers with an error keeps the stored document as it
// was and saves nothing else; each failure is logged at error level.
TEST_P(WebhookTest, UpdateThatYuqueAnswersWithAnErrorKeepsTheStoredDocument) {
  // A short timeout keeps the drop fault from stalling the test.
  Configure(SiteOptions().Timeout(1));
  for (const char* kind : {"status500", "notfound", "nonjson", "drop"}) {
    SCOPED_TRACE(kind);
    service::DocService().Clean();
    SaveRow("kyoto-autumn", 40001, "kept title");
    standin_->Reset();
    // Only requests whose path contains /docs/kyoto-autumn get the fault.
    standin_->Fault({{"kind", kind}, {"match", "/docs/kyoto-autumn"}});
    // Counting existing lines first means only this iteration's log lines are searched for an
    // error.
    size_t before = logs_.Size();
    Call(Event("update", "vantry-demo", "travel", "kyoto-autumn", 40001));
    ASSERT_EQ(Docs().size(), 1u);
    EXPECT_EQ(Docs()[0].Title, "kept title");
    std::vector<std::string> lines = logs_.Lines();
    EXPECT_TRUE(std::any_of(lines.begin() + static_cast<long>(before), lines.end(),
                            [](const std::string& l) { return l.rfind("[ERRO] ", 0) == 0; }));
  }
}

// Matching is exact: capitalised, padded, empty and unrelated actions make no Yuque request and
// change no row, even a delete naming `gone`.
TEST_P(WebhookTest, ActionTypesAreCaseSensitiveAndUnknownOnesDoNothing) {
  SaveRow("kyoto-autumn", 40001);
  for (const char* action : {"Publish", "UPDATE", "Delete", "", "publish ", "comment_create"}) {
    SCOPED_TRACE(action);
    Call(Event(action, "vantry-demo", "travel", "kyoto-autumn", 40001));
    Call(Event(action, "vantry-demo", "travel", "gone", 40001));
  }
  EXPECT_TRUE(standin_->Paths().empty());
  ASSERT_EQ(Docs().size(), 1u);
  EXPECT_EQ(Docs()[0].Title, "old");
}

TEST_P(WebhookTest, DeleteRemovesRowsOnlyWhenYuqueConfirmsTheDocumentIsGone) {
  struct Case {
    const char* name;
    std::string login, book, slug;
    std::optional<int64_t> id;
    std::vector<std::pair<std::string, std::string>> fault;  // on the detail request
    bool deleted;
    // The stored row under the body's id, when it differs from what the body names.
    std::string stored_slug = "", stored_namespace = "";
  };
  // A row is deleted only when Yuque answers not found for login/book/slug, and the row stored
  // under the body's id has that slug and namespace. An error, a timeout, a document that still
  // exists, or a `..` segment all keep it.
  const Case cases[] = {
      {"Yuque answers not found", "vantry-demo", "travel", "gone-doc", 555, {}, true},
      {"Yuque answers not found, id missing", "vantry-demo", "travel", "gone-doc", {}, {}, true},
      {"Yuque still has the document", "vantry-demo", "travel", "kyoto-autumn", 555, {}, false},
      {"Yuque unreachable", "vantry-demo", "travel", "gone-doc", 555, {{"kind", "drop"}}, false},
      {"Yuque answers an error",
       "vantry-demo",
       "travel",
       "gone-doc",
       555,
       {{"kind", "status500"}},
       false},
      {"Yuque answers slowly",
       "vantry-demo",
       "travel",
       "gone-doc",
       555,
       {{"kind", "slow"}, {"seconds", "3"}},
       false},
      {"namespace leaves its segment", "..", "..", "user", 555, {}, false},
      {"slug missing", "vantry-demo", "travel", "", 555, {}, false},
      // A forged body: a real id with a slug that Yuque has never had.
      {"id of another document",
       "vantry-demo",
       "travel",
       "no-such-doc",
       555,
       {},
       false,
       "kyoto-autumn"},
      {"id of a document of another repository",
       "vantry-demo",
       "travel",
       "gone-doc",
       555,
       {},
       false,
       "gone-doc",
       "vantry-demo/tech-notes"},
  };
  Configure(SiteOptions().Timeout(1));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    service::DocService().Clean();
    const std::string stored_namespace =
        c.stored_namespace.empty() ? c.login + "/" + c.book : c.stored_namespace;
    // The victim row sits under the body's id, or 0 when the body has none, with the slug and
    // namespace the case names; bystander must survive every case.
    SaveRow(c.stored_slug.empty() ? c.slug : c.stored_slug, c.id.value_or(0), "victim",
            stored_namespace);
    SaveRow("bystander", 777);
    standin_->Reset();
    if (!c.fault.empty()) {
      auto fault = c.fault;
      // Every fault is matched to the detail request, whatever its kind.
      fault.emplace_back("match", "/docs/");
      standin_->Fault(fault);
    }
    Call(Event("delete", c.login, c.book, c.slug, c.id));
    bool victim_kept = false;
    // The victim is found by its title, since its slug differs from case to case.
    for (const models::Doc& doc : Docs()) victim_kept |= doc.Title == "victim";
    EXPECT_EQ(victim_kept, !c.deleted);
    EXPECT_TRUE(Doc("bystander"));
    for (const std::string& path : standin_->Paths())
      EXPECT_EQ(path, "/api/v2/repos/vantry-demo/travel/docs/" + c.slug + "?raw=1");
    // When the stored row's slug or namespace differs from the body's, the delete is refused
    // before any Yuque request is made.
    if (!c.stored_slug.empty()) {
      EXPECT_TRUE(standin_->Paths().empty());
    }
  }
  // One warning comes from the case where Yuque still has kyoto-autumn, the other from the forged
  // id whose slug matches no stored row.
  EXPECT_TRUE(
      logs_.Has("[WARN] 语雀未确认文档已删除，忽略删除: vantry-demo/travel kyoto-autumn 555"));
  EXPECT_TRUE(
      logs_.Has("[WARN] 没有与删除通知相符的文档，忽略删除: vantry-demo/travel no-such-doc 555"));
}

TEST_P(WebhookTest, BodiesThatAreNotJsonAreLoggedAndAnswered) {
  SaveRow("kyoto-autumn", 40001);
  for (const char* body : {"", "not json", "{\"data\":", "action_type=publish"}) {
    SCOPED_TRACE(body);
    size_t before = logs_.Size();
    Call(body);
    std::vector<std::string> lines = logs_.Lines();
    ASSERT_GE(lines.size(), before + 2);
    // The info line echoes the raw body verbatim, even when it is empty, and an error line follows
    // it; a GET with no body must change nothing either.
    EXPECT_EQ(lines[before], std::string("[INFO] webhook: ") + body);
    EXPECT_EQ(lines[before + 1].rfind("[ERRO] ", 0), 0u) << lines[before + 1];
  }
  Call("", "GET");
  EXPECT_TRUE(standin_->Paths().empty());
  EXPECT_EQ(Docs().size(), 1u);
}

TEST_P(WebhookTest, PublishLoadsRepositoriesOutsideTheBookListUnderTheSlugYuqueReturns) {
  // An empty book list puts the repository outside it, yet publish still loads the document.
  Configure(SiteOptions().Books("[]"));
  Call(Event("publish", "vantry-demo", "travel", "hello-yuque", 40005));
  EXPECT_TRUE(Doc("hello-yuque"));

  // Yuque answers for an old slug with the document's current one.
  std::string current = ReadFile(fs::path(VANTRY_SOURCE_DIR) /
                                 "examples/yuque-sample/repos/vantry-demo/travel/docs/"
                                 "packing-list.json");
  // The `answer` fault makes the detail request for old-packing-list return the current document's
  // JSON, so the row is stored under the slug in that answer.
  standin_->Fault({{"kind", "answer"}, {"match", "/docs/old-packing-list"}, {"body", current}});
  Call(Event("publish", "vantry-demo", "travel", "old-packing-list", 40003));
  EXPECT_TRUE(Doc("packing-list"));
  EXPECT_FALSE(Doc("old-packing-list"));
}

TEST_P(WebhookTest, WebhooksDuringAFullLoadNeitherCrashNorCorrupt) {
  constexpr int kDocs = 60;
  // A second server with kDocs synthetic documents in bench/load; the site is configured to load
  // only that book.
  StandIn big({"--token", kToken, "--synthetic", std::to_string(kDocs)});
  ASSERT_TRUE(big.running());
  WriteConfig(dir_.path(), big.api(), SiteOptions().Books(R"(["bench/load"])"));

  std::thread load([] { service::YuQueService().Load(); });
  // Waits until the load has begun, so the webhooks overlap it.
  while (!logs_.Has("[INFO] 加载数据start"))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));

  // Two callers at once: publish every sample document, re-publish documents the
  // load is writing, and ask to delete one that Yuque still has.
  auto caller = [&](int part) {
    int i = 0;
    for (const std::string& slug : SampleSlugs()) {
      // The two callers split the sample slugs by parity: part 0 takes even positions, part 1 odd
      // ones.
      if (i++ % 2 != part) continue;
      std::string book = (slug == "kyoto-autumn" || slug == "iceland-ring-road" ||
                          slug == "packing-list" || slug == "chengdu-food" || slug == "hello-yuque")
                             ? "travel"
                             : "tech-notes";
      Call(Event("publish", "vantry-demo", book, slug, 1));
      // doc-00001 and doc-00002 are being written by the load at the same moment.
      Call(Event("update", "bench", "load", "doc-0000" + std::to_string(part + 1), 1));
      // Yuque still has doc-00003, so this delete must leave it in place.
      Call(Event("delete", "bench", "load", "doc-00003", 900003));
    }
  };
  std::thread second([&] { caller(1); });
  caller(0);
  second.join();
  load.join();

  std::vector<models::Doc> docs = Docs();
  std::set<std::string> slugs;
  // insert returns false for a slug seen before, which flags a duplicate row.
  for (const auto& d : docs) EXPECT_TRUE(slugs.insert(d.Slug).second) << "twice: " << d.Slug;
  for (int i = 1; i <= kDocs; ++i) {
    char slug[16];
    // %05d yields doc-00001 through doc-00060, the synthetic slugs.
    std::snprintf(slug, sizeof slug, "doc-%05d", i);
    EXPECT_TRUE(slugs.count(slug)) << slug;
  }
  for (const std::string& slug : SampleSlugs()) EXPECT_TRUE(slugs.count(slug)) << slug;
  // The total must be exactly 60 plus the sample count, so no extra rows exist.
  EXPECT_EQ(docs.size(), kDocs + SampleSlugs().size());
  EXPECT_TRUE(logs_.Has("[INFO] 加载数据end"));
}

// Every test runs once per backend, and BackendParamName names each instance.
INSTANTIATE_TEST_SUITE_P(Store, WebhookTest, ::testing::Values(Backend::Sqlite, Backend::MariaDb),
                         BackendParamName);

}  // namespace
}  // namespace vantry::testing
