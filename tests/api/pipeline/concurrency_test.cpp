#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "../../fixtures/api/api_request.h"
#include "api/api.h"
#include "framework/log/log.h"
#include "test_actions.h"

namespace vantry::api {
namespace {

// Many concurrent calls of one registered action, each with its own parameters:
// every answer must carry its own request's values, never another's.
TEST(PipelineConcurrencyTest, RequestsNeverSeeEachOthersParameters) {
  Module registry;
  testing::InitTestRegistry(registry);
  Api api(registry);
  log::Logger::Instance().SetStdout(false);

  constexpr int kThreads = 8;
  constexpr int kCallsPerThread = 250;
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kCallsPerThread; ++i) {
        std::string who = "t" + std::to_string(t) + "-" + std::to_string(i);
        http::Request request = vantry::testing::ApiCall("v1", "test", "echo",
                                                         "who=" + who + "&n=" + std::to_string(i));
        http::Response response;
        api.Index(request, response);
        std::string want = R"({"code":200,"data":{"n":)" + std::to_string(i) + R"(,"seen":")" +
                           who + R"(","who":")" + who + R"("},"message":"success"})";
        if (response.Body() != want) ++mismatches;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  log::Logger::Instance().SetStdout(true);

  EXPECT_EQ(mismatches.load(), 0);
  // The shared object never held a request.
  auto* shared = dynamic_cast<base::BaseApi*>(registry.Getapi("v1.test.echo").get());
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->Req, nullptr);
}

}  // namespace
}  // namespace vantry::api
