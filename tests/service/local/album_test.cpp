/*
 * Checks how LocalService::SearchAlbum lists the directory configured as albumPath, and which
 * names utility::IsImage accepts. The SearchAlbum fixture builds a tree under the per-test
 * temporary root, including a symlink that points outside the album. It then writes the config,
 * and each listing goes through a fresh LocalService. A listing is expected to start with a "Root"
 * entry and to give paths relative to the album root. A path that leaves the album or does not
 * exist yields only that entry and exactly one logged error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "local_fixture.h"
#include "service/localservice.h"
#include "utility/utility.h"

namespace vantry::service {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

class SearchAlbum : public testing_support::LocalFixture {
 protected:
  void SetUp() override {
    LocalFixture::SetUp();
    album_ = root_ / "album";
    // The album root is itself a directory named "album", so album/album checks that a
    // subdirectory with the same name keeps its own path.
    for (const char* dir : {"2020/trip", "Zdir", "album"}) fs::create_directories(album_ / dir);
    // The names mix upper and lower case, a leading dot, image words inside non-image names and a
    // .webp file, so the byte-order and IsImage rules all show in one listing.
    for (const char* file : {"2020/a.jpg", "2020/notes.txt", "B.png", "a.GIF", "notes-png.txt",
                             "photo.webp", ".hidden.jpg", "album/x.jpg"}) {
      std::ofstream(album_ / file) << "x";
    }
    fs::create_directories(root_ / "outside");
    std::ofstream(root_ / "outside" / "secret.jpg") << "x";
    // link-out resolves outside the album, so it is listed in the root but listing it must be
    // refused.
    fs::create_directory_symlink(root_ / "outside", album_ / "link-out");
    Configure("albumPath = \"" + album_.string() + "\"\n");
  }

  AlbumListing List(const std::string& path) { return LocalService().SearchAlbum(path); }

  fs::path album_;
};

TEST_F(SearchAlbum, RootListsDirectoriesThenImagesInByteOrder) {
  for (const char* path : {"", "root", "ROOT", "Root"}) {
    const AlbumListing got = List(path);
    // Byte order puts '.' before uppercase before lowercase: ".hidden.jpg", then "B.png", then
    // "a.GIF"; photo.webp is left out while notes-png.txt is kept for containing "png".
    EXPECT_EQ(got.dirs, (Strings{"Root", "2020", "Zdir", "album", "link-out"})) << path;
    EXPECT_EQ(got.files, (Strings{".hidden.jpg", "B.png", "a.GIF", "notes-png.txt"})) << path;
  }
  EXPECT_TRUE(errors_.empty());
}

TEST_F(SearchAlbum, SubdirectoryEntriesAreRelativeToTheRoot) {
  AlbumListing got = List("2020");
  EXPECT_EQ(got.dirs, (Strings{"Root", "2020/trip"}));
  EXPECT_EQ(got.files, (Strings{"2020/a.jpg"}));
  got = List("2020/");
  EXPECT_EQ(got.files, (Strings{"2020/a.jpg"}));
  // A directory named like the root keeps its name in the relative path.
  got = List("album");
  EXPECT_EQ(got.files, (Strings{"album/x.jpg"}));
}

TEST_F(SearchAlbum, PathsLeavingTheRootListNothingAndAreLogged) {
  const std::string nul_path("2020\0x", 6);
  for (const std::string& path :
       {std::string(".."), std::string("../outside"), std::string("2020/../.."),
        std::string("2020/.."), std::string("/etc"), std::string("link-out"), nul_path,
        std::string("missing")}) {
    errors_.clear();
    const AlbumListing got = List(path);
    // "2020/.." is also expected to be refused, although it names the root itself.
    EXPECT_EQ(got.dirs, (Strings{"Root"})) << path;
    EXPECT_TRUE(got.files.empty()) << path;
    EXPECT_EQ(errors_.size(), 1u) << path;
  }
}

TEST_F(SearchAlbum, RootWhoseNameSaysGifListsEveryFile) {
  const fs::path gifts = root_ / "gifts";
  fs::create_directories(gifts);
  std::ofstream(gifts / "notes.txt") << "x";
  Configure("albumPath = \"" + gifts.string() + "\"\n");
  // notes.txt counts as an image because IsImage checks the whole path, and "gifts" contains
  // "gif".
  EXPECT_EQ(List("").files, (Strings{"notes.txt"}));
}

TEST_F(SearchAlbum, NoAlbumRootConfiguredListsNothing) {
  Configure("");
  // Configure("") writes only the [setting] header, so no albumPath exists.
  const AlbumListing got = List("etc");
  EXPECT_EQ(got.dirs, (Strings{"Root"}));
  EXPECT_TRUE(got.files.empty());
  EXPECT_EQ(errors_.size(), 1u);
}

TEST(IsImage, LooksForImageWordsAnywhereIgnoringCase) {
  struct Case {
    const char* path;
    bool image;
  };
  for (const Case& c :
       {Case{"a.png", true}, Case{"A.JPG", true}, Case{"x.jpeg", true}, Case{"anim.Gif", true},
        Case{"notes-png.txt", true}, Case{"/srv/gifts/readme.md", true}, Case{"photo.webp", false},
        Case{"doc.pdf", false}, Case{"", false}}) {
    EXPECT_EQ(utility::IsImage(c.path), c.image) << c.path;
  }
}

}  // namespace
}  // namespace vantry::service
