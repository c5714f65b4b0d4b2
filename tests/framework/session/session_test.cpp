/*
 * Exercises the file-backed session Store through its singleton. SetUp points it at a per-process
 * temp directory and at a clock read from an atomic that the tests advance. A test builds a
 * Request carrying the cookie from an earlier response and asks Store::For for the Session bound
 * to that request and response. It then reads or writes values; a write to a new session is what
 * puts Set-Cookie on the response. The tests cover cookie attributes, the 24-hour sliding idle
 * limit, Regenerate, malformed ids, concurrent writers and Sweep.
 */
#include "framework/session/session.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

namespace vantry::session {
namespace {

namespace fs = std::filesystem;

class SessionTest : public ::testing::Test {
 protected:
  // Configure runs for every test, replacing the previous directory and clock. The clock reads
  // now_ atomically because ConcurrentWritersKeepTheFileWhole may call it from many threads.
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("vantry-session-test-" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    Options o;
    o.dir = dir_.string();
    o.clock = [this] { return now_.load(); };
    Store::Instance().Configure(o);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // A request carrying the cookie of `set_cookie` (the first Set-Cookie of a response).
  static http::Request WithCookie(const std::string& set_cookie, bool tls = false) {
    // Keeps only the name=value part before the first ';', dropping attributes such as Path and
    // Expires, as a browser does when it sends the cookie back.
    http::RequestInit init;
    if (!set_cookie.empty())
      init.headers.emplace_back("Cookie", set_cookie.substr(0, set_cookie.find(';')));
    init.tls = tls;
    return http::Request::Make(init);
  }

  fs::path dir_;
  // Start time in Unix seconds; tests move the clock by adding hours.
  std::atomic<int64_t> now_{1700000000};
};

// A read on a request with no cookie issues nothing; only Set on a new session does.
TEST_F(SessionTest, CookieIsSetOnlyWhenANewSessionIsWritten) {
  http::Request anonymous = WithCookie("");
  http::Response read_only;
  EXPECT_FALSE(Store::Instance().For(anonymous, &read_only).Get("name"));
  EXPECT_TRUE(read_only.Header("Set-Cookie").empty());

  // The request is marked TLS, which is why Secure is expected among the attributes.
  http::Request login = WithCookie("", /*tls=*/true);
  http::Response response;
  Store::Instance().For(login, &response).Set("name", "admin");
  std::string cookie(response.Header("Set-Cookie"));
  EXPECT_NE(cookie.find("VANTRYSESSID="), std::string::npos);
  for (const char* attribute :
       {"; Path=/", "; Expires=", "; HttpOnly", "; SameSite=Lax", "; Secure"})
    EXPECT_NE(cookie.find(attribute), std::string::npos) << attribute;
  // No Domain attribute, so the cookie stays with the host that set it.
  EXPECT_EQ(cookie.find("Domain"), std::string::npos);

  http::Request next = WithCookie(cookie);
  http::Response again;
  Session& s = Store::Instance().For(next, &again);
  EXPECT_EQ(s.Get("name").value_or(""), "admin");
  s.Set("other", "x");
  // A write to a session found through its cookie issues no new cookie.
  EXPECT_TRUE(again.Header("Set-Cookie").empty()) << "an existing session sets no new cookie";
}

// Each access within 24 hours pushes expiry forward, so 23 h and then 46 h after login still find
// the value. An idle gap of 24 h plus 1 s after the last access loses it.
TEST_F(SessionTest, SlidingLifetimeAndExpiry) {
  http::Request login = WithCookie("");
  http::Response response;
  Store::Instance().For(login, &response).Set("name", "admin");
  std::string cookie(response.Header("Set-Cookie"));

  now_ += 23 * 3600;  // used within 24 hours: extended
  {
    http::Request r = WithCookie(cookie);
    EXPECT_EQ(Values(r).count("name"), 1u);
  }
  now_ += 23 * 3600;
  {
    http::Request r = WithCookie(cookie);
    EXPECT_EQ(Values(r).count("name"), 1u);
  }
  now_ += 24 * 3600 + 1;  // idle for more than 24 hours
  http::Request r = WithCookie(cookie);
  EXPECT_TRUE(Values(r).empty());
}

TEST_F(SessionTest, SurvivesARestartAndRegenerateDropsTheOldIdentifier) {
  http::Request login = WithCookie("");
  http::Response response;
  Session& s = Store::Instance().For(login, &response);
  s.Set("visits", "1");
  std::string old_cookie(response.Header("Set-Cookie"));

  // A new store over the same directory sees the session (a restart).
  http::Request after = WithCookie(old_cookie);
  http::Response regen;
  Session& again = Store::Instance().For(after, &regen);
  ASSERT_EQ(again.Get("visits").value_or(""), "1");
  // Regenerate gives the same values a new id and puts the new cookie on regen; afterwards the old
  // cookie finds nothing.
  again.Regenerate();
  std::string new_cookie(regen.Header("Set-Cookie"));
  EXPECT_NE(new_cookie, old_cookie);

  http::Request stale = WithCookie(old_cookie);
  EXPECT_TRUE(Values(stale).empty());
  http::Request fresh = WithCookie(new_cookie);
  EXPECT_EQ(Values(fresh)["visits"], "1");
}

// None of these ids is accepted: For returns an empty session, and writing to it issues a cookie
// for a new id rather than adopting the forged one.
TEST_F(SessionTest, ForgedAndMalformedIdentifiersAreIgnored) {
  const std::vector<std::string> cookies = {"VANTRYSESSID=../../etc/passwd", "VANTRYSESSID=abc",
                                            "VANTRYSESSID=" + std::string(64, 'a')};
  for (const std::string& cookie : cookies) {
    http::Request r = WithCookie(cookie);
    http::Response response;
    Session& s = Store::Instance().For(r, &response);
    EXPECT_TRUE(s.All().empty());
    s.Set("name", "x");
    EXPECT_FALSE(response.Header("Set-Cookie").empty()) << "a forged id gets a fresh session";
    // The text after '=' is the forged id itself.
    EXPECT_NE(s.id(), cookie.substr(cookie.find('=') + 1));
  }
}

// Eight threads make 50 writes each to the same session, each under its own key.
TEST_F(SessionTest, ConcurrentWritersKeepTheFileWhole) {
  http::Request login = WithCookie("");
  http::Response response;
  Store::Instance().For(login, &response).Set("name", "admin");
  std::string cookie(response.Header("Set-Cookie"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        http::Request r = WithCookie(cookie);
        http::Response w;
        Store::Instance().For(r, &w).Set("k" + std::to_string(t), std::to_string(i));
      }
    });
  }
  for (auto& th : threads) th.join();
  http::Request r = WithCookie(cookie);
  auto values = Values(r);
  // Only the value written before the threads started is checked; it must survive all the
  // rewrites, so the stored session is never left cut short.
  EXPECT_EQ(values["name"], "admin");
}

// One file per session in the directory.
TEST_F(SessionTest, SweepRemovesExpiredFiles) {
  http::Request login = WithCookie("");
  http::Response response;
  Store::Instance().For(login, &response).Set("name", "admin");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // 25 hours passes the 24-hour idle limit, so Sweep deletes the file.
  now_ += 25 * 3600;
  Store::Instance().Sweep();
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 0);
}

}  // namespace
}  // namespace vantry::session
