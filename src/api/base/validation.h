// Validation of a parameter record by the `gvalid` tags of its fields.
//
// A tag reads [name@]rules[#messages]: rules separated by "|", optional messages
// (one per rule, same order) separated by "|", blanks around the parts ignored.
// Failures are reported under the name (the field's name when none is given),
// keyed by rule name with the tag's message or the rule's default.
//
// Rules (the field's value as text, trimmed of blanks):
//   required            not empty                         "字段不能为空"
//   integer             a decimal integer                 "必须是整数"
//   float               a decimal number                  "必须是数字"
//   min:N / max:N       a number not below / above N      "不能小于N" / "不能大于N"
//   between:A,B         a number from A to B              "必须在A到B之间"
//   length:A,B          A to B characters                 "长度必须在A到B之间"
//   min-length:N        at least N characters             "长度不能小于N"
//   max-length:N        at most N characters              "长度不能大于N"
//   in:A,B,…            one of the listed texts           "取值不在允许范围内"
// Every rule but "required" passes an empty value. An unknown rule always fails
// with "未知的校验规则", so that a mistyped tag shows at once.
//
// Pure functions; safe for concurrent use.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "api/base/anyrecord.h"

namespace vantry::api::base {

// Name → (rule → message).
using ValidationError = std::map<std::string, std::map<std::string, std::string>>;

// nullopt when every rule of every tagged field passes (or there is no record).
std::optional<ValidationError> ValidateRecord(const AnyRecord& record);

// Every message of the error joined by "; ", for the diagnostic print.
std::string JoinMessages(const ValidationError& error);

}  // namespace vantry::api::base
