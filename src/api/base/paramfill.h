// Filling a parameter record from request parameters, and the text-to-number
// rules of API parameters.
//
// Pure functions; safe for concurrent use on distinct records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "api/base/anyrecord.h"
#include "api/base/requestsource.h"

namespace vantry::api::base {

// The request parameter name a field answers to: its `param` tag, else its
// `params` tag, else its `p` tag (the first that is present and not empty);
// empty when it has none of them.
std::string FieldParamName(const FieldDesc& field);

// An integer parameter text read leniently, as a web form is:
//   "0x1f"/"0X1F" (more than two characters, hexadecimal rest) → hexadecimal;
//   "017" (more than one character, octal rest)                → octal;
//   "-12", "+12"                                                → decimal;
//   "2.9", "-2.9", "1e3"                                        → cut toward zero;
//   anything else ("", "abc", " 12")                            → 0.
// Values beyond the 64-bit range saturate.
int64_t ParseIntParam(std::string_view text);

// A strict decimal integer with an optional sign; nullopt otherwise.
std::optional<int64_t> ParseDecimal(std::string_view text);

// Boolean reading of a text: false for "", "0", "no", "off" and "false" in any
// letter case, true for everything else.
bool ParseBool(std::string_view text);

// Assigns each parameter to a field of `record`: first to the field whose
// FieldParamName equals the parameter's name; then any parameter left over to
// a field not filled that way whose own name equals the parameter's name when
// letter case and "-", "_", "." and blanks are ignored (so pageindex, PageIndex
// and page_index all reach a field PageIndex). Texts are converted to the
// field's type; a text that does not convert leaves the field as it was.
void FillRecord(AnyRecord& record, const ParamMap& params);

}  // namespace vantry::api::base
