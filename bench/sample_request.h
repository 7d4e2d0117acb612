// The sample request of SOAP 1.1: a GetLastTradePrice call with a TransactionID entry.
#pragma once

#include <string>

namespace quenby::bench {

// The host the sample request is addressed to.
constexpr const char* SampleHost = "www.stockquoteserver.com";

// Builds the sample request and writes it whole, HTTP header lines included, into text.
// Returns null on success, else the message that names the step that failed.
const char* WriteSampleRequest(std::string& text);

}  // namespace quenby::bench
