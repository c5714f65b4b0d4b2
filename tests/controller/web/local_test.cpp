// Local Markdown pages and the photo album.
#include <gtest/gtest.h>

#include <filesystem>

#include "controller/album.h"
#include "controller/page.h"
#include "site_fixture.h"

namespace vantry::testing {
namespace {

namespace fs = std::filesystem;

// Drives the Page and Album controllers through SiteTest::Run, using page and album files that
// each suite writes once into the shared temporary site. PageDetail and AlbumIndex wrap a freshly
// built controller in a Handler, and each test reads the `name=value` lines the test theme prints
// into Answer::vars. The page tests change only the metadata format between cases, so every case
// writes a new configuration before its request. ReadLocalPage is also called directly, with the
// page directory passed in, to check which names resolve to a readable file.
Handler PageDetail() {
  return [](http::Request& q, http::Response& r) { controller::Page().Detail(q, r); };
}
// Builds a new Album for every request rather than sharing one across cases.
Handler AlbumIndex() {
  return [](http::Request& q, http::Response& r) { controller::Album().Index(q, r); };
}

class LocalPageTest : public SiteTest {
 protected:
  // Runs after the shared site setup, and the files stay in Root() for the rest of the process, so
  // tests in other suites see them too.
  static void SetUpTestSuite() {
    SiteTest::SetUpTestSuite();
    // The description in this front matter must not reach the page, while the `<!--more-->` marker
    // must stay in the rendered body.
    WriteFile("pages/about.md",
              "---\ntitle: About\ndescription: Not used\n---\n"
              "## Hello *World*\n\nFirst part.\n<!--more-->\nSecond part.\n");
    // TOML front matter is fenced by `+++` and uses a capitalised `Title` key.
    WriteFile("pages/tea.md", "+++\nTitle = \"Tea\"\n+++\n# Green\n\nLeaves.\n");
    WriteFile("pages/plain.md", "# Plain\n\nNo header here.\n");
    WriteFile("pages/empty.md", "");
    WriteFile("pages/sub/inner.md", "---\ntitle: Inner\n---\nInner body\n");
    // Two copies of a secret page outside pages/: this one is the symlink's target, and the next
    // sits where `../secret` would point from pages/.
    WriteFile("outside/secret.md", "---\ntitle: Secret\n---\nsecret body\n");
    WriteFile("secret.md", "---\ntitle: Secret\n---\nsecret body\n");
    // If the link cannot be made, the error code keeps setup going, and pages/link.md simply does
    // not exist.
    std::error_code ec;
    fs::create_symlink(Root() / "outside/secret.md", Root() / "pages/link.md", ec);
    // A directory whose name looks like a page, so the test can check that a directory is never
    // read as a page.
    fs::create_directories(Root() / "pages/dir.md");
  }
};

TEST_F(LocalPageTest, FrontMatterGivesTheTitleAndTheBodyIsRendered) {
  struct Case {
    // model_title is what the page's own front matter yields; title is what the layout shows after
    // it falls back to the site title.
    std::string format, name, model_title, title, body_part;
  } cases[] = {
      {"yaml", "about", "About", "About", "<h2 id='Hello World'>Hello World</h2>"},
      {"toml", "tea", "Tea", "Tea", "<h1 id='Green'>Green</h1>"},
      {"yaml", "plain", "", "Site Title", "<h1 id='Plain'>Plain</h1>"},
      {"", "about", "", "Site Title", "<h2 id='Hello World'>Hello World</h2>"},
      {"yaml", "empty", "", "Site Title", ""},
  };
  // With format "" the YAML title of about.md is not read, so modelTitle is empty and title falls
  // back to "Site Title". For empty.md, body_part is "", which find matches at position 0.
  for (const auto& c : cases) {
    SiteConfig config;
    config.meta_data_format = c.format;
    // WriteConfig reloads the store, so the format takes effect on the very next request.
    WriteConfig(config);
    Answer a = Run(PageDetail(), Call("/page/" + c.name).Route("name", c.name));
    SCOPED_TRACE(c.format + " " + c.name);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.Var("code"), c.name);
    EXPECT_EQ(a.Var("modelTitle"), c.model_title);
    EXPECT_EQ(a.Var("title"), c.title);
    // A page's description never replaces the site's: modelDescription stays empty even for
    // about.md, which declares one.
    EXPECT_EQ(a.Var("description"), "Site Description");
    EXPECT_EQ(a.Var("modelDescription"), "");
    EXPECT_NE(a.body.find(c.body_part), std::string::npos) << a.body;
  }
  // The summary marker stays in the body; the front matter does not.
  Answer about = Run(PageDetail(), Call("/page/about").Route("name", "about"));
  // The config the loop wrote last is yaml, so the front matter of about.md is parsed for this
  // request as well.
  EXPECT_NE(about.body.find("<!--more-->"), std::string::npos);
  EXPECT_EQ(about.body.find("Not used"), std::string::npos);
}

TEST_F(LocalPageTest, MissingAndUnsafeNamesShowAnEmptyPage) {
  struct Case {
    std::string target, route_name, code;
  } cases[] = {
      {"/page/missing", "missing", "missing"},
      {"/page/about?name=../secret", "about", "../secret"},
      {"/page/about?name=..%2Fsecret", "about", "../secret"},
      {"/page/about?name=sub/inner", "about", "sub/inner"},
      {"/page/about?name=sub%5Cinner", "about", "sub\\inner"},
      {"/page/about?name=..", "about", ".."},
      {"/page/about?name=%2E%2E", "about", ".."},
      {"/page/link", "link", "link"},  // a symbolic link out of the directory
      {"/page/dir", "dir", "dir"},     // a directory, not a file
      {"/page/about?name=", "about", ""},
  };
  // For each case, code echoes the name the handler settled on, e.g. `..%2Fsecret` arrives decoded
  // as `../secret`, and the page still falls back to the site title.
  for (const auto& c : cases) {
    Answer a = Run(PageDetail(), Call(c.target).Route("name", c.route_name));
    SCOPED_TRACE(c.target);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.Var("code"), c.code);
    EXPECT_EQ(a.Var("modelTitle"), "");
    EXPECT_EQ(a.Var("title"), "Site Title");
    // Neither the page outside pages/ nor the one in its subdirectory may leak into the body.
    EXPECT_EQ(a.body.find("secret body"), std::string::npos);
    EXPECT_EQ(a.body.find("Inner body"), std::string::npos);
  }
}

// Unlike the handler, ReadLocalPage takes the page directory as an argument. An empty root stands
// for no configured directory, and the 6-byte name with an embedded NUL must not be found.
TEST_F(LocalPageTest, ReadLocalPageGuardsTheDirectory) {
  const std::string root = (Root() / "pages").string();
  struct Case {
    std::string root, name;
    bool found;
  } cases[] = {
      {root, "about", true},      {root, "empty", true},
      {root, "missing", false},   {root, "../secret", false},
      {root, "sub/inner", false}, {root, std::string("ab\0out", 6), false},
      {root, "link", false},      {"", "secret", false},  // no page directory configured
  };
  for (const auto& c : cases) {
    // has_value tells a present empty file (empty.md) apart from a missing one.
    EXPECT_EQ(controller::ReadLocalPage(c.root, c.name).has_value(), c.found) << c.name;
  }
}

class AlbumTest : public SiteTest {
 protected:
  static void SetUpTestSuite() {
    SiteTest::SetUpTestSuite();
    // The names mix extension cases, files that are not images, a hidden file and nested
    // directories.
    for (const char* name : {"b.png", "A.JPG", "notes.txt", "notes-png.txt", "photo.webp", "z.gif",
                             ".hidden.jpg", "2020/a.jpg", "2020/trip/t.jpeg", "Trips/x.png"}) {
      WriteFile(fs::path("public/album") / name, "image");
    }
    // An image one level above the album, which no album listing may include.
    WriteFile("public/outside.jpg", "image");
  }
};

// dirs and files are joined with `|` and end with `|`. dirs begins with a Root entry, and nested
// entries carry their path from the album root. Byte order puts .hidden.jpg before A.JPG before
// b.png, since '.' < 'A' < 'b'.
TEST_F(AlbumTest, ListsOneDirectoryInByteOrder) {
  const std::string root_dirs = "Root|2020|Trips|";
  const std::string root_files = ".hidden.jpg|A.JPG|b.png|notes-png.txt|z.gif|";
  struct Case {
    std::string target, path, dirs, files;
  } cases[] = {
      {"/album", "", root_dirs, root_files},
      {"/album/ROOT", "ROOT", root_dirs, root_files},
      {"/album/root", "root", root_dirs, root_files},
      {"/album/2020", "2020", "Root|2020/trip|", "2020/a.jpg|"},
      {"/album/2020/trip", "2020/trip", "Root|", "2020/trip/t.jpeg|"},
      {"/album/nothing", "nothing", "Root|", ""},
      {"/album/x?path=..", "x", "Root|", ""},
      {"/album/x?path=2020/../..", "x", "Root|", ""},
  };
  // ROOT and root both list the top directory. Whether path comes from the route ("x") or the
  // query (".."), neither names a directory inside the album, so only Root comes back.
  for (const auto& c : cases) {
    Answer a = Run(AlbumIndex(), Call(c.target).Route("path", c.path));
    SCOPED_TRACE(c.target);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.Var("code"), "album");
    EXPECT_EQ(a.Var("dirs"), c.dirs);
    EXPECT_EQ(a.Var("files"), c.files);
    EXPECT_EQ(a.Var("title"), "Site Title");
  }
}

}  // namespace
}  // namespace vantry::testing
