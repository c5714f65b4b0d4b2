// The program's entry: preparation, the greeting, and the one command `start`.
#include <re2/re2.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "boot/boot.h"
#include "framework/config/config.h"
#include "framework/http/server.h"
#include "framework/log/log.h"
#include "service/yuqueservice.h"

namespace vantry {
namespace {

// Arguments that look like -name or --name=value are options; the others are
// plain arguments, the program's own path first. The command is the second one.
std::vector<std::string> PlainArguments(int argc, char** argv) {
  static const RE2 kOption(R"(^\-{1,2}([\w\?\.\-]+)={0,1}(.*)$)");
  std::vector<std::string> plain;
  for (int i = 0; i < argc; ++i) {
    if (!RE2::FullMatch(argv[i], kOption)) plain.emplace_back(argv[i]);
  }
  return plain;
}

int Start(http::Server& server) {
  if (config::String("setting.sourceType") == "yuque") service::YuQueService().Load();
  std::string problem = server.Run();
  if (!problem.empty()) log::Fatal(problem);
  return 0;
}

}  // namespace
}  // namespace vantry

int main(int argc, char** argv) {
  using namespace vantry;
  // Without TZ, glibc looks at /etc/localtime again on every local-time
  // conversion (twenty of them for a list page); naming the file reads it once.
  // A change of the machine's time zone then takes effect at the next start.
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 1);
  http::Server server;
  boot::Prepare(server);

  std::printf("Hello,Vantry!请用浏览器打开本地站点 http://127.0.0.1:%lld\n",
              static_cast<long long>(config::Int("setting.httpPort")));
  std::fflush(stdout);

  const std::map<std::string, std::function<int()>> commands = {
      {"start", [&server] { return Start(server); }},
  };
  std::vector<std::string> plain = PlainArguments(argc, argv);
  if (plain.size() < 2) return 0;
  auto command = commands.find(plain[1]);
  if (command == commands.end()) return 0;
  return command->second();
}
