// The program as an operator runs it: build/vantry in a site directory, its
// greeting, its one command, its refusals, and a clean stop on SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The first output line is this text, then the configured httpPort and a newline; tests append the
// expected port (18081, or 0 when none is set) and require it as a prefix.
constexpr const char* kGreeting = "Hello,Vantry!请用浏览器打开本地站点 http://127.0.0.1:";

// One run of the program: its combined output so far and, once it ended, its status.
class Process {
 public:
  // The child points both stdout and stderr at the pipe, so output_ holds them interleaved in
  // arrival order. It enters dir so the relative paths of config.toml resolve there. The parent
  // keeps only the read end and makes it non-blocking, so Drain's read loop stops at an empty pipe
  // instead of hanging.
  Process(const fs::path& dir, std::vector<std::string> args) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], STDOUT_FILENO);
      ::dup2(fds[1], STDERR_FILENO);
      ::close(fds[0]);
      ::close(fds[1]);
      // 126 for a failed chdir and 127 for a failed execv make a start-up failure visible in
      // Wait's status.
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      ::unsetenv("VANTRY_CONFIG_DIR");
      std::vector<char*> argv;
      // execv takes non-const char*, so argv points into the mutable buffers of program and of the
      // by-value args, both alive until execv.
      static std::string program = VANTRY_BINARY_DIR "/vantry";
      argv.push_back(program.data());
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out_ = fds[0];
    ::fcntl(out_, F_SETFL, O_NONBLOCK);
  }
  // Kills and reaps only when no status was collected, so a test that fails before Wait leaves no
  // running or unreaped child.
  ~Process() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(out_);
  }

  // Reads output until `text` appears, the program ends, or `limit` passes.
  bool WaitFor(const std::string& text, std::chrono::seconds limit = std::chrono::seconds(20)) {
    // Each round polls up to 100 ms. Once the program has ended, a last Drain(0) picks up output
    // written just before exit, so text printed at the very end still counts.
    const auto end = Clock::now() + limit;
    while (Clock::now() < end) {
      Drain(100);
      if (output_.find(text) != std::string::npos) return true;
      if (Ended()) {
        Drain(0);
        return output_.find(text) != std::string::npos;
      }
    }
    return false;
  }

  // The exit status, or -1 when it did not end within `limit`.
  int Wait(std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = Clock::now() + limit;
    while (!Ended() && Clock::now() < end) Drain(100);
    // Collects output still in the pipe after exit; status_ stays -1 when the limit passed first.
    Drain(0);
    return status_;
  }

  void Signal(int sig) { ::kill(pid_, sig); }
  const std::string& output() const { return output_; }

 private:
  // poll waits up to wait_ms, and with 0 it only checks. When data is ready it reads until read
  // returns 0 at end of file or -1 on the empty non-blocking pipe.
  void Drain(int wait_ms) {
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, wait_ms) <= 0) return;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(out_, buf, sizeof buf)) > 0) output_.append(buf, static_cast<size_t>(n));
  }
  // waitpid with WNOHANG returns 0 while the child runs. A normal exit keeps its code and a signal
  // death becomes 128 plus the signal, e.g. SIGTERM (15) gives 143, so 0 after SIGTERM means the
  // program handled the signal and exited.
  bool Ended() {
    if (status_ >= 0) return true;
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
  }

  pid_t pid_ = -1;
  int out_ = -1;
  int status_ = -1;
  std::string output_;
};

class EntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid and test name keep concurrent runs and separate tests apart; remove_all clears
    // leftovers of an earlier run.
    dir_ = fs::temp_directory_path() /
           ("vantry-entry-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "public");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // config.toml with a working site; `settings` lines of [setting] replace
  // the defaults of the same keys (a TOML table may not repeat a key).
  void WriteConfig(const std::string& settings, bool with_database = true) {
    const std::string defaults[] = {
        "publicPath = \"public\"", "templatePath = \"" VANTRY_SOURCE_DIR "/template\"",
        "logPath = \"\"",          "debug = true",
        "sourceType = \"local\"",  "webhookPath = \"/hooks/yuque\""};
    std::ofstream f(dir_ / "config.toml");
    f << "[setting]\n" << settings;
    for (const std::string& line : defaults) {
      if (settings.find(line.substr(0, line.find(' ')) + " =") == std::string::npos)
        f << line << "\n";
    }
    // Leaving out [database] drives the database-failure case.
    if (with_database) f << "[database]\ntype = \"sqlite\"\nname = \"site.db\"\n";
  }

  // The port of "... http server started listening on [:PORT]".
  static int ListeningPort(const std::string& output) {
    // Finds the marker, then the first ']' after it, then the last ':' before that bracket.
    // "listening on [:18081]" gives 18081; without the marker it gives 0.
    const std::string marker = "http server started listening on [";
    size_t at = output.find(marker);
    if (at == std::string::npos) return 0;
    size_t close = output.find(']', at);
    size_t colon = output.rfind(':', close);
    return std::stoi(output.substr(colon + 1, close - colon - 1));
  }

  fs::path dir_;
};

TEST_F(EntryTest, WithoutTheStartCommandTheProgramGreetsAndEndsWithoutListening) {
  WriteConfig("httpPort = 18081\n");
  // Only a first non-option argument that is exactly "start" serves, so a missing command, other
  // words, options, "Start" and "start" in second place all greet and exit 0.
  const std::vector<std::vector<std::string>> command_lines = {
      {}, {"stop"}, {"--start"}, {"-x=1"}, {"Start"}, {"restart", "start"}};
  for (const auto& args : command_lines) {
    Process run(dir_, args);
    const std::string shown = args.empty() ? "(none)" : args[0];
    EXPECT_EQ(run.Wait(), 0) << shown << "\n" << run.output();
    EXPECT_EQ(run.output().rfind(std::string(kGreeting) + "18081\n", 0), 0u) << shown << "\n"
                                                                             << run.output();
    EXPECT_EQ(run.output().find("listening"), std::string::npos) << shown;
  }
}

TEST_F(EntryTest, StartServesUntilSigtermAndOptionsDoNotCountAsTheCommand) {
  WriteConfig("");  // no httpPort: the greeting says 0 and the system picks a port
  std::ofstream(dir_ / "public" / "hello.txt") << "hi";
  // Options before and after the command and a trailing extra word must not stop the server from
  // starting.
  Process run(dir_, {"--x=1", "start", "--y", "extra"});
  // The port is chosen by the system and known only from the log, so connecting waits for this
  // line.
  ASSERT_TRUE(run.WaitFor("listening on [")) << run.output();
  EXPECT_EQ(run.output().rfind(std::string(kGreeting) + "0\n", 0), 0u) << run.output();
  const int port = ListeningPort(run.output());
  ASSERT_GT(port, 0) << run.output();

  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Connection: close makes the server end the stream, so the read loop below stops at end of
  // file.
  const std::string request = "GET /hello.txt HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
  std::string answer;
  char buf[4096];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) answer.append(buf, static_cast<size_t>(n));
  ::close(fd);
  EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
  // The last two bytes are the body of hello.txt written above.
  EXPECT_EQ(answer.substr(answer.size() - 2), "hi");

  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 0) << run.output();
}

TEST_F(EntryTest, PreparationFailuresStopTheProgramWithTheirReason) {
  struct Case {
    const char* name;
    std::string settings;
    bool with_database;
    std::vector<std::string> args;
    std::string expected;
  };
  // A port that is certainly taken: one this test holds open.
  int held = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(held, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(held, 1), 0);
  socklen_t len = sizeof addr;
  ::getsockname(held, reinterpret_cast<sockaddr*>(&addr), &len);
  const std::string held_port = std::to_string(ntohs(addr.sin_port));

  // Cases without "start" show that these checks run even when the program would only greet; the
  // port case looks for the fatal log tag.
  const Case cases[] = {
      {"no database section",
       "",
       false,
       {},
       "database init failed: \"database\" node not found, is config file or configuration "
       "missing?"},
      {"missing site root", "publicPath = \"no-such-dir\"\n", true, {"start"}, "no-such-dir"},
      {"missing certificate",
       "httpsPort = 8443\ncertFile = \"missing.crt\"\nkeyFile = \"missing.key\"\n",
       true,
       {"start"},
       "missing.crt"},
      {"empty webhook path", "webhookPath = \"\"\n", true, {}, "empty route pattern"},
      {"webhook path on a page route", "webhookPath = \"/post\"\n", true, {}, "/post"},
      {"port in use", "httpPort = " + held_port + "\n", true, {"start"}, "[FATA]"},
  };
  for (const Case& c : cases) {
    // config.toml is rewritten from scratch each round, so no case's settings carry over.
    WriteConfig(c.settings, c.with_database);
    Process run(dir_, c.args);
    const int status = run.Wait();
    EXPECT_NE(status, 0) << c.name << "\n" << run.output();
    // -1 means Wait's limit passed with the program still running, which the previous check alone
    // would accept.
    EXPECT_NE(status, -1) << c.name << ": still running\n" << run.output();
    EXPECT_NE(run.output().find(c.expected), std::string::npos) << c.name << "\n" << run.output();
    EXPECT_EQ(run.output().find("listening on"), std::string::npos) << c.name;
    if (!c.with_database) {
      // Without a database section the program stops before it greets.
      EXPECT_EQ(run.output().find("Hello,Vantry"), std::string::npos);
    }
  }
  ::close(held);
}

}  // namespace
