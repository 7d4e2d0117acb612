// The response of one intercepted call: fault or result, and the out-parameters written
// back through the caller's pointers.
#pragma once

#include "call_frame.h"
#include "call_results.h"
#include "http_transport.h"

namespace quenby::surrogate {

// On S_OK *remoteResult holds the remote method's HRESULT or the fault's mapping.
HRESULT DecodeResponse(CallFrame* frame, const HttpTransport* transport,
                       const std::string& methodName, const std::string& prefix,
                       HRESULT* remoteResult);

// The HRESULT a fault code stands for, before any detail is read; S_FALSE asks for the
// detail's errorcode (client and server faults).
HRESULT MapFaultCode(const std::string& faultCode);

}  // namespace quenby::surrogate
