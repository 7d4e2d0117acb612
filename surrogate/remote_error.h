// The server object's error information, set on the calling thread after a failed call as
// the local object would leave it.
#pragma once

#include "response_decoder.h"

namespace quenby::surrogate {

// With a description, the thread's error information for the interface; without one, none,
// so that no earlier call's is taken for this one's.
void SetCallerErrorInfo(REFIID iid, const RemoteError& error);

}  // namespace quenby::surrogate
