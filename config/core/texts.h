// The program's own texts, kept as string resources of the running program.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

namespace quenby::config {

// The string resource of that number in this program, or an empty text.
std::wstring LoadText(UINT id);

// The text with %1, %2, ... replaced by the values in order.
std::wstring FillText(const std::wstring& format, std::initializer_list<std::wstring> values);

// The system's message text for a code, without inserts and trailing line breaks; empty when
// the system has none.
std::wstring PlatformText(HRESULT code);

// The same, reading "Error 0x........" for a code the system has no text for.
std::wstring SystemMessage(HRESULT code);

// The code as "0x8000FFFF".
std::wstring CodeText(HRESULT code);

// What an error box says about a failed operation (a text id such as IDS_OP_ADD): the
// system's text for the code; where this program knows better what the code means for it,
// or the system has no text, the operation, that meaning and the code.
std::wstring ErrorText(HRESULT code, UINT operationId);

}  // namespace quenby::config
