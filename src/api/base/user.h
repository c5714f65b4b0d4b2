// The API user that the request pipeline hands to an action. There is no user
// store behind it: no token and no id ever finds a user, so every action that
// requires a token is refused. A plain value; safe to copy between threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "framework/value/record.h"

namespace vantry::api::base {

struct User {
  vantry::Value User;  // the user's own data; nothing sets it

  int64_t GetId() const { return 0; }
  std::string GetToken() const { return {}; }
  // The user a token belongs to; never found.
  std::optional<base::User> GetByToken(std::string_view token) const;
  std::optional<base::User> GetById(int64_t id) const;
  bool ValidatePassword(std::string_view password) const;
  bool CheckId(int64_t id) const { return true; }

  static const RecordType& Type();
};

}  // namespace vantry::api::base
