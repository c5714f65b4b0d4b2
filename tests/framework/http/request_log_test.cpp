/*
 * Tests the request log: the access and error lines built from a RequestLogEntry, the local
 * timestamp with milliseconds, and DailyLogWriter, which writes timestamped lines into a file
 * named after the date.
 */
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "framework/http/request_log.h"
#include "test_support.h"

namespace vantry::http::detail {
namespace {

// A milliseconds value of 1.23456 shows the rounding to three decimals, giving 1.235 in the
// formatted line.
RequestLogEntry Sample() {
  RequestLogEntry e;
  e.status = 200;
  e.method = "GET";
  e.tls = false;
  e.host = "example.com:8080";
  e.uri = "/post/x?slug=y";
  e.protocol = "HTTP/1.1";
  e.milliseconds = 1.23456;
  e.client = "127.0.0.1:51234";
  e.referer = "http://example.com/";
  e.user_agent = "curl/7.88.1";
  return e;
}

TEST(RequestLog, AccessAndErrorLineFormats) {
  RequestLogEntry e = Sample();
  EXPECT_EQ(FormatAccessLine(e),
            "200 \"GET http example.com:8080 /post/x?slug=y HTTP/1.1\" 1.235, 127.0.0.1:51234, "
            "\"http://example.com/\", \"curl/7.88.1\"");
  e.status = 500;
  e.tls = true;
  e.referer.clear();
  // The error line puts a comma after the status, writes https when tls is set and an empty
  // referer as "". It appends the stack after "Stack:" with its trailing newline removed.
  EXPECT_EQ(FormatErrorLine(e, "exception: boom\n1.  frame\n"),
            "500, \"GET https example.com:8080 /post/x?slug=y HTTP/1.1\" 1.235, 127.0.0.1:51234, "
            "\"\", \"curl/7.88.1\"\nStack:\nexception: boom\n1.  frame");
}

TEST(RequestLog, TimeHasMillisecondsInLocalTime) {
  std::string text =
      FormatLogTime(std::chrono::system_clock::time_point(std::chrono::milliseconds(89)));
  EXPECT_TRUE(RE2::FullMatch(text, R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.089)")) << text;
}

TEST(RequestLog, DailyFileNamedAfterTheDateHoldsTimedLines) {
  vantry::http::testing::TempDir dir;
  {
    // Closing the writer at the end of the block flushes the lines before the directory is read.
    DailyLogWriter writer(dir.path(), "access-", nullptr);
    writer.Write(FormatAccessLine(Sample()));
    writer.Write("second");
  }  // flushed when closed
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  // The file name is the prefix followed by eight digits and .log.
  EXPECT_TRUE(RE2::FullMatch(files[0].filename().string(), R"(access-\d{8}\.log)"));
  std::ifstream in(files[0]);
  std::stringstream content;
  content << in.rdbuf();
  // Each written line gets a timestamp and a space in front and ends with a newline.
  EXPECT_TRUE(RE2::FullMatch(content.str(),
                             R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} 200 "GET http [^\n]*\n)"
                             R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} second\n)"))
      << content.str();
}

}  // namespace
}  // namespace vantry::http::detail
