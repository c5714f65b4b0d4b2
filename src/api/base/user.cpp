/*
 * Gives User its lookups, password check and record type; each lookup returns nullopt and
 * ValidatePassword returns false whatever the input.
 */
#include "api/base/user.h"

namespace vantry::api::base {

std::optional<User> User::GetByToken(std::string_view token) const {
  return std::nullopt;
}

std::optional<User> User::GetById(int64_t id) const {
  return std::nullopt;
}

bool User::ValidatePassword(std::string_view password) const {
  return false;
}

const RecordType& User::Type() {
  static const RecordType type =
      RecordBuilder<base::User>("User").Field("User", &base::User::User).Build();
  return type;
}

}  // namespace vantry::api::base
