// Answers for static files: validators, conditional requests, byte ranges,
// content types and large files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "framework/http/content_type.h"
#include "framework/http/server.h"
#include "test_support.h"

namespace vantry::http {
namespace {

using testing::TempDir;

// Each test gets a site directory with files chosen for one check each: a known 10-byte text,
// extensions in mixed case, an HTML body without extension, three raw bytes and a 3 MiB file (3 <<
// 20 bytes).
class StaticFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("site/digits.txt", "0123456789");
    dir_.Write("site/page.html", "<p>x</p>");
    dir_.Write("site/style.CSS", "a{}");
    dir_.Write("site/noext", "<!DOCTYPE html><html>");
    dir_.Write("site/blob", std::string("\x00\x01\x02", 3));
    dir_.Write("site/big.bin", std::string(3 << 20, 'b'));
    // A fixed modification time: 2021-03-04 15:06:07 UTC.
    utimbuf times{1614870367, 1614870367};
    // utime sets both access and modification time, so the Last-Modified value the tests compare
    // against is fixed.
    ASSERT_EQ(utime((dir_.path() + "/site/digits.txt").c_str(), &times), 0);
    server_.options().server_root = dir_.path() + "/site";
    // Handle is used without Run, after Prepare has reported no error.
    ASSERT_EQ(server_.Prepare(), "");
  }

  // Builds a Request in memory and passes it straight to Server::Handle, so no socket is involved.
  Response Get(const std::string& target, HeaderList headers = {},
               const std::string& method = "GET") {
    RequestInit init;
    init.method = method;
    init.target = target;
    init.headers = std::move(headers);
    Request request = Request::Make(std::move(init));
    Response response;
    server_.Handle(request, response);
    return response;
  }

  TempDir dir_;
  Server server_;
};

TEST_F(StaticFilesTest, ValidatorsAndConditionalRequests) {
  Response full = Get("/digits.txt");
  EXPECT_EQ(full.Status(), 200);
  EXPECT_EQ(full.Body(), "0123456789");
  EXPECT_EQ(full.Header("Last-Modified"), "Thu, 04 Mar 2021 15:06:07 GMT");
  EXPECT_EQ(full.Header("Accept-Ranges"), "bytes");
  const std::string etag(full.Header("ETag"));
  ASSERT_FALSE(etag.empty());

  struct Case {
    HeaderList headers;
    int status;
  };
  // A later date or the same second counts as not modified, one second earlier does not; the older
  // date form is accepted, a bad date is ignored, and an ETag listed among others, even with W/,
  // matches.
  const Case cases[] = {
      {{{"If-Modified-Since", "Thu, 04 Mar 2021 15:06:07 GMT"}}, 304},
      {{{"If-Modified-Since", "Fri, 05 Mar 2021 00:00:00 GMT"}}, 304},
      {{{"If-Modified-Since", "Thu, 04 Mar 2021 15:06:06 GMT"}}, 200},
      {{{"If-Modified-Since", "Thursday, 04-Mar-21 15:06:07 GMT"}}, 304},
      {{{"If-Modified-Since", "not a date"}}, 200},
      {{{"If-None-Match", etag}}, 304},
      {{{"If-None-Match", "\"other\", W/" + etag}}, 304},
      {{{"If-None-Match", "\"other\""}, {"If-Modified-Since", "Fri, 05 Mar 2021 00:00:00 GMT"}},
       200},
  };
  for (const auto& c : cases) {
    Response r = Get("/digits.txt", c.headers);
    EXPECT_EQ(r.Status(), c.status) << c.headers.front().second;
    if (c.status == 304) {
      EXPECT_EQ(r.Body(), "");
    }
  }
}

TEST_F(StaticFilesTest, ByteRanges) {
  struct Case {
    std::string range;
    int status;
    std::string body, content_range;
    HeaderList extra = {};
  };
  // Worked against the 10-byte file: "-2" means the last 2 bytes (8-9), "-20" and "5-100" clamp to
  // the file, and a start at 10 is past the end, giving 416; several ranges, an inverted range, an
  // unknown unit or a non-matching If-Range all fall back to the whole file with 200.
  const Case cases[] = {
      {"bytes=0-3", 206, "0123", "bytes 0-3/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-2", 206, "89", "bytes 8-9/10"},
      {"bytes=-20", 206, "0123456789", "bytes 0-9/10"},
      {"bytes=5-100", 206, "56789", "bytes 5-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=0-1,4-5", 200, "0123456789", ""},  // several ranges: the whole file
      {"bytes=5-2", 200, "0123456789", ""},
      {"items=0-1", 200, "0123456789", ""},
      {"bytes=0-1", 200, "0123456789", "", {{"If-Range", "\"stale\""}}},
      {"bytes=0-1", 206, "01", "bytes 0-1/10", {{"If-Range", "Thu, 04 Mar 2021 15:06:07 GMT"}}},
  };
  for (const auto& c : cases) {
    HeaderList headers{{"Range", c.range}};
    headers.insert(headers.end(), c.extra.begin(), c.extra.end());
    Response r = Get("/digits.txt", headers);
    EXPECT_EQ(r.Status(), c.status) << c.range;
    EXPECT_EQ(r.Body(), c.body) << c.range;
    EXPECT_EQ(r.Header("Content-Range"), c.content_range) << c.range;
  }
}

TEST_F(StaticFilesTest, ContentTypesMethodsAndLargeFiles) {
  EXPECT_EQ(Get("/page.html").Header("Content-Type"), "text/html; charset=utf-8");
  // The upper-case extension still maps to CSS, so extension matching ignores case.
  EXPECT_EQ(Get("/style.CSS").Header("Content-Type"), "text/css; charset=utf-8");
  EXPECT_EQ(Get("/digits.txt").Header("Content-Type"), "text/plain; charset=utf-8");
  // No extension: the type comes from the leading doctype, while the raw bytes of blob give
  // octet-stream.
  EXPECT_EQ(Get("/noext").Header("Content-Type"), "text/html; charset=utf-8");
  EXPECT_EQ(Get("/blob").Header("Content-Type"), "application/octet-stream");

  Response post = Get("/digits.txt", {}, "POST");
  EXPECT_EQ(post.Status(), 405);
  EXPECT_EQ(post.Header("Allow"), "GET, HEAD");

  // Large files are sent from the disk, ranges included.
  Response big = Get("/big.bin", {{"Range", "bytes=100-199"}});
  // For the 3 MiB file the body stays empty and the response points at the file instead; bytes
  // 100-199 are 100 bytes starting at offset 100.
  EXPECT_EQ(big.Status(), 206);
  EXPECT_EQ(big.Body(), "");
  EXPECT_EQ(big.FilePath(), dir_.path() + "/site/big.bin");
  EXPECT_EQ(big.FileOffset(), 100u);
  EXPECT_EQ(big.FileLength(), 100u);
}

// Leading whitespace is skipped and tags match in any case; an unknown tag like "<bx>", an
// unclosed "<html" and JSON count as plain text.
TEST(ContentType, SniffingOfHandlerOutput) {
  struct Case {
    std::string body, type;
  };
  const Case cases[] = {
      {"<!doctype HTML>\n<html>", "text/html; charset=utf-8"},
      {"\t\r\n <HTML lang=en>", "text/html; charset=utf-8"},
      {"<head>", "text/html; charset=utf-8"},
      {"<body>x", "text/html; charset=utf-8"},
      {"<!-- c -->", "text/html; charset=utf-8"},
      {"<br>", "text/html; charset=utf-8"},
      {"<bx>", "text/plain; charset=utf-8"},
      {"<html", "text/plain; charset=utf-8"},
      {"{\"code\":200}", "text/plain; charset=utf-8"},
      {"plain words", "text/plain; charset=utf-8"},
  };
  for (const auto& c : cases) EXPECT_EQ(detail::SniffContentType(c.body), c.type) << c.body;
}

}  // namespace
}  // namespace vantry::http
