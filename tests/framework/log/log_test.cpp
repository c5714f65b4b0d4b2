/*
 * Exercises the process-wide Logger through its singleton. The fixture switches off the console
 * copy and debug lines, clears the file path, and installs a sink that records every finished
 * line, so assertions see exactly what the logger emitted. The tests check the line shape per
 * level, the call stack on error levels, the debug and stdout switches, and daily files in a
 * directory that SetPath creates. They also check the report of an uncreatable directory, that
 * lines from concurrent writers stay whole, and that Fatal exits with status 1.
 */
#include "framework/log/log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <re2/re2.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vantry::log::Level;
using vantry::log::Logger;

// Collects the lines the logger finishes, and leaves the logger quiet and
// file-less for the next test.
class LogTest : public ::testing::Test {
 protected:
  // The singleton outlives each test, so every switch is reset here instead of trusting the
  // previous test; the assertion expects SetPath("") to report no error when file output is turned
  // off.
  void SetUp() override {
    Logger::Instance().SetStdout(false);
    Logger::Instance().SetDebug(false);
    ASSERT_EQ(Logger::Instance().SetPath(""), "");
    // The sink may be called from several logging threads at once (see ConcurrentLinesStayWhole),
    // hence the lock around the vector.
    Logger::Instance().SetSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  // The sink captures this fixture, so it is removed before the fixture goes away; the temp
  // directory is deleted only if a test asked for one.
  void TearDown() override {
    Logger::Instance().SetSink(nullptr);
    Logger::Instance().SetPath("");
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Returns a copy taken under the lock, so callers can index it freely.
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  // Only names the path on first use; the process id keeps parallel test processes apart, and
  // leftovers with the same name are removed first. SetPath or the test itself creates the
  // directory.
  const fs::path& TempDir() {
    if (dir_.empty()) {
      dir_ = fs::temp_directory_path() / ("vantry-log-" + std::to_string(getpid()));
      fs::remove_all(dir_);
    }
    return dir_;
  }
  // Today's local date as YYYY-MM-DD, which is the name the logger is expected to give its daily
  // .log file.
  static std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof date, "%Y-%m-%d", &local);
    return date;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
  fs::path dir_;
};

// Timestamp prefix on every line: date, time to milliseconds, then one blank.
constexpr char kStamp[] = R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} )";

// Print carries no tag, while each other level puts a four-letter bracketed tag between the
// timestamp and the message.
TEST_F(LogTest, LineFormatPerLevel) {
  struct Case {
    Level level;
    std::string expected;  // after the date and time
  };
  const std::vector<Case> cases = {
      {Level::Print, R"(doing)"},
      {Level::Info, R"(\[INFO\] doing)"},
      {Level::Notice, R"(\[NOTI\] doing)"},
      {Level::Warning, R"(\[WARN\] doing)"},
  };
  for (const auto& c : cases) Logger::Instance().Write(c.level, "doing");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // FullMatch anchors both ends, so any extra text, such as a stack, would fail the case.
    EXPECT_TRUE(RE2::FullMatch(lines[i], std::string(kStamp) + cases[i].expected)) << lines[i];
  }
}

// The variadic helpers render each argument in display form (bool as true, 2.5 as 2.5, a Value by
// its contents) and separate them by one blank; non-ASCII text passes through unchanged.
TEST_F(LogTest, ValuesAreJoinedBySingleBlanks) {
  vantry::log::Info("BodyHtml共有图片", 3, true, 2.5, std::string("x"), vantry::Value(int64_t{7}));
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(RE2::FullMatch(lines[0],
                             std::string(kStamp) + R"(\[INFO\] BodyHtml共有图片 3 true 2\.5 x 7)"))
      << lines[0];
}

// Lines at these levels span several lines: the message, then "Stack:" and numbered frames.
TEST_F(LogTest, ErrorLevelsCarryTheCallStack) {
  const std::vector<std::pair<Level, std::string>> cases = {
      {Level::Error, "[ERRO]"}, {Level::Critical, "[CRIT]"}, {Level::Panic, "[PANI]"}};
  for (const auto& [level, tag] : cases) Logger::Instance().Write(level, "boom");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string& line = lines[i];
    // Only the text before the first newline is matched against the timestamp, tag and message;
    // the rest is the stack.
    const auto first_break = line.find('\n');
    ASSERT_NE(first_break, std::string::npos) << line;
    // QuoteMeta makes the brackets in the tag match literally.
    EXPECT_TRUE(RE2::FullMatch(line.substr(0, first_break),
                               std::string(kStamp) + RE2::QuoteMeta(cases[i].second) + " boom"));
    // The stack starts at the caller (this test), not inside the logger, and
    // its names are demangled.
    EXPECT_THAT(line.substr(first_break), ::testing::StartsWith("\nStack:\n1. "));
    // The test body's own frame must appear under its demangled name.
    EXPECT_THAT(line,
                ::testing::HasSubstr("LogTest_ErrorLevelsCarryTheCallStack_Test::TestBody()"));
    EXPECT_THAT(line, ::testing::Not(::testing::HasSubstr("vantry::log::")));
  }
}

// The first call runs with debug off (as set in SetUp), so only the second line may be recorded.
TEST_F(LogTest, DebugLinesOnlyWhenDebugIsOn) {
  vantry::log::Debug("hidden");
  Logger::Instance().SetDebug(true);
  vantry::log::Debug("shown");
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(RE2::FullMatch(lines[0], std::string(kStamp) + R"(\[DEBU\] shown)")) << lines[0];
}

// The switch is turned back off before the capture is read, so only the two calls in between can
// reach stdout.
TEST_F(LogTest, ConsoleCopyFollowsTheSwitch) {
  ::testing::internal::CaptureStdout();
  vantry::log::Info("quiet");
  Logger::Instance().SetStdout(true);
  vantry::log::Info("loud");
  Logger::Instance().SetStdout(false);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(out, ::testing::Not(::testing::HasSubstr("quiet")));
  // A full match on the whole capture proves that exactly one line, ending in a newline, went to
  // stdout.
  EXPECT_TRUE(RE2::FullMatch(out, std::string(kStamp) + R"(\[INFO\] loud\n)")) << out;
}

// SetPath must create both missing levels, and lines of any level, tagged or not, go to the same
// daily file.
TEST_F(LogTest, DailyFileInCreatedDirectory) {
  const fs::path dir = TempDir() / "nested" / "logs";
  ASSERT_EQ(Logger::Instance().SetPath(dir.string()), "");
  EXPECT_TRUE(fs::is_directory(dir));
  vantry::log::Print("first");
  vantry::log::Error("second");
  // The file is read straight after logging, so the test expects each line to be written out by
  // the time the call returns.
  std::ifstream in(dir / (Today() + ".log"));
  std::stringstream text;
  text << in.rdbuf();
  // PartialMatch with a leading ^ pins the start of the file to these two lines; the frames after
  // "1. " are left open.
  EXPECT_TRUE(RE2::PartialMatch(text.str(), std::string("^") + kStamp + "first\n" + kStamp +
                                                R"(\[ERRO\] second\nStack:\n1\. )"))
      << text.str();
}

// A regular file stands where a parent directory would have to go, so creating blocker/logs must
// fail.
TEST_F(LogTest, UncreatableDirectoryIsReported) {
  const fs::path blocker = TempDir() / "file";
  fs::create_directories(TempDir());
  std::ofstream(blocker) << "x";
  const std::string error = Logger::Instance().SetPath((blocker / "logs").string());
  EXPECT_THAT(error, ::testing::HasSubstr((blocker / "logs").string()));
  // Logging goes on without files.
  vantry::log::Info("still here");
  // The sink still receives lines after the failed SetPath.
  EXPECT_EQ(Lines().size(), 1u);
}

// Eight threads write 200 lines each, of about 120 bytes, to one daily file.
TEST_F(LogTest, ConcurrentLinesStayWhole) {
  ASSERT_EQ(Logger::Instance().SetPath(TempDir().string()), "");
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kLines; ++i)
        vantry::log::Info("thread", t, "line", i, std::string(100, 'x'));
    });
  }
  for (auto& th : threads) th.join();
  std::ifstream in(TempDir() / (Today() + ".log"));
  std::string line;
  int count = 0;
  // Each line must match the whole shape, so torn or interleaved writes show up as mismatches or
  // as a wrong count.
  const RE2 shape(std::string(kStamp) + R"(\[INFO\] thread \d line \d+ x{100})");
  while (std::getline(in, line)) {
    ++count;
    EXPECT_TRUE(RE2::FullMatch(line, shape)) << line;
  }
  // 8 × 200 = 1600 lines, none lost or merged.
  EXPECT_EQ(count, kThreads * kLines);
}

// EXPECT_EXIT runs the block in a child process, so its settings never reach other tests; the sink
// copies each line to stderr, where the regex looks for the FATA tag and the joined message.
TEST(LogDeathTest, FatalLogsAndExitsWithStatusOne) {
  EXPECT_EXIT(
      {
        Logger::Instance().SetStdout(false);
        Logger::Instance().SetSink([](std::string_view line) {
          // %.*s prints exactly line.size() bytes, since a string_view need not end in a null.
          std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
        });
        vantry::log::Fatal("listener failed:", "address in use");
      },
      ::testing::ExitedWithCode(1), R"(\[FATA\] listener failed: address in use)");
}
