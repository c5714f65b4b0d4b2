// The configuration store: finding the file, lookups with defaults, failures
// that are reported and never cached, and changes of the file on disk.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include "framework/config/config.h"
#include "framework/log/log.h"

namespace vantry::config {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// Each test gets its own directory under the temp directory, named from the process id and test
// name so concurrent runs do not share files. Log output is captured instead of printed. The
// process-wide `Store` is pointed at that directory.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("vantry-config-" + std::to_string(getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier aborted run may have left behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log::Logger::Instance().SetStdout(false);
    // The sink may be called from the store's own file-watching thread as well as the test thread,
    // hence the mutex around `log_`.
    log::Logger::Instance().SetSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      log_.emplace_back(line);
    });
    // `Store` is a singleton shared by every test. Its search list is set here and reset in
    // TearDown so no test sees another's directory.
    Store::Instance().SetSearchDirs({dir_.string()});
  }
  void TearDown() override {
    // An empty list returns the store to its default places. The sink captures `this`, so it is
    // cleared before the fixture goes away.
    Store::Instance().SetSearchDirs({});
    log::Logger::Instance().SetSink(nullptr);
    fs::remove_all(dir_);
  }

  static void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // Truncating in place keeps the same file. This is the "changed in place" case that
    // FollowsEditsAndRemovalOnDisk tells apart from a rename.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  }
  // Replaces the file in one step, as editors that save by renaming do.
  static void ReplaceFile(const fs::path& path, const std::string& text) {
    // The ".new" file sits beside the target, so the rename stays within one directory.
    WriteFile(path.string() + ".new", text);
    fs::rename(path.string() + ".new", path);
  }
  std::vector<std::string> Log() {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so callers read it without racing the sink.
    return log_;
  }
  // Polls until `done` holds; the store notices changes on disk within about
  // a second.
  static bool Eventually(const std::function<bool()>& done) {
    // Waits up to five seconds, polling every 50 ms. It checks once more after the deadline, so a
    // change landing at the last moment still counts.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < until) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
  }

  fs::path dir_;

 private:
  std::mutex mutex_;
  std::vector<std::string> log_;
};

// Mixes a real integer, text booleans, an integer written as text, and a nested table, to exercise
// each conversion.
constexpr char kConfig[] = R"(
[setting]
httpPort = 8080
debug = "off"
dayUpdate = "yes"

[app]
title = "Vantry"
pagerLen = 7
listPageSize = "12"

[yuque]
books = "user/only"

[api.appkey]
abc123 = "secret-1"
)";

TEST_F(StoreTest, LookupsAndConversions) {
  WriteFile(dir_ / "config.toml", kConfig);
  Store& store = Store::Instance();
  // `Available` loads the file on first use. `FilePath` reports the place where it was found.
  ASSERT_TRUE(store.Available());
  EXPECT_EQ(store.FilePath(), (dir_ / "config.toml").string());

  struct Case {
    std::string what;
    std::function<std::string()> lookup;
    std::string want;
  };
  // Turns each typed lookup into text, so cases returning int, bool or string share one table. `if
  // constexpr` picks the conversion from the deduced type.
  auto text = [](auto v) {
    if constexpr (std::is_same_v<decltype(v), bool>)
      return std::string(v ? "true" : "false");
    else if constexpr (std::is_same_v<decltype(v), std::string>)
      return v;
    else
      return std::to_string(v);
  };
  // Text converts to a number ("12"), "off" and "yes" to booleans, and an integer to its digits. A
  // missing key gives the given default, else zero or empty. Keys are case-sensitive: "app.Title"
  // misses although "app.title" exists. A table read as text is compact JSON.
  const std::vector<Case> cases = {
      {"integer", [&] { return text(Int("setting.httpPort")); }, "8080"},
      {"integer as text", [&] { return text(Int("app.listPageSize")); }, "12"},
      {"\"off\" is false", [&] { return text(Bool("setting.debug", true)); }, "false"},
      {"\"yes\" is true", [&] { return text(Bool("setting.dayUpdate")); }, "true"},
      {"number as text", [&] { return String("setting.httpPort"); }, "8080"},
      {"given value wins over default", [&] { return text(Int("app.pagerLen", 5)); }, "7"},
      {"missing integer takes default", [&] { return text(Int("app.indexPageSize", 5)); }, "5"},
      {"missing integer is zero", [&] { return text(Int("app.indexPageSize")); }, "0"},
      {"missing boolean takes default", [&] { return text(Bool("app.author.useyuque", true)); },
       "true"},
      {"missing text takes default", [&] { return String("app.theme", "default"); }, "default"},
      {"missing text is empty", [&] { return String("app.theme"); }, ""},
      {"upper-case key misses", [&] { return String("app.Title"); }, ""},
      {"application key", [&] { return String("api.appkey.abc123"); }, "secret-1"},
      {"unknown application key", [&] { return String("api.appkey.nobody"); }, ""},
      {"table as text is JSON", [&] { return String("api.appkey"); }, R"({"abc123":"secret-1"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.lookup(), c.want) << c.what;

  // A single string reads as a one-element list, and a missing key as an empty one.
  EXPECT_EQ(Strings("yuque.books"), std::vector<std::string>{"user/only"});
  EXPECT_EQ(Strings("yuque.missing"), std::vector<std::string>{});
  // `Tree` hands back the whole parsed document as one `Value`.
  const Value tree = store.Tree();
  ASSERT_TRUE(tree.IsMap());
  EXPECT_NE(tree.Find("setting"), nullptr);
  // Successful lookups log nothing.
  EXPECT_TRUE(Log().empty());
}

TEST_F(StoreTest, IniFileAnswersHttpPort) {
  WriteFile(dir_ / "config.toml", "[setting]\nhttpPort = 8080\n");
  EXPECT_EQ(Int("setting.httpPort"), 8080);
}

TEST_F(StoreTest, MissingFileGivesZeroValuesAndIsReportedEachTime) {
  // With no file, defaults are ignored. `Int("app.pagerLen", 5)` gives 0 here, whereas a missing
  // key in a loaded file gives 5.
  EXPECT_FALSE(Store::Instance().Available());
  EXPECT_EQ(Int("app.pagerLen", 5), 0);
  EXPECT_FALSE(Bool("app.author.useyuque", true));
  EXPECT_EQ(String("app.theme", "default"), "");
  EXPECT_TRUE(Strings("yuque.books").empty());
  EXPECT_TRUE(Store::Instance().Tree().IsMap());

  const auto log = Log();
  // Six calls above (Available, Int, Bool, String, Strings, Tree) give six error lines, because
  // every lookup retries the search.
  ASSERT_EQ(log.size(), 6u);  // one report per lookup: failures are not cached
  EXPECT_THAT(log[0], HasSubstr("[ERRO]"));
  // The report names the file and each place tried: the directory itself and its `config`
  // subdirectory.
  EXPECT_THAT(log[0], HasSubstr("\"config.toml\""));
  EXPECT_THAT(log[0], HasSubstr((dir_ / "config.toml").string()));
  EXPECT_THAT(log[0], HasSubstr((dir_ / "config" / "config.toml").string()));

  // The file appearing later is found at the very next lookup.
  WriteFile(dir_ / "config" / "config.toml", kConfig);
  // No Reload is needed, because the failed search was not remembered.
  EXPECT_EQ(Int("app.pagerLen", 5), 7);
}

TEST_F(StoreTest, BrokenFileIsCriticalAndNotCached) {
  WriteFile(dir_ / "config.toml", "[app]\ntitle = \"unterminated\n");
  // A file that exists but fails to parse logs at critical level once per lookup. The line carries
  // the path and the parser's line number.
  EXPECT_EQ(Int("app.pagerLen", 5), 0);
  EXPECT_EQ(String("app.title", "x"), "");
  auto log = Log();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_THAT(log[0], HasSubstr("[CRIT]"));
  EXPECT_THAT(log[0], HasSubstr((dir_ / "config.toml").string()));
  EXPECT_THAT(log[0], HasSubstr("line 2"));

  // The corrected file is seen at once, without Eventually, because the parse failure was never
  // cached.
  ReplaceFile(dir_ / "config.toml", "[app]\ntitle = \"fixed\"\n");
  EXPECT_EQ(String("app.title"), "fixed");
}

TEST_F(StoreTest, SearchOrder) {
  // Order of search: each directory is tried in list order, and within one directory `config.toml`
  // comes before `config/config.toml`. So first/config/config.toml beats second/config.toml.
  const fs::path first = dir_ / "first", second = dir_ / "second";
  WriteFile(second / "config.toml", "[app]\ntitle = \"second\"\n");
  WriteFile(first / "config" / "config.toml", "[app]\ntitle = \"first/config\"\n");
  Store::Instance().SetSearchDirs({first.string(), second.string()});
  EXPECT_EQ(String("app.title"), "first/config");

  // A successful load is kept, so the new higher-priority file is only seen after Reload.
  WriteFile(first / "config.toml", "[app]\ntitle = \"first\"\n");
  Store::Instance().Reload();
  EXPECT_EQ(String("app.title"), "first");

  // Without explicit directories, VANTRY_CONFIG_DIR replaces the default places.
  setenv("VANTRY_CONFIG_DIR", second.c_str(), 1);
  Store::Instance().SetSearchDirs({});
  EXPECT_EQ(String("app.title"), "second");
  unsetenv("VANTRY_CONFIG_DIR");
}

// Covers three kinds of change on disk: a rewrite in place, a rename over the file, and removal.
// Each is awaited with Eventually, since the store notices changes on its own schedule.
TEST_F(StoreTest, FollowsEditsAndRemovalOnDisk) {
  const fs::path file = dir_ / "config.toml";
  WriteFile(file, "[app]\ntitle = \"one\"\npagerLen = 7\n");
  EXPECT_EQ(String("app.title"), "one");

  WriteFile(file, "[app]\ntitle = \"changed in place\"\npagerLen = 7\n");
  EXPECT_TRUE(Eventually([] { return String("app.title") == "changed in place"; }));

  ReplaceFile(file, "[app]\ntitle = \"renamed over\"\n");
  EXPECT_TRUE(Eventually([] { return String("app.title") == "renamed over"; }));

  fs::remove(file);
  // After removal, lookups act as if no file exists. The default 5 is not used, and a "not found"
  // line is logged.
  EXPECT_TRUE(Eventually([] { return Int("app.pagerLen", 5) == 0; }));
  EXPECT_THAT(Log().back(), HasSubstr("not found"));
}

// Every version written has a == b. A reader that found them different or missing would have seen
// a partly built or missing tree. The counters are atomics checked after the threads are joined.
TEST_F(StoreTest, ConcurrentLookupsSeeWholeTrees) {
  const fs::path file = dir_ / "config.toml";
  auto version = [](int i) {
    const std::string token = "v" + std::to_string(i);
    return "[app]\na = \"" + token + "\"\nb = \"" + token + "\"\n";
  };
  ReplaceFile(file, version(0));
  std::atomic<bool> stop{false};
  std::atomic<int> mixtures{0}, reads{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 4; ++t) {
    readers.emplace_back([&] {
      while (!stop) {
        const Value tree = Store::Instance().Tree();
        const Value* a = Lookup(tree, "app.a");
        const Value* b = Lookup(tree, "app.b");
        // Both being null also counts, so a reader that catches an empty tree mid-reload fails the
        // test too.
        if (a == nullptr || b == nullptr || !(*a == *b)) ++mixtures;
        ++reads;
      }
    });
  }
  for (int i = 1; i <= 100; ++i) {
    ReplaceFile(file, version(i));
    // Forces a swap after each write, so a hundred replacements race the four readers.
    Store::Instance().Reload();
  }
  stop = true;
  for (auto& r : readers) r.join();
  EXPECT_EQ(mixtures, 0);
  EXPECT_GT(reads, 0);
  // The last reload's tree is the one left in place.
  EXPECT_EQ(String("app.a"), "v100");
}

}  // namespace
}  // namespace vantry::config
