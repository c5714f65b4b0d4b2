// The error of an API call whose action key is not registered.
#pragma once

#include <exception>
#include <string>

namespace vantry::api::exception {

class InvalidApiException : public std::exception {
 public:
  const char* what() const noexcept override { return "无效的请求"; }
  std::string Error() const { return what(); }
};

}  // namespace vantry::api::exception
