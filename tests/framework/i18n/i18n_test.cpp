/*
 * Tests the i18n layer: Translate filling "{#key}" placeholders from a Table, Load building
 * per-language tables from TOML, YAML and JSON files, FindDirectory, and Catalog's reloading from
 * disk. The TranslationDir fixture gives each test its own i18n directory and collects log lines
 * through the Logger sink, which TearDown clears.
 */
#include "framework/i18n/i18n.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/log/log.h"

namespace vantry::i18n {
namespace {

namespace fs = std::filesystem;

struct TranslateCase {
  const char* text;
  const char* expected;
};

class TranslateWithTable : public testing::TestWithParam<TranslateCase> {};

// A placeholder is replaced only for a key in the table, keys are case-sensitive, malformed braces
// stay as they are, and a text equal to a whole key is replaced but one merely containing it is
// not.
TEST_P(TranslateWithTable, ReplacesKnownPlaceholdersOrTheWholeKey) {
  const Table table = {{"hello", "Hi"}, {"home_title", "Home"}, {"Read more", "Mehr"}};
  EXPECT_EQ(Translate(GetParam().text, &table), GetParam().expected);
}

// "{#{#hello}}" gives "{#Hi}": only the inner, well-formed placeholder matches.
INSTANTIATE_TEST_SUITE_P(
    Cases, TranslateWithTable,
    testing::Values(TranslateCase{"{#hello}, {#missing}", "Hi, {#missing}"},
                    TranslateCase{"Read more", "Mehr"}, TranslateCase{"hello", "Hi"},
                    TranslateCase{"say hello", "say hello"},
                    TranslateCase{"<h1>{#home_title}</h1>{#hello}{#hello}", "<h1>Home</h1>HiHi"},
                    TranslateCase{"{#} {#a b} {#hello {#", "{#} {#a b} {#hello {#"},
                    TranslateCase{"{#{#hello}}", "{#Hi}"}, TranslateCase{"{#Hello}", "{#Hello}"},
                    TranslateCase{"", ""}));

TEST(Translate, WithoutTableTextIsUnchanged) {
  EXPECT_EQ(Translate("{#hello}", nullptr), "{#hello}");
}

class TranslationDir : public testing::Test {
 protected:
  void SetUp() override {
    // The test's own name keeps tests apart; remove_all first clears what an earlier run left
    // behind.
    root_ =
        fs::path(testing::TempDir()) /
        ("i18n_test_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root_);
    fs::create_directories(root_ / "i18n");
    log::Logger::Instance().SetStdout(false);
    // The sink captures this, so TearDown must reset it before the fixture is destroyed.
    log::Logger::Instance().SetSink([this](std::string_view line) { log_.emplace_back(line); });
  }
  void TearDown() override {
    log::Logger::Instance().SetSink(nullptr);
    fs::remove_all(root_);
  }
  void Write(const std::string& relative, const std::string& content) {
    const fs::path path = root_ / "i18n" / relative;
    fs::create_directories(path.parent_path());
    // trunc makes a rewrite replace the whole file, which the reload tests depend on.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
  }
  std::string Dir() const { return (root_ / "i18n").string(); }

  fs::path root_;
  std::vector<std::string> log_;
};

// The language is the stem of a top-level file ("en.toml" gives en) or the first directory below
// i18n, with nested files merged into it; a file without extension is skipped and the number 3 is
// stored as "3".
TEST_F(TranslationDir, LanguagesComeFromFirstDirectoryOrFileName) {
  Write("en.toml", "hello = \"Hi\"\ncount = 3\n");
  Write("zh-CN/home.yaml", "hello: \"\xe4\xbd\xa0\xe5\xa5\xbd\"\n");
  Write("zh-CN/deep/more.json", "{\"bye\": \"\xe5\x86\x8d\xe8\xa7\x81\"}");
  Write("README", "hello = \"ignored: no extension\"\n");

  const Languages languages = Load(Dir());
  ASSERT_EQ(languages.size(), 2u);
  EXPECT_EQ(languages.at("en").at("hello"), "Hi");
  EXPECT_EQ(languages.at("en").at("count"), "3");
  EXPECT_EQ(languages.at("zh-CN").at("hello"), "\xe4\xbd\xa0\xe5\xa5\xbd");
  EXPECT_EQ(languages.at("zh-CN").at("bye"), "\xe5\x86\x8d\xe8\xa7\x81");
}

// The unparsable file is expected to leave an [ERRO] log line with its name, while the other
// language still loads.
TEST_F(TranslationDir, BrokenFileIsLoggedByNameAndSkipped) {
  Write("en.toml", "hello = \"Hi\"\n");
  Write("fr.json", "{ this is not a translation table");

  const Languages languages = Load(Dir());
  EXPECT_EQ(languages.at("en").at("hello"), "Hi");
  EXPECT_FALSE(languages.contains("fr"));
  bool logged = false;
  for (const std::string& line : log_) {
    logged |= line.find("[ERRO]") != std::string::npos && line.find("fr.json") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

TEST_F(TranslationDir, DirectoryIsFoundInSearchOrder) {
  const fs::path other = root_ / "other";
  fs::create_directories(other / "i18n");
  // FindDirectory returns the i18n folder of the first listed directory that has one, so root_
  // wins over other; when none has one it gives "".
  EXPECT_EQ(FindDirectory({(root_ / "none").string(), root_.string(), other.string()}), Dir());
  EXPECT_EQ(FindDirectory({(root_ / "none").string()}), "");
}

TEST_F(TranslationDir, CatalogSeesEditsAtOnce) {
  Write("en.toml", "hello = \"Hi\"\n");
  // The one-hour interval applies to TranslatePage alone, so it never limits the Translate calls
  // below.
  Catalog catalog(std::chrono::hours(1));
  catalog.SetSearchDirs({root_.string()});
  EXPECT_EQ(catalog.Translate("{#hello}", "en"), "Hi");
  EXPECT_EQ(catalog.TranslatePage("{#hello}", "en"), "Hi");

  Write("en.toml", "hello = \"Hello there\"\n");
  // Template calls check the directory every time; pages within their interval.
  EXPECT_EQ(catalog.Translate("{#hello}", "en"), "Hello there");

  Write("de.toml", "hello = \"Hallo\"\n");
  EXPECT_EQ(catalog.Translate("{#hello}", "de"), "Hallo");
  EXPECT_EQ(catalog.Translate("{#hello}", "xx"), "{#hello}");

  // Language directories made, edited and renamed after the first load.
  Write("fr/site.toml", "hello = \"Salut\"\n");
  EXPECT_EQ(catalog.Translate("{#hello}", "fr"), "Salut");
  Write("fr/site.toml", "hello = \"Bonjour\"\n");
  EXPECT_EQ(catalog.Translate("{#hello}", "fr"), "Bonjour");
  // After the rename "fr" is unknown and "it" carries the same file.
  fs::rename(root_ / "i18n" / "fr", root_ / "i18n" / "it");
  EXPECT_EQ(catalog.Translate("{#hello}", "fr"), "{#hello}");
  EXPECT_EQ(catalog.Translate("{#hello}", "it"), "Bonjour");
  fs::remove(root_ / "i18n" / "en.toml");
  EXPECT_EQ(catalog.Translate("{#hello}", "en"), "{#hello}");
}

TEST_F(TranslationDir, CatalogPagesRecheckAfterTheirInterval) {
  Write("en.toml", "hello = \"Hi\"\n");
  // A zero interval makes every TranslatePage call recheck, down to the directory being removed.
  Catalog catalog(std::chrono::milliseconds(0));
  catalog.SetSearchDirs({root_.string()});
  EXPECT_EQ(catalog.TranslatePage("{#hello}", "en"), "Hi");
  Write("en.toml", "hello = \"Hello there\"\n");
  EXPECT_EQ(catalog.TranslatePage("{#hello}", "en"), "Hello there");
  fs::remove_all(root_ / "i18n");
  EXPECT_EQ(catalog.TranslatePage("{#hello}", "en"), "{#hello}");
}

TEST_F(TranslationDir, CatalogPagesKeepLoadedTableWithinInterval) {
  Write("en.toml", "hello = \"Hi\"\n");
  Catalog catalog(std::chrono::hours(1));
  catalog.SetSearchDirs({root_.string()});
  EXPECT_EQ(catalog.TranslatePage("{#hello}", "en"), "Hi");
  Write("en.toml", "hello = \"Hello there\"\n");
  EXPECT_EQ(catalog.TranslatePage("{#hello}", "en"), "Hi");
}

}  // namespace
}  // namespace vantry::i18n
