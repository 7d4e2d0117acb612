// What an object says of its failed call through IErrorInfo, taken off the serving thread
// so that it cannot reach a later call.
#pragma once

#include <windows.h>
#include <unknwn.h>
#include <oleauto.h>

#include <string>

namespace quenby::extension {

// The response's error element for the thread's error information, when the object supports
// it for the interface and it has a description; otherwise empty, and the response is as
// without. The thread's error information is cleared either way.
std::string TakeErrorElement(IUnknown* object, REFIID iid);

// The same element for a description and source the object gave some other way (an
// EXCEPINFO); empty without a description.
std::string ErrorElement(BSTR description, BSTR source);

}  // namespace quenby::extension
