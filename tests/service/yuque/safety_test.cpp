// The checks that keep outside input (Yuque answers, webhook bodies, image
// hosts) from choosing the requested path, the written file, or a non-image.
#include <gtest/gtest.h>

#include <string>

#include "service/yuqueservice.h"

namespace vantry::service {
namespace {

// A namespace is valid only as exactly two non-empty segments of ASCII letters, digits, ".", "_"
// and "-". "." and "..", query and fragment marks, "%", spaces and non-ASCII text all fail.
TEST(YuqueSafety, NamespacesAndSlugsStayOneSegmentEach) {
  const std::pair<const char*, bool> namespaces[] = {
      {"vantry-demo/tech-notes", true},
      {"a.b/c_d-9", true},
      {"", false},
      {"tech-notes", false},
      {"/tech-notes", false},
      {"owner/", false},
      {"a/b/c", false},
      {"../user", false},
      {"owner/..", false},
      {"./x", false},
      {"a/b?raw=0", false},
      {"a/b#x", false},
      {"a/b%2F..", false},
      {"a b/c", false},
      {"语雀/笔记", false},
  };
  for (const auto& [ns, ok] : namespaces) {
    SCOPED_TRACE(ns);
    EXPECT_EQ(IsSafeNamespace(ns), ok);
  }
  // The explicit length keeps the NUL inside the string, so the check sees it rather than stopping
  // there.
  EXPECT_FALSE(IsSafeNamespace(std::string("a/b\0c", 5)));
  EXPECT_FALSE(IsSafeSegment(std::string("ab\0", 3)));

  // A slug is one segment. "..." passes because only "." and ".." are path steps, while
  // separators, "?", "%" and backslashes fail.
  const std::pair<const char*, bool> slugs[] = {
      {"cpp20-coroutines", true},
      {"v1.2_final", true},
      {"...", true},
      {"", false},
      {".", false},
      {"..", false},
      {"a/b", false},
      {"a?raw=0", false},
      {"a\\b", false},
      {"a%20b", false},
  };
  for (const auto& [slug, ok] : slugs) {
    SCOPED_TRACE(slug);
    EXPECT_EQ(IsSafeSegment(slug), ok);
  }
}

// Each "/", "\\" and NUL becomes "_", and each ".." pair becomes "__". So "../../" becomes six
// underscores and "..." becomes "__.", while non-ASCII text stays. Whatever the input, the result
// has no "/" and no "..".
TEST(YuqueSafety, ImageNamesCannotLeaveTheImageDirectory) {
  const std::pair<std::string, std::string> cases[] = {
      {"intro-html-2", "intro-html-2"},
      {"authorPortrait", "authorPortrait"},
      {"../../etc/passwd-mk-1", "______etc_passwd-mk-1"},
      {"/abs", "_abs"},
      {"a\\b", "a_b"},
      {std::string("nul\0byte", 8), "nul_byte"},
      {"...", "__."},
      {"语雀-html-1", "语雀-html-1"},
  };
  for (const auto& [name, want] : cases) {
    SCOPED_TRACE(name);
    std::string safe = SafeImageName(name);
    EXPECT_EQ(safe, want);
    EXPECT_EQ(safe.find('/'), std::string::npos);
    EXPECT_EQ(safe.find(".."), std::string::npos);
  }
}

// Accepted are several binary image headers and SVG, either bare or after an XML declaration,
// comment and DOCTYPE. Rejected are an empty body, the first three bytes of the first case, a JSON
// error, an HTML page that merely contains an svg element, "<svgfoo", text starting "BM", and
// containers whose inner type is not an image.
TEST(YuqueSafety, OnlyImageBodiesCount) {
  using namespace std::string_literals;
  const std::pair<std::string, bool> cases[] = {
      {"\x89PNG\r\n\x1A\n\0\0\0\rIHDR"s, true},
      {"\xFF\xD8\xFF\xE0\0\x10JFIF"s, true},
      {"GIF89a\x01\0\x01\0"s, true},
      {"GIF87a"s, true},
      {"RIFF\x24\0\0\0WEBPVP8 "s, true},
      {"BM\x36\0\0\0\0\0\0\0\x36\0\0\0"s, true},
      {"\0\0\1\0\1\0\x10\x10"s, true},
      {"II*\0\x08\0\0\0"s, true},
      {"\0\0\0\x1C"
       "ftypavif\0\0\0\0"s,
       true},
      {R"(<svg xmlns="http://www.w3.org/2000/svg"/>)", true},
      {"\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by hand -->\n"
       "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x\">\n<svg width=\"1\"></svg>"s,
       true},
      {"", false},
      {"\x89PN"s, false},
      {R"({"status":404,"message":"Not Found"})", false},
      {"<html><body><svg class=\"icon\"></svg>Not found</body></html>", false},
      {"<!DOCTYPE html><html></html>", false},
      {"<svgfoo/>", false},
      {"BMW is not a bitmap", false},
      {"RIFF\x24\0\0\0WAVEfmt "s, false},
      {"\0\0\0\x1C"
       "ftypisom\0\0\0\0"s,
       false},  // an MP4 video
  };
  for (const auto& [body, image] : cases) {
    // Only the first 24 bytes are traced, to keep binary bodies short in failure output.
    SCOPED_TRACE(body.substr(0, 24));
    EXPECT_EQ(LooksLikeImage(body), image);
  }
}

}  // namespace
}  // namespace vantry::service
