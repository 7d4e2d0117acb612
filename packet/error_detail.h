// The rich error of a failed call as the response carries it, in the system's own namespace:
// the element follows the out-parameters, and only a failure with a description has one.
#pragma once

namespace quenby {

constexpr const char* kErrorPrefix = "q";
constexpr const char* kErrorElement = "error";
constexpr const char* kErrorDescription = "description";
constexpr const char* kErrorSource = "source";

}  // namespace quenby
