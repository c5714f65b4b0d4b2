// Behaviour towards a MySQL server that does not answer: statements fail with a
// reason instead of hanging, and nothing is kept of the failed connection.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "framework/db/db.h"

namespace vantry::db {
namespace {

// A loopback port whose connections are accepted by the kernel but never served.
class SilentServer {
 public:
  SilentServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::listen(fd_, 16) == 0 && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
      port_ = ntohs(addr.sin_port);
  }
  ~SilentServer() { ::close(fd_); }
  unsigned port() const { return port_; }

 private:
  int fd_ = -1;
  unsigned port_ = 0;
};

TEST(ServerTest, ASilentServerGivesAnErrorNotAHang) {
  SilentServer silent;
  ASSERT_NE(silent.port(), 0u);
  config::DatabaseNode node;
  node.LinkInfo = "mysql:u:p@tcp(127.0.0.1:" + std::to_string(silent.port()) +
                  ")/n?timeout=1s&readTimeout=1s&writeTimeout=1s";
  std::string error;
  auto settings = ResolveSettings(node, &error);
  ASSERT_TRUE(settings) << error;
  auto database = Database::Open(*settings);

  RowsResult rows = Model("doc", database).All();
  EXPECT_FALSE(rows.ok());
  EXPECT_NE(rows.error.find("127.0.0.1:" + std::to_string(silent.port())), std::string::npos)
      << rows.error;
  EXPECT_EQ(database->Stats().open, 0);
  EXPECT_FALSE(Model("doc", database).Where("id=?", 1).Delete().ok());
}

}  // namespace
}  // namespace vantry::db
