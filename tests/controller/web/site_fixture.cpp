/*
 * Builds the shared temporary site under the system temp directory, named with the process id, and
 * points the process-wide config store, translation catalog and template engine at it once per
 * process. SetUp then gives each test a fresh config.toml, an empty cache and a new empty
 * database. Run turns a Call into an http::Request, invokes the handler directly and parses the
 * body's `name=value` lines. Root() creates the directory on first use and removes any leftover
 * from an earlier process with the same pid; a global environment deletes it after all tests.
 */
#include "site_fixture.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>

#include "boot/templatefunc.h"
#include "framework/cache/cache.h"
#include "framework/config/config.h"
#include "framework/db/db.h"
#include "framework/i18n/i18n.h"
#include "framework/view/view.h"
#include "service/bookservice.h"
#include "service/docservice.h"

namespace vantry::testing {
namespace fs = std::filesystem;

namespace {

// Removes the site directory once every test has run.
class SiteDirectoryCleanup : public ::testing::Environment {
 public:
  // Builds the path again instead of calling Root(), so a process that never used the site does
  // not create the directory just to remove it.
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(fs::temp_directory_path() / ("vantry-site-" + std::to_string(getpid())), ec);
  }
};

// Registered during static initialisation; gtest owns the environment from here on.
[[maybe_unused]] ::testing::Environment* const cleanup =
    ::testing::AddGlobalTestEnvironment(new SiteDirectoryCleanup);

}  // namespace

std::string Answer::Var(const std::string& name) const {
  auto it = vars.find(name);
  // `<unset>` is distinct from an empty value, so a test can tell a variable the theme never
  // printed from one printed empty.
  return it == vars.end() ? "<unset>" : it->second;
}

const fs::path& SiteTest::Root() {
  // Runs once, on first use; any directory left by an earlier process with the same pid is wiped
  // first.
  static const fs::path root = [] {
    fs::path dir = fs::temp_directory_path() / ("vantry-site-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
  }();
  return root;
}

void SiteTest::WriteFile(const fs::path& relative, const std::string& text) {
  fs::path path = Root() / relative;
  fs::create_directories(path.parent_path());
  // Binary mode with trunc writes the text byte for byte over any earlier content, and the
  // temporary stream is closed at the end of the statement.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

void SiteTest::InstallTheme(const fs::path& from, const std::string& name) {
  fs::path to = Root() / "template" / "web" / name;
  // Removing the target first keeps files that are gone from the source from lingering from an
  // earlier install.
  fs::remove_all(to);
  fs::create_directories(to);
  fs::copy(from, to, fs::copy_options::recursive);
}

void SiteTest::SetUpTestSuite() {
  // The static flag limits this to once per process, even though every fixture class calls it from
  // its own SetUpTestSuite.
  static bool prepared = false;
  if (prepared) return;
  prepared = true;
  InstallTheme(fs::path(VANTRY_SOURCE_DIR) / "tests/fixtures/theme", "test");
  InstallTheme(fs::path(VANTRY_SOURCE_DIR) / "template/web/default", "default");
  WriteFile("i18n/en.toml", "hello = \"Hi\"\nbye = \"Bye\"\n");
  WriteFile("i18n/zh-CN.toml", "hello = \"你好\"\n");
  // The default theme's translations, merged into the same languages.
  for (const char* language : {"en", "zh-CN"}) {
    fs::create_directories(Root() / "i18n" / language);
    fs::copy_file(fs::path(VANTRY_SOURCE_DIR) / "i18n" / (std::string(language) + ".toml"),
                  Root() / "i18n" / language / "theme.toml");
  }

  config::Store::Instance().SetSearchDirs({Root().string()});
  i18n::Catalog::Instance().SetSearchDirs({Root().string()});
  auto& engine = view::Engine::Instance();
  // The `${` and `}` delimiters match the `${.title}` syntax used in the theme files.
  engine.SetDelimiters("${", "}");
  engine.AddSearchPath(Root().string());
  // The engine is process-wide, so functions and the env global are added only once, together with
  // the search path.
  for (auto& [name, fn] : boot::TemplateFunctions()) engine.AddFunc(name, fn);
  engine.SetGlobal("env", Value("dev"));
}

void SiteTest::SetUp() {
  // Each test starts from a default SiteConfig, so a config change in one test does not carry into
  // the next, and Seed({}) opens a new empty database.
  config_ = SiteConfig{};
  WriteConfig(config_);
  cache::Cache::Instance().Clear();
  Seed({});
}

void SiteTest::WriteConfig(const SiteConfig& c) {
  config_ = c;
  std::ostringstream out;
  // pagePath, albumPath and publicPath are absolute paths inside Root(), while templatePath stays
  // relative.
  out << "[setting]\n"
      << "templatePath = \"template\"\n"
      << "pagePath = \"" << (Root() / "pages").string() << "\"\n"
      << "albumPath = \"" << (Root() / "public/album").string() << "\"\n"
      << "publicPath = \"" << (Root() / "public").string() << "\"\n"
      << "metaDataFormat = \"" << c.meta_data_format << "\"\n"
      << "debug = " << (c.debug ? "true" : "false") << "\n"
      << "[app]\n"
      << "title = \"" << c.title << "\"\n"
      << "description = \"" << c.description << "\"\n"
      << "theme = \"" << c.theme << "\"\n"
      << "defaultLanguage = \"" << c.default_language << "\"\n"
      << "indexPageSize = " << c.index_page_size << "\n"
      << "listPageSize = " << c.list_page_size << "\n";
  // Without a value the key is left out entirely rather than written as 0.
  if (c.pager_len) out << "pagerLen = " << *c.pager_len << "\n";
  // The SECRET-marked values and the database section exist so render tests can check they never
  // reach the Config variable.
  out << "[app.author]\n"
      << "name = \"Config Author\"\n"
      << "introduce = \"Config Intro\"\n"
      << "portrait = \"/config.png\"\n"
      << "useyuque = " << (c.use_yuque ? "true" : "false") << "\n"
      << "[yuque]\n"
      << "access_token = \"token-SECRET\"\n"
      << "books = [\"me/notes\"]\n"
      << "[api]\n"
      << "defaultVersion = \"v1\"\n"
      << "[api.admin]\n"
      << "password = \"password-SECRET\"\n"
      << "[api.appkey]\n"
      << "client = \"appkey-SECRET\"\n"
      << "[database]\n"
      << "type = \"sqlite\"\n"
      << "name = \"database-SECRET\"\n";
  WriteFile("config.toml", out.str());
  // Reload makes the new file visible to the next handler call.
  config::Store::Instance().Reload();
}

std::vector<models::Doc> SiteTest::Seed(std::vector<models::Doc> docs,
                                        std::vector<models::Book> books) {
  // A new file name per call gives each Seed an empty database without deleting the old one; e.g.
  // the third call opens store-3.sqlite.
  static std::atomic<int> counter{0};
  db::Settings settings;
  settings.engine = db::Engine::Sqlite;
  settings.path = (Root() / ("store-" + std::to_string(++counter) + ".sqlite")).string();
  db::Database::SetDefault(db::Database::Open(settings));
  // Books are saved before any document.
  for (auto& book : books) service::BookService().Save(book);
  int64_t position = 0;
  for (auto& doc : docs) {
    ++position;
    // A zero id becomes the 1-based position: ids {0, 7, 0} become 1, 7 and 3.
    if (doc.DocId == 0) doc.DocId = position;
    service::DocService().Save(doc);
  }
  return docs;
}

models::Doc SiteTest::MakeDoc(std::string slug, std::string title, int publicFlag,
                              std::string createdAt) {
  models::Doc doc;
  doc.Slug = std::move(slug);
  doc.Title = std::move(title);
  doc.Public = publicFlag;
  doc.BookName = "notes";
  doc.BodyHtml = "<p>" + doc.Title + "</p>";
  // CreatedAt is parsed as local time, and UpdatedAt starts equal to it.
  doc.CreatedAt = Time::ParseLocal(createdAt);
  doc.UpdatedAt = doc.CreatedAt;
  return doc;
}

Answer SiteTest::Run(const Handler& handler, const Call& call) {
  http::RequestInit init;
  init.method = call.method;
  init.target = call.target;
  init.tls = call.tls;
  init.body = call.body;
  // Headers are added only when set; Call defaults host to example.com, so a Host header is
  // normally present.
  if (!call.host.empty()) init.headers.emplace_back("Host", call.host);
  if (!call.content_type.empty()) init.headers.emplace_back("Content-Type", call.content_type);
  if (!call.cookie.empty()) init.headers.emplace_back("Cookie", call.cookie);
  http::Request request = http::Request::Make(std::move(init));
  // No router runs here, so route variables are set directly on the built request.
  for (const auto& [name, value] : call.route) request.SetRouteVar(name, value);

  http::Response response;
  Answer answer;
  try {
    handler(request, response);
  } catch (const http::ExitRequest&) {
    answer.ended = true;
  }
  answer.status = response.Status();
  answer.body = response.Body();
  answer.location = std::string(response.Header("Location"));
  answer.content_type = std::string(response.Header("Content-Type"));
  std::istringstream lines(answer.body);
  // Lines without `=` or starting with one are skipped, and emplace keeps the first line for a
  // name; e.g. `a=b=c` gives a the value `b=c`.
  for (std::string line; std::getline(lines, line);) {
    size_t eq = line.find('=');
    if (eq == std::string::npos || eq == 0) continue;
    answer.vars.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return answer;
}

}  // namespace vantry::testing
