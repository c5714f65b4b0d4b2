// The server that bench/http.sh measures: the site root given on the command
// line, and GET /fixed answering a fixed 20 KB text.
//
//   vantry_http_bench_server <port> <site root> [log dir [handler threads]]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/http/server.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <port> <site root> [log dir]\n", argv[0]);
    return 2;
  }
  vantry::http::Server server;
  auto& options = server.options();
  options.http_port = std::atoi(argv[1]);
  options.server_root = argv[2];
  options.log_path = argc > 3 ? argv[3] : "";
  options.log_stdout = false;
  options.access_log = !options.log_path.empty();
  if (argc > 4) options.threads = std::atoi(argv[4]);

  const std::string fixed(20 * 1024, 'x');
  server.router().BindHandler(
      "/fixed",
      [&fixed](vantry::http::Request&, vantry::http::Response& response) {
        response.SetHeader("Content-Type", "text/plain; charset=utf-8");
        response.Write(fixed);
      },
      "bench");

  if (std::string error = server.Prepare(); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  if (std::string error = server.Run(); !error.empty()) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  return 0;
}
