// The response of one intercepted call: fault or result, and the out-parameters written
// back through the caller's pointers.
#pragma once

#include "call_frame.h"
#include "call_results.h"
#include "http_transport.h"

#include <string>

namespace quenby::surrogate {

// What the server's object said of its failure, when the response carries it.
struct RemoteError {
    std::wstring description;
    std::wstring source;
};

// On S_OK *remoteResult holds the remote method's HRESULT or the fault's mapping, and
// *error (when given) the failure's description, empty without one.
HRESULT DecodeResponse(CallFrame* frame, const HttpTransport* transport,
                       const std::string& methodName, const std::string& prefix,
                       HRESULT* remoteResult, RemoteError* error = nullptr);

// The HRESULT a fault code stands for, before any detail is read; S_FALSE asks for the
// detail's errorcode (client and server faults).
HRESULT MapFaultCode(const std::string& faultCode);

}  // namespace quenby::surrogate
