// The HTTP client against a loopback server: headers and bodies sent, whole
// answers read, any status answered, transport failures reported.
#include "framework/client/client.h"

#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>

#include "canned_server.h"

namespace vantry::client {
namespace {

using testing::CannedReply;
using testing::CannedServer;
using ::testing::HasSubstr;
using testing::HttpAnswer;

class ClientTest : public ::testing::Test {
 protected:
  // Runs once before the suite; with these unset, requests go straight to the loopback server.
  static void SetUpTestSuite() {
    // Loopback requests must not be sent to a proxy of the environment.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
      unsetenv(name);
    }
  }
};

// A loopback port that nobody listens on.
int ClosedPort() {
  // Binds port 0 for a free port and closes it at once, so nothing listens there and connecting is
  // refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

TEST_F(ClientTest, GetSendsHeadersAndReadsTheWholeBody) {
  // 300 KiB is larger than one 4096-byte read, so the whole body must be assembled from many.
  const std::string body(300 * 1024, 'b');  // several reads' worth
  CannedServer server(
      {{HttpAnswer(200, body, "Content-Type: application/json; charset=utf-8\r\n")}});
  Options options;
  options.headers = {{"Content-Type", "application/json"},
                     {"User-Agent", "vantry-test"},
                     {"X-Auth-Token", "t0ken"}};
  // Path and query must appear unchanged in the request line.
  const Result result = Get(server.Url("/api/v2/repos/user/book?raw=1"), options);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.content_type, "application/json; charset=utf-8");
  EXPECT_EQ(result.body, body);

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_THAT(requests[0], ::testing::StartsWith("GET /api/v2/repos/user/book?raw=1 HTTP/1.1\r\n"));
  EXPECT_THAT(requests[0], HasSubstr("\r\nContent-Type: application/json\r\n"));
  EXPECT_THAT(requests[0], HasSubstr("\r\nUser-Agent: vantry-test\r\n"));
  EXPECT_THAT(requests[0], HasSubstr("\r\nX-Auth-Token: t0ken\r\n"));
}

TEST_F(ClientTest, AnyStatusIsAnAnswer) {
  // ok reports the transport only: every status, 204 with its empty body included, is a successful
  // answer with the code in status.
  for (int status : {204, 404, 500, 503}) {
    const std::string body = status == 204 ? "" : "status " + std::to_string(status);
    CannedServer server({{HttpAnswer(status, body)}});
    const Result result = Get(server.Url("/"));
    EXPECT_TRUE(result.ok) << status << ": " << result.error;
    EXPECT_EQ(result.status, status);
    EXPECT_EQ(result.body, body);
  }
}

TEST_F(ClientTest, PostFormEncodesTheFields) {
  CannedServer server({{HttpAnswer(200, "{}")}});
  // Spaces become %20, '&' and '=' are escaped, each UTF-8 byte becomes %XX, an empty value keeps
  // "key=", and fields join with '&' in the given order.
  const Result result =
      PostForm(server.Url("/apidoc/dotest"), {{"a b", "x&y=z"}, {"中", "文"}, {"empty", ""}});
  ASSERT_TRUE(result.ok) << result.error;
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  const std::string& request = requests[0];
  EXPECT_THAT(request, ::testing::StartsWith("POST /apidoc/dotest HTTP/1.1\r\n"));
  EXPECT_THAT(request, HasSubstr("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
  EXPECT_THAT(request, ::testing::EndsWith("\r\n\r\na%20b=x%26y%3Dz&%E4%B8%AD=%E6%96%87&empty="));
}

TEST_F(ClientTest, EveryRequestOpensAFreshConnection) {
  // The server would serve all three requests on one connection, so three accepted connections
  // show the client opens a new one each time.
  CannedServer server({{HttpAnswer(200, "one")}});  // the server would keep connections alive
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Get(server.Url("/")).ok);
  EXPECT_EQ(server.Connections(), 3);
  EXPECT_EQ(server.Requests().size(), 3u);
}

TEST_F(ClientTest, RedirectsAreFollowedOnTheWebOnly) {
  // The relative Location is resolved against the same server, whose second reply is "done". The
  // redirect to a local file is refused, and none of that file's text appears in the body.
  CannedServer server({{HttpAnswer(302, "", "Location: /final\r\n")}, {HttpAnswer(200, "done")}});
  const Result result = Get(server.Url("/start"));
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, "done");

  CannedServer to_file({{HttpAnswer(302, "", "Location: file:///etc/passwd\r\n")}});
  const Result refused = Get(to_file.Url("/image.png"));
  EXPECT_FALSE(refused.ok);
  EXPECT_THAT(refused.body, ::testing::Not(HasSubstr("root:")));
}

TEST_F(ClientTest, TransportFailuresAreReported) {
  // The 3000 ms delay is longer than the 300 ms timeout; the servers are made first so their ports
  // can appear in the case URLs.
  CannedServer slow({{HttpAnswer(200, "late"), /*delay_ms=*/3000}});
  CannedServer dropping({{"", 0, /*drop=*/true}});
  CannedServer big({{HttpAnswer(200, std::string(1000, 'x'))}});
  struct Case {
    std::string name;
    std::string url;
    Options options;
    std::string error_part;
  };
  Options short_timeout;
  short_timeout.timeout_ms = 300;
  Options small_limit;
  small_limit.max_body_bytes = 100;
  Options broken_header;
  // A value containing CRLF would add its own header line if sent as is.
  broken_header.headers = {{"User-Agent", "x\r\nX-Injected: 1"}};
  // Parts such as "imeout" and "rotocol" match the message whatever the case of its first letter.
  const std::vector<Case> cases = {
      {"connection refused",
       "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/",
       {},
       "connect"},
      {"time-out", slow.Url("/"), short_timeout, "imeout"},
      {"dropped connection", dropping.Url("/"), {}, "Server returned nothing"},
      {"body over the limit", big.Url("/"), small_limit, "larger than 100 bytes"},
      {"header with a line break", big.Url("/"), broken_header, "refused header"},
      {"not a web address", "file:///etc/passwd", {}, "rotocol"},
      {"malformed address", "http://[::1", {}, "URL"},
  };
  for (const auto& c : cases) {
    const Result result = Get(c.url, c.options);
    EXPECT_FALSE(result.ok) << c.name;
    EXPECT_THAT(result.error, HasSubstr(c.error_part)) << c.name;
    // A failed request never carries a partial body.
    EXPECT_TRUE(result.body.empty()) << c.name;
  }
}

}  // namespace
}  // namespace vantry::client
