// Template files: lookup in the search paths, parsing once and again after a
// change on disk, include, globals, registered and per-render functions, and
// one parsed template rendered by many threads at once.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "test_data.h"

namespace vantry::view::testing {
namespace {

namespace fs = std::filesystem;

class TemplateFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the trailing XXXXXX of the buffer in place, so the pattern must be a
    // writable string ending in exactly six X characters. After a successful call, the buffer
    // holds the path of the new directory.
    std::string pattern = (fs::temp_directory_path() / "vantry-view-XXXXXX").string();
    // A failed ASSERT in SetUp skips the test body, so no test writes files when the temporary
    // directory could not be made.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  // Removes the whole temporary tree, including every file the test wrote, so tests never see each
  // other's files.
  void TearDown() override { fs::remove_all(root_); }

  // Writes `text` to root/relative, creating directories.
  std::string Write(const std::string& relative, const std::string& text) {
    // Relative names are joined to root_, and the returned full path lets a test touch the same
    // file directly, as with last_write_time below.
    fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // trunc makes each call replace the entire file, so a rewrite leaves no tail of the older
    // text. The temporary stream closes at the end of this statement, so the text is on disk
    // before Write returns.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    return path.string();
  }

  // Creates root_/relative if it is absent and returns its path, ready to pass to AddSearchPath.
  std::string Dir(const std::string& relative) {
    fs::create_directories(root_ / relative);
    return (root_ / relative).string();
  }

  // Folds success and failure into one string, so a single EXPECT_EQ checks either the rendered
  // text or the error, with failures prefixed "ERROR: ".
  static std::string Output(const RenderResult& r) { return r.ok ? r.output : "ERROR: " + r.error; }

  fs::path root_;
};

TEST_F(TemplateFilesTest, LookupOrderAcrossSearchPaths) {
  Engine engine;
  engine.AddSearchPath(Dir("one"));
  engine.AddSearchPath(Dir("two"));
  // The files are written after the search paths are added, so lookup happens at render time
  // rather than when a path is registered.
  Write("one/template/page.html", "one/template");
  Write("two/page.html", "two");
  Write("two/only.html", "two only");
  Write("one/template/nested/x.html", "nested");

  struct Case {
    const char* name;
    const char* want;
  } cases[] = {
      {"page.html", "one/template"},  // D/template/name of an earlier D wins over a later D
      {"only.html", "two only"},
      {"nested//x.html", "nested"},  // doubled slashes count as one
  };
  for (const auto& c : cases)
    EXPECT_EQ(Output(engine.RenderFile(c.name, Value())), c.want) << c.name;

  // page.html was already rendered from one/template/page.html, yet the next render picks the new
  // one/page.html. An earlier lookup therefore does not pin the result.
  Write("one/page.html", "one");  // D/name comes before D/template/name
  EXPECT_EQ(Output(engine.RenderFile("page.html", Value())), "one");
  // Resolve returns the full path that RenderFile would read for the same name.
  EXPECT_EQ(engine.Resolve("page.html"), (root_ / "one/page.html").string());

  // An absolute name is used as it is.
  EXPECT_EQ(Output(engine.RenderFile((root_ / "two/only.html").string(), Value())), "two only");
}

TEST_F(TemplateFilesTest, MissingFileIsReportedWithTheDirectoriesSearched) {
  Engine engine;
  std::string dir = Dir("themes");
  engine.AddSearchPath(dir);
  RenderResult r = engine.RenderFile("layout/main.html", Value());
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.not_found);
  // A failed render yields no partial output.
  EXPECT_TRUE(r.output.empty());
  // The message quotes the requested name and lists each searched directory, so a maintainer can
  // see where the engine looked.
  EXPECT_NE(r.error.find("\"layout/main.html\""), std::string::npos) << r.error;
  EXPECT_NE(r.error.find(dir), std::string::npos) << r.error;
  // When no directory holds the name, Resolve returns an empty string instead of failing.
  EXPECT_EQ(engine.Resolve("layout/main.html"), "");
}

TEST_F(TemplateFilesTest, FileIsParsedAgainAfterItChanges) {
  Engine engine;
  engine.AddSearchPath(root_.string());
  // "v1 ${.title}", "second ${.n}" and "third! ${.n}" are all 12 bytes long, so a change in size
  // never signals these edits.
  std::string path = Write("page.html", "v1 ${.title}");
  EXPECT_EQ(Output(engine.RenderFile("page.html", Data())), "v1 Hello");

  Write("page.html", "second ${.n}");
  EXPECT_EQ(Output(engine.RenderFile("page.html", Data())), "second 3");

  // Same size, only the modification time moves on.
  Write("page.html", "third! ${.n}");
  // Moving the modification time 5 seconds forward makes it differ from the previous write even on
  // file systems with coarse timestamps. The new text must then be picked up from the time change
  // alone.
  fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
  EXPECT_EQ(Output(engine.RenderFile("page.html", Data())), "third! 3");

  // A broken edit fails the render; fixing it recovers.
  Write("page.html", "line one\n${if}");
  // The line number is 2 because ${if} follows one newline; the parse error names the file as it
  // was requested.
  EXPECT_EQ(Output(engine.RenderFile("page.html", Data())),
            "ERROR: template: page.html:2: missing value for if");
  // A failed parse does not stay cached: the next valid text renders normally.
  Write("page.html", "fixed");
  EXPECT_EQ(Output(engine.RenderFile("page.html", Data())), "fixed");
}

TEST_F(TemplateFilesTest, LayoutIncludesThePage) {
  Engine engine;
  engine.AddSearchPath(root_.string());
  // The page to include is chosen by .mainTpl at render time and receives the whole data as dot.
  // The footer is included with no data, so its .title is empty and it prints "no data".
  Write("theme/layout/main.html",
        "<title>${.title}</title>${include .mainTpl .}${include \"theme/footer.html\"}");
  // meta.html gets .post as its dot, so its .Views reads the post's field and renders views=7.
  Write("theme/post.html", "<h1>${.post.Title}</h1>${include \"theme/meta.html\" .post}");
  Write("theme/meta.html", "views=${.Views}");
  Write("theme/footer.html", "|${if .title}x${else}no data${end}");

  Map data = Data().AsMap();
  // Putting mainTpl into the data map selects which page the layout includes. The loop below
  // reuses this map with other pages.
  data["mainTpl"] = Value("theme/post.html");
  EXPECT_EQ(Output(engine.RenderFile("theme/layout/main.html", Value(data))),
            "<title>Hello</title><h1>Tea time</h1>views=7|no data");

  struct Case {
    const char* page;
    bool not_found;
    std::string want;
  } cases[] = {
      {"theme/nope.html", true,
       "error calling include: template file \"theme/nope.html\" not found in the search paths [" +
           root_.string() + "]"},
      {"theme/broken.html", false, "template: theme/broken.html:1: unexpected EOF"},
      {"theme/failing.html", false,
       "template: theme/failing.html:1:2: executing \"theme/failing.html\" at <.post.Nope>"},
      {"theme/self.html", false, "exceeded maximum template depth (1000)"},
  };
  // Each broken page is reached only through the layout's include. The cases therefore check how
  // errors from nested files reach the outer render.
  Write("theme/broken.html", "${if .x}");
  Write("theme/failing.html", "${.post.Nope}");
  // self.html includes itself without end; the expected error shows the engine stops at a depth of
  // 1000.
  Write("theme/self.html", "${include \"theme/self.html\" .}");
  for (const auto& c : cases) {
    data["mainTpl"] = Value(c.page);
    RenderResult r = engine.RenderFile("theme/layout/main.html", Value(data));
    EXPECT_FALSE(r.ok) << c.page;
    // not_found is set only for the missing include, not for parse or execution errors inside a
    // file that was found.
    EXPECT_EQ(r.not_found, c.not_found) << c.page;
    // "<title>Hello</title>" comes before the failing include, yet the output is empty, so a
    // failed render returns no partial text.
    EXPECT_TRUE(r.output.empty());
    EXPECT_NE(r.error.find(c.want), std::string::npos) << c.page << ": " << r.error;
  }
}

TEST_F(TemplateFilesTest, GlobalsWinOverDataAndReachIncludes) {
  Engine engine;
  engine.AddSearchPath(root_.string());
  engine.SetGlobal("env", Value("dev"));
  Write("main.html", "${.env}/${.title}/${include \"inner.html\" .}/${include \"inner.html\" 5}");
  // inner.html prints its dot when that is an int, and .env otherwise. With 5 as dot it prints 5;
  // with the data map as dot it prints the global "dev" rather than the data's "prod".
  Write("inner.html", "${if eq (printf \"%T\" .) \"int\"}${.}${else}${.env}${end}");
  Value data(Map{{"env", Value("prod")}, {"title", Value("T")}});
  EXPECT_EQ(Output(engine.RenderFile("main.html", data)), "dev/T/dev/5");
  // With empty data, .title has no value, but the global .env still renders. Globals exist whether
  // or not the data has keys.
  EXPECT_EQ(Output(engine.RenderFile("main.html", Value())), "dev/<no value>/dev/5");
}

TEST_F(TemplateFilesTest, FunctionsPerRenderWinAndAreKnownToEachRender) {
  Engine engine;
  engine.AddSearchPath(root_.string());
  engine.AddFunc("themepath",
                 [](std::span<const Value> a) { return Value("global:" + a[0].AsString()); });
  // The expected "registered html" shows a registered function takes the place of the built-in
  // html escaper of the same name.
  engine.AddFunc("html", [](std::span<const Value>) { return Value("registered html"); });
  Write("page.html", "${themepath \"x\"} ${html \"<\"} ${link2detail \"s\"}");

  // per_render applies to one RenderFile call only. Its themepath wins over the registered one,
  // giving "page:x", and it supplies link2detail, which is registered nowhere else.
  FuncMap per_render;
  per_render["themepath"] = [](std::span<const Value> a) {
    return Value("page:" + a[0].AsString());
  };
  per_render["link2detail"] = [](std::span<const Value> a) {
    return Value("/post/" + a[0].AsString());
  };
  EXPECT_EQ(Output(engine.RenderFile("page.html", Value(), per_render)),
            "page:x registered html /post/s");

  // Without the per-render function the same parsed file fails like an unknown
  // function, and the cached parse stays good for the next render that has it.
  EXPECT_EQ(Output(engine.RenderFile("page.html", Value())),
            "ERROR: template: page.html:1: function \"link2detail\" not defined");
  EXPECT_EQ(Output(engine.RenderFile("page.html", Value(), per_render)),
            "page:x registered html /post/s");
}

TEST_F(TemplateFilesTest, OtherDelimiters) {
  Engine engine;
  engine.AddSearchPath(root_.string());
  Write("page.html", "{{.title}} ${.title}");
  EXPECT_EQ(Output(engine.RenderFile("page.html", Data())), "{{.title}} Hello");
  // The file is unchanged on disk, yet after SetDelimiters "{{.title}}" becomes an action and
  // "${.title}" plain text. A parse made under the old delimiters is not reused.
  engine.SetDelimiters("{{", "}}");
  EXPECT_EQ(Output(engine.RenderFile("page.html", Data())), "Hello ${.title}");
}

TEST_F(TemplateFilesTest, OneParsedTemplateServesManyThreads) {
  Engine engine;
  engine.AddSearchPath(root_.string());
  Write("list.html",
        "${range $i, $p := .posts}${if $i}, ${end}${$p.Title}#${$p.Views}${end}"
        "${include \"tail.html\" .}");
  // toupper turns "w2" into "W2", and len counts the posts handed in by the including file.
  Write("tail.html", " by ${.who | toupper} (${len .posts})");

  // 8 threads each render 300 times, giving 2400 concurrent renders of the same cached file.
  constexpr int kThreads = 8;
  constexpr int kRenders = 300;
  // Each thread writes only its own slot, so no lock is needed. join() makes the writes visible
  // before the checks below.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // The engine and failures are shared by reference, while t is copied so each thread keeps its
    // own index.
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRenders; ++i) {
        List posts;
        std::string want;
        // Each render gets (t + i) % 5 + 1 posts. For example, t=2 and i=4 give 6 % 5 = 1, so k
        // runs 0..1 and there are 2 posts.
        for (int k = 0; k <= (t + i) % 5; ++k) {
          Post p;
          p.Title = "p" + std::to_string(t) + "-" + std::to_string(k);
          p.Views = i;
          posts.push_back(RecordValue(p));
          // ", " comes before every post but the first, matching ${if $i} in the template, where
          // index 0 is false.
          want += (k ? ", " : "") + p.Title + "#" + std::to_string(i);
        }
        want += " by W" + std::to_string(t) + " (" + std::to_string(posts.size()) + ")";
        Value data(Map{{"posts", Value(posts)}, {"who", Value("w" + std::to_string(t))}});
        std::string got = Output(engine.RenderFile("list.html", data));
        if (got != want) {
          // Keeps the first mismatch and stops that thread; an empty slot means every render
          // matched.
          failures[t] = got + " != " + want;
          return;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
}

TEST_F(TemplateFilesTest, EditsWhileRenderingGiveOneVersionOrTheOther) {
  Engine engine;
  engine.AddSearchPath(root_.string());
  Write("page.html", "version 0 ${.n}");
  // Read by the renderers on each loop and set once by the main thread after the last edit.
  std::atomic<bool> done{false};
  std::vector<std::string> failures(4);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      while (!done) {
        std::string got = Output(engine.RenderFile("page.html", Data()));
        // A whole version renders as "version N 3"; a render that reads the file
        // while it is being rewritten may see a cut text, which renders as a
        // prefix of "version N " or fails as a whole.
        std::string version = got.size() > 8 ? "version " + got.substr(8, 1) + " " : "version ";
        // A whole render is exactly 11 characters: 8 for "version ", then the digit, a space and
        // "3".
        bool whole = got.size() == 11 && got.starts_with(version) && got.ends_with("3");
        bool cut = version.starts_with(got) || got.starts_with("ERROR: template: page.html:1");
        if (!whole && !cut) failures[t] = got;
      }
    });
  }
  // Nine rewrites 20 ms apart while four threads render in a tight loop.
  for (int v = 1; v <= 9; ++v) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Write("page.html", "version " + std::to_string(v) + " ${.n}");
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  done = true;
  for (auto& th : threads) th.join();
  for (const auto& f : failures) EXPECT_EQ(f, "");
  // Once the threads finish, a render must see the last write, so no earlier version stays cached.
  EXPECT_EQ(Output(engine.RenderFile("page.html", Data())), "version 9 3");
}

}  // namespace
}  // namespace vantry::view::testing
