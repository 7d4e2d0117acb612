// The program's own texts, kept as string resources of the running program.
#pragma once

#include <windows.h>

#include <string>

namespace quenby::steerage {

// The string resource of that number in this program, or an empty text.
std::wstring LoadText(UINT id);

// The system's message text for a code, without inserts and trailing line breaks; a code
// the system has no text for reads "Error 0x........".
std::wstring SystemMessage(HRESULT code);

}  // namespace quenby::steerage
