/*
 * Exercises the Api::Index pipeline with the test registry, a fixed clock and an injected secret
 * lookup. Each Call clears the captured timing lines, runs Index and returns status, content type,
 * body and the lines written. Failures in action lookup, validation, token, timestamp, appkey and
 * signature each answer one 501 envelope and log no timing line, and the timestamp is checked
 * before the appkey, which is checked before the signature. Handled calls log one timing line even
 * when the action itself reports a failure. Other tests cover envelope escaping, parameter
 * overrides of the route and numeric parsing.
 */
#include "api/api.h"

#include <gtest/gtest.h>

#include <mutex>

#include "../../fixtures/api/api_request.h"
#include "framework/log/log.h"
#include "test_actions.h"

namespace vantry::api {
namespace {

using vantry::testing::ApiCall;
using vantry::testing::MakeApiRequest;
using vantry::testing::Target;

// The fixed "now" against which each request's t parameter is judged.
constexpr int64_t kNow = 1700000000;

struct Answer {
  int status = 0;
  std::string content_type;
  std::string body;
  std::vector<std::string> time_lines;  // the time log lines written by the call
};

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::InitTestRegistry(registry_);
    log::Logger::Instance().SetStdout(false);
    // Keeps only timing lines; lines_ is shared by the sink and Call, hence the mutex.
    log::Logger::Instance().SetSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      if (line.find("接口:") != std::string_view::npos) lines_.emplace_back(line);
    });
  }
  void TearDown() override {
    log::Logger::Instance().SetSink(nullptr);
    log::Logger::Instance().SetStdout(true);
  }

  Answer Call(http::Request request) {
    {
      std::lock_guard lock(mutex_);
      lines_.clear();
    }
    http::Response response;
    // Preset to text/html so the content-type checks prove Index replaced it.
    response.SetHeader("Content-Type", "text/html");
    api_.Index(request, response);
    std::lock_guard lock(mutex_);
    return {response.Status(), std::string(response.Header("Content-Type")), response.Body(),
            lines_};
  }

  Module registry_;
  Api api_{Api::Options{
      .registry = &registry_,
      .now_seconds = [] { return kNow; },
      .secret = [](std::string_view appkey) { return appkey == "app1" ? "secret123" : ""; }}};
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The expected 501 envelope for a pipeline failure with the given message.
std::string Failure(std::string message) {
  return R"({"code":501,"data":null,"message":")" + message + R"("})";
}

TEST_F(PipelineTest, EachFailureWritesExactlyOneEnvelopeAndNoTimeLine) {
  // The Part's example signature: md5("pageindex=1pagesize=10" + "secret123") → 892384f9.
  const std::string stamp_now = "t=" + std::to_string(kNow);
  // Carries no t, so it serves both the missing-timestamp and the stale-timestamp cases.
  const std::string signed_ok = "slug=x&pageindex=1&pagesize=10&appkey=app1&sign=892384f9";
  struct Case {
    std::string name;
    http::Request request;
    std::string body;
  } cases[] = {
      {"unknown action", ApiCall("v1", "blog", "nothing"), Failure("无效的请求")},
      {"unknown version", ApiCall("v2", "blog", "details", "slug=a"), Failure("无效的请求")},
      {"action key is case-sensitive", ApiCall("v1", "blog", "Details", "slug=a"),
       Failure("无效的请求")},
      {"slug missing", ApiCall("v1", "blog", "details"), Failure("slug-{required:字段不能为空;}")},
      {"slug empty", ApiCall("v1", "blog", "details", "slug="),
       Failure("slug-{required:字段不能为空;}")},
      {"slug blanks", ApiCall("v1", "blog", "page", "slug=+%20%09"),
       Failure("slug-{required:字段不能为空;}")},
      {"token refused", ApiCall("v1", "test", "guarded", "token=abc"), Failure("Token验证失败")},
      {"no token", ApiCall("v1", "test", "guarded"), Failure("Token验证失败")},
      {"t absent", ApiCall("v1", "test", "signed", signed_ok), Failure("请求超时")},
      {"t 601 s old",
       ApiCall("v1", "test", "signed", signed_ok + "&t=" + std::to_string(kNow - 601)),
       Failure("请求超时")},
      {"timeout before appkey", ApiCall("v1", "test", "signed", "appkey=nobody"),
       Failure("请求超时")},
      {"unknown appkey",
       ApiCall("v1", "test", "signed", stamp_now + "&appkey=nobody&sign=892384f9"),
       Failure("appkey错误")},
      {"no appkey", ApiCall("v1", "test", "signed", stamp_now + "&sign=892384f9"),
       Failure("appkey错误")},
      {"signature in upper case",
       ApiCall("v1", "test", "signed",
               stamp_now + "&pageindex=1&pagesize=10&appkey=app1&sign=892384F9"),
       Failure("签名验证失败")},
      {"signed parameter changed",
       ApiCall("v1", "test", "signed",
               stamp_now + "&pageindex=2&pagesize=10&appkey=app1&sign=892384f9"),
       Failure("签名验证失败")},
      {"no signature",
       ApiCall("v1", "test", "signed", stamp_now + "&pageindex=1&pagesize=10&appkey=app1"),
       Failure("签名验证失败")},
  };
  // Even failures answer status 200 with a JSON content type; the error lives only in the
  // envelope's code.
  for (auto& c : cases) {
    Answer answer = Call(std::move(c.request));
    EXPECT_EQ(answer.body, c.body) << c.name;
    EXPECT_EQ(answer.status, 200) << c.name;
    EXPECT_EQ(answer.content_type, "application/json; charset=UTF-8") << c.name;
    EXPECT_TRUE(answer.time_lines.empty()) << c.name;
  }
}

TEST_F(PipelineTest, SignedCallsWithinTheTimeWindowAreHandled) {
  const std::string params = "slug=not-signed&pageindex=1&pagesize=10&appkey=app1&sign=892384f9";
  // 600 s old, now and an hour ahead are all accepted: only an age above 600 s is refused. The
  // slug is not part of the signature.
  for (int64_t stamp : {kNow - 600, kNow, kNow + 3600}) {
    Answer answer = Call(ApiCall("v1", "test", "signed", params + "&t=" + std::to_string(stamp)));
    EXPECT_EQ(answer.body, R"({"code":200,"data":"signed","message":"success"})") << stamp;
  }
  // "t" is read as an integer parameter: hexadecimal works too.
  char hex[32];
  std::snprintf(hex, sizeof hex, "0x%llx", static_cast<long long>(kNow));
  EXPECT_EQ(Call(ApiCall("v1", "test", "signed", params + "&t=" + hex)).body,
            R"({"code":200,"data":"signed","message":"success"})");
}

TEST_F(PipelineTest, SuccessLogsOneTimeLine) {
  Answer answer = Call(ApiCall("v1", "test", "echo", "who=ann&n=010"));
  // "010" becomes 8, so integers are read with base prefixes, as "0x10" becoming 16 shows below.
  EXPECT_EQ(answer.body,
            R"({"code":200,"data":{"n":8,"seen":"ann","who":"ann"},"message":"success"})");
  ASSERT_EQ(answer.time_lines.size(), 1u);
  const std::string& line = answer.time_lines[0];
  EXPECT_NE(line.find("[INFO] 接口:v1.test.echo，执行消耗的时间为:"), std::string::npos) << line;
  EXPECT_NE(line.find("毫秒"), std::string::npos) << line;
}

TEST_F(PipelineTest, ActionFailuresAreWrittenLikeSuccesses) {
  // The action's own 404 is written as a normal envelope and, unlike pipeline failures, still logs
  // one timing line.
  Answer answer = Call(ApiCall("v1", "test", "markup", "fail=1"));
  EXPECT_EQ(answer.body, R"({"code":404,"data":null,"message":"数据不存在"})");
  EXPECT_EQ(answer.time_lines.size(), 1u);
}

TEST_F(PipelineTest, EnvelopeEscapesMarkupSeparatorsAndBadBytes) {
  Answer answer = Call(ApiCall("v1", "test", "markup"));
  EXPECT_EQ(
      answer.body,
      R"({"code":200,"data":"中文\u003c\u2028\u2029\ufffd\u003e","message":"\u003cb\u003e\u0026\u003c/b\u003e"})");
}

TEST_F(PipelineTest, ParametersOverrideTheRouteParts) {
  struct Case {
    std::string name;
    http::Request request;
    std::string body;
  } cases[] = {
      {"query action", ApiCall("v1", "test", "echo", "action=other"),
       R"({"code":200,"data":"other","message":"success"})"},
      {"form action",
       MakeApiRequest(Target("/api/v1/test/echo").Form("action=other").Route("v1", "test", "echo")),
       R"({"code":200,"data":"other","message":"success"})"},
      {"query module and version", ApiCall("v9", "x", "other", "version=v1&module=test"),
       R"({"code":200,"data":"other","message":"success"})"},
      {"json body",
       MakeApiRequest(Target("/api/v1/test/echo")
                          .Post(R"({"who":"json","n":"0x10"})", "application/json")
                          .Route("v1", "test", "echo")),
       R"({"code":200,"data":{"n":16,"seen":"json","who":"json"},"message":"success"})"},
  };
  for (auto& c : cases) EXPECT_EQ(Call(std::move(c.request)).body, c.body) << c.name;
}

TEST_F(PipelineTest, ListWithoutPagingParametersReachesTheAction) {
  // No database is configured here: the content query answers an empty page.
  Answer answer = Call(ApiCall("v1", "blog", "postlist"));
  // The list action runs without paging parameters and answers an empty page.
  EXPECT_EQ(answer.body, R"({"code":200,"data":{"count":0,"list":[]},"message":"success"})");
  EXPECT_EQ(answer.time_lines.size(), 1u);
}

}  // namespace
}  // namespace vantry::api
