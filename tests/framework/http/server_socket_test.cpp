// The server on real loopback sockets: keep-alive, limits, bad input, HTTPS,
// slow clients, logs and graceful shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "framework/http/server.h"
#include "test_support.h"

namespace vantry::http {
namespace {

using testing::Connection;
using testing::Fetch;
using ::testing::HasSubstr;
using testing::RunningServer;
using testing::TempDir;

// Reads the whole file into a string; a file that cannot be opened yields "".
std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The contents of the one log file whose name starts with `prefix`.
std::string LogFile(const std::string& dir, const std::string& prefix) {
  // rfind(prefix, 0) == 0 is a starts-with test; the first match in directory order wins, and no
  // match gives "".
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) return ReadAll(entry.path());
  }
  return "";
}

// Each test gets its own temporary site and an unstarted Server; the 2048-byte header and
// 1024-byte body limits are small so the bad-input cases can exceed them cheaply.
class SocketTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Ten bytes, which is why the HEAD test expects Content-Length 10.
    dir_.Write("public/hello.txt", "hello file");
    auto& o = server_.options();
    o.server_root = dir_.path() + "/public";
    o.log_path = dir_.path() + "/logs";
    o.log_stdout = false;
    o.max_header_bytes = 2048;
    o.max_body_bytes = 1024;
    Router& r = server_.router();
    // Answers "method v body-size", e.g. "POST 2 3" for the form body "v=2".
    r.BindHandler("/echo", [](Request& request, Response& response) {
      response.Write(request.Method() + " " + request.GetString("v") + " " +
                     std::to_string(request.Body().size()));
    });
    // The server is expected to answer 500 and write this message under "Stack:" in the error log.
    r.BindHandler("/fail", [](Request&, Response&) { throw std::runtime_error("no database"); });
    r.BindHandler("/slow", [this](Request&, Response& response) {
      // A promise can be fulfilled only once, so /slow may be requested at most once per test.
      slow_entered_.set_value();
      // Held until the test lets it go, or for a fixed while.
      if (slow_gate_.valid())
        slow_gate_.wait_for(std::chrono::seconds(10));
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
      response.Write("slow done");
    });
  }

  TempDir dir_;
  Server server_;
  // Fulfilled when /slow starts, so a test knows a handler thread is busy from then on.
  std::promise<void> slow_entered_;
  std::promise<void> slow_release_;
  // Valid only when a test shares slow_release_'s future into it; then /slow waits for
  // slow_release_ instead of sleeping.
  std::shared_future<void> slow_gate_;
};

TEST_F(SocketTest, KeepAliveServesSeveralRequestsOnOneConnection) {
  RunningServer running(server_);
  ASSERT_TRUE(running.listening());
  Connection c(server_.BoundHttpPort());
  ASSERT_TRUE(c.ok());
  // Two requests sent at once (pipelined), then a third after the answers.
  ASSERT_TRUE(
      c.Send("GET /echo?v=1 HTTP/1.1\r\nHost: t\r\n\r\n"
             "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Type: application/x-www-form-urlencoded\r\n"
             "Content-Length: 3\r\n\r\nv=2"));
  auto first = c.ReadResponse();
  auto second = c.ReadResponse();
  ASSERT_TRUE(c.Send("HEAD /hello.txt HTTP/1.1\r\nHost: t\r\n\r\n"));
  // Without head_request the parser would wait for the 10 body bytes that Content-Length announces
  // but a HEAD answer never sends.
  auto third = c.ReadResponse(/*head_request=*/true);
  EXPECT_EQ(first.status, 200);
  // v comes from the query and the body is empty; the POST takes v from its 3-byte form body.
  EXPECT_EQ(first.body, "GET 1 0");
  EXPECT_EQ(second.body, "POST 2 3");
  EXPECT_EQ(third.status, 200);
  EXPECT_EQ(third.headers["content-length"], "10");
  EXPECT_EQ(third.body, "");
  EXPECT_FALSE(first.headers["date"].empty());

  // A client that asks to close gets "Connection: close" and a closed socket.
  ASSERT_TRUE(c.Send("GET /hello.txt HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
  auto last = c.ReadResponse();
  EXPECT_EQ(last.body, "hello file");
  EXPECT_EQ(last.headers["connection"], "close");
  EXPECT_TRUE(c.WaitClosed());
}

TEST_F(SocketTest, BadInputGetsAClearStatus) {
  RunningServer running(server_);
  const int port = server_.BoundHttpPort();
  struct Case {
    std::string name, request;
    int status;
  };
  // Each limit case overshoots its option: 4096 header bytes over 2048, Content-Length 5000 over
  // 1024, and a chunk of size 0x800 (2048) over 1024.
  const Case cases[] = {
      {"header too large",
       "GET / HTTP/1.1\r\nHost: t\r\nX-Big: " + std::string(4096, 'a') + "\r\n\r\n", 431},
      {"declared body too large", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 5000\r\n\r\n",
       413},
      {"chunked body too large",
       "POST /echo HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n800\r\n" +
           std::string(2048, 'x') + "\r\n0\r\n\r\n",
       413},
      {"garbage request line", "GARBAGE\r\n\r\n", 400},
      {"bad header line", "GET / HTTP/1.1\r\nNo colon here\r\n\r\n", 400},
      {"bad escape in path", "GET /a%zz HTTP/1.1\r\nHost: t\r\n\r\n", 400},
      {"bad content length", "POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: abc\r\n\r\n", 400},
  };
  // Each case runs on its own connection, so a connection closed by one case cannot affect the
  // next.
  for (const auto& c : cases) EXPECT_EQ(Fetch(port, c.request).status, c.status) << c.name;

  // Expect: 100-continue gets the interim answer, then the real one.
  Connection c(port);
  ASSERT_TRUE(c.Send(
      "POST /echo HTTP/1.1\r\nHost: t\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n"));
  // ParseResponse treats 1xx as bodiless, so reading stops at the interim answer's blank line.
  EXPECT_EQ(c.ReadResponse().status, 100);
  ASSERT_TRUE(c.Send("abcd"));
  // v is absent, hence the two spaces; 4 is the length of "abcd".
  EXPECT_EQ(c.ReadResponse().body, "POST  4");

  // The server still serves after all of it.
  EXPECT_EQ(Fetch(port, "GET /hello.txt HTTP/1.1\r\nHost: t\r\n\r\n").body, "hello file");
}

TEST_F(SocketTest, AccessAndErrorLogsAreWritten) {
  {
    RunningServer running(server_);
    const int port = server_.BoundHttpPort();
    Fetch(port,
          "GET /echo?v=1 HTTP/1.1\r\nHost: site.test\r\nReferer: http://r/\r\nUser-Agent: "
          "ua/1\r\n\r\n");
    EXPECT_EQ(Fetch(port, "GET /fail HTTP/1.1\r\nHost: site.test\r\n\r\n").status, 500);
  }  // stopped: logs flushed
  std::string access = LogFile(dir_.path() + "/logs", "access-");
  std::string error = LogFile(dir_.path() + "/logs", "error-");
  // Expects date, time with milliseconds, status, then method, scheme, host, target and protocol
  // in quotes, then a number with three decimals, the client address with port, the referer and
  // the user agent.
  EXPECT_THAT(access,
              ::testing::ContainsRegex(
                  R"(^[0-9-]+ [0-9:]+\.[0-9]{3} 200 "GET http site\.test /echo\?v=1 HTTP/1\.1" )"
                  R"([0-9]+\.[0-9]{3}, 127\.0\.0\.1:[0-9]+, "http://r/", "ua/1")"));
  EXPECT_THAT(access, HasSubstr(R"(500 "GET http site.test /fail HTTP/1.1")"));
  EXPECT_THAT(error, HasSubstr(R"(500, "GET http site.test /fail HTTP/1.1")"));
  EXPECT_THAT(error, HasSubstr("\nStack:\nexception: no database\n"));
}

TEST_F(SocketTest, SlowClientDoesNotHoldTheOnlyHandlerThread) {
  // One handler thread and a 30 s header time-out: neither stalled client is dropped during the
  // test, so the third request is answered only if waiting on them does not occupy the thread.
  server_.options().threads = 1;
  server_.options().header_timeout_s = 30;
  RunningServer running(server_);
  const int port = server_.BoundHttpPort();
  Connection stalled(port);
  // Announces 10 body bytes but sends only 3.
  ASSERT_TRUE(stalled.Send("POST /echo HTTP/1.1\r\nHost: t\r\nContent-Length: 10\r\n\r\nabc"));
  Connection half_header(port);
  ASSERT_TRUE(half_header.Send("GET /echo HTTP/1.1\r\nHost:"));
  // Answered while both others wait on their clients (the client time-out is 5 s).
  EXPECT_EQ(Fetch(port, "GET /echo?v=ok HTTP/1.1\r\nHost: t\r\n\r\n").body, "GET ok 0");
}

TEST_F(SocketTest, HeaderTimeOutClosesASilentConnection) {
  server_.options().header_timeout_s = 1;
  RunningServer running(server_);
  // A 10 s receive time-out outlasts the 1 s header time-out, so WaitClosed sees the server's
  // close rather than its own time-out, which would return false.
  Connection c(server_.BoundHttpPort(), false, 10000);
  ASSERT_TRUE(c.Send("GET / HTTP/1.1\r\n"));
  EXPECT_TRUE(c.WaitClosed());
}

TEST_F(SocketTest, GracefulShutdownLetsTheRequestInFlightFinish) {
  RunningServer running(server_);
  const int port = server_.BoundHttpPort();
  Connection idle(port);  // an idle keep-alive connection is simply closed
  ASSERT_TRUE(idle.ok());
  auto answer = std::async(std::launch::async,
                           [port] { return Fetch(port, "GET /slow HTTP/1.1\r\nHost: t\r\n\r\n"); });
  // Stop is called only once /slow is running; with no gate set it sleeps 300 ms.
  slow_entered_.get_future().wait();
  EXPECT_EQ(running.Stop(), "");  // returns only after the answer went out
  auto response = answer.get();
  EXPECT_EQ(response.status, 200);
  EXPECT_EQ(response.body, "slow done");
  EXPECT_EQ(response.headers["connection"], "close");
  EXPECT_TRUE(idle.WaitClosed());
  EXPECT_FALSE(Connection(port).ok()) << "the listener is closed";
}

// A request that reached an idle keep-alive connection while the only handler
// thread was busy is still answered when the server stops, not dropped with
// the connection.
TEST_F(SocketTest, GracefulShutdownAnswersARequestThatHasArrived) {
  server_.options().threads = 1;
  // With the gate set, /slow holds the only thread until slow_release_ is fulfilled.
  slow_gate_ = slow_release_.get_future().share();
  RunningServer running(server_);
  const int port = server_.BoundHttpPort();
  Connection waiting(port);
  ASSERT_TRUE(waiting.Send("GET /echo?v=first HTTP/1.1\r\nHost: t\r\n\r\n"));
  // This round trip leaves waiting as an idle keep-alive connection.
  ASSERT_EQ(waiting.ReadResponse().body, "GET first 0");
  auto slow = std::async(std::launch::async,
                         [port] { return Fetch(port, "GET /slow HTTP/1.1\r\nHost: t\r\n\r\n"); });
  slow_entered_.get_future().wait();  // the only thread is busy from here on
  ASSERT_TRUE(waiting.Send("GET /echo?v=late HTTP/1.1\r\nHost: t\r\n\r\n"));
  // The stop is asked for while the only thread is still busy, however slowly
  // this test runs: the late request can only be read after it.
  server_.Shutdown();
  slow_release_.set_value();
  EXPECT_EQ(running.Stop(), "");
  EXPECT_EQ(slow.get().body, "slow done");
  auto late = waiting.ReadResponse();
  EXPECT_EQ(late.status, 200);
  EXPECT_EQ(late.body, "GET late 0");
  EXPECT_EQ(late.headers["connection"], "close");
}

TEST_F(SocketTest, TerminationSignalStopsTheServer) {
  std::string result = "not returned";
  // Run is called directly rather than through RunningServer so that only the signal, not
  // Shutdown, can end it; "" means a clean return.
  std::thread runner([&] { result = server_.Run(); });
  ASSERT_TRUE(server_.WaitUntilListening());
  // raise delivers SIGTERM to this process; the test requires the Server to handle it instead of
  // the default action ending the process.
  std::raise(SIGTERM);
  runner.join();
  EXPECT_EQ(result, "");
}

TEST_F(SocketTest, RunReportsListenerAndLogDirectoryFailures) {
  RunningServer running(server_);
  {
    Server second;
    // Taking the port the first server already holds makes Run fail; the error must name the port
    // and WaitUntilListening must then report false.
    second.options().http_port = server_.BoundHttpPort();
    second.options().log_stdout = false;
    std::string error = second.Run();
    EXPECT_THAT(error, HasSubstr(":" + std::to_string(server_.BoundHttpPort())));
    EXPECT_FALSE(second.WaitUntilListening());
  }
  {
    dir_.Write("plain-file", "x");
    Server third;
    // A path below a regular file cannot be made into directories, so Run must fail and quote the
    // path.
    third.options().log_path = dir_.path() + "/plain-file/logs";
    std::string error = third.Run();
    EXPECT_THAT(error, HasSubstr("\"" + dir_.path() + "/plain-file/logs\""));
  }
}

TEST(HttpsSocket, ServesTheSameSiteOverHttpsWithAGeneratedCertificate) {
  TempDir dir;
  const std::string cert = dir.path() + "/cert.pem";
  const std::string key = dir.path() + "/key.pem";
  const std::string command =
      "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=localhost -keyout " + key +
      " -out " + cert + " >/dev/null 2>&1";
  // Needs the openssl command on PATH; the key and a one-day self-signed certificate are written
  // into the temp dir.
  ASSERT_EQ(std::system(command.c_str()), 0) << "openssl could not make a certificate";
  dir.Write("public/a.txt", "over tls");

  Server server;
  auto& o = server.options();
  o.server_root = dir.path() + "/public";
  o.log_stdout = false;
  o.https_port = 0;  // set below: a free port is found by binding port 0 first
  o.cert_file = cert;
  o.key_file = key;
  server.router().BindHandler("/who", [](Request& request, Response& response) {
    response.Write(request.IsTLS() ? "https" : "http");
  });
  // Reserve a free port for HTTPS by letting a throwaway server pick one.
  int https_port = 0;
  {
    // The probe binds a port, reports it, and releases it when its scope ends so the real server
    // can take it for HTTPS.
    Server probe;
    probe.options().log_stdout = false;
    RunningServer running(probe);
    https_port = probe.BoundHttpPort();
  }
  o.https_port = https_port;
  RunningServer running(server);
  ASSERT_TRUE(running.listening());
  EXPECT_EQ(server.BoundHttpsPort(), https_port);

  // The client sets no certificate verification, so the self-signed certificate is enough for the
  // handshake.
  Connection tls(https_port, /*tls=*/true);
  ASSERT_TRUE(tls.ok()) << "TLS handshake failed";
  ASSERT_TRUE(
      tls.Send("GET /who HTTP/1.1\r\nHost: localhost\r\n\r\nGET /a.txt HTTP/1.1\r\nHost: "
               "localhost\r\n\r\n"));
  EXPECT_EQ(tls.ReadResponse().body, "https");
  EXPECT_EQ(tls.ReadResponse().body, "over tls");
  // The same routes answer on the plain HTTP port too, where IsTLS is false.
  EXPECT_EQ(Fetch(server.BoundHttpPort(), "GET /who HTTP/1.1\r\nHost: t\r\n\r\n").body, "http");
  EXPECT_EQ(Fetch(server.BoundHttpPort(), "GET /a.txt HTTP/1.1\r\nHost: t\r\n\r\n").body,
            "over tls");
}

}  // namespace
}  // namespace vantry::http
