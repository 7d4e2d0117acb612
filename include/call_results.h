// The HRESULTs the surrogate gives a client for what the wire answered instead of a result.
#pragma once

#include <windows.h>

namespace quenby {

// An HTTP status other than 200, OR'd into the low word, but for these two:
inline constexpr HRESULT kHttpStatusBase = static_cast<HRESULT>(0x80040000);
// 401: the endpoint wants credentials, or refused those sent (ERROR_LOGON_FAILURE).
inline constexpr HRESULT kNotAuthenticated = static_cast<HRESULT>(0x8007052E);
// 403: the endpoint refuses this caller whatever it sends (E_ACCESSDENIED).
inline constexpr HRESULT kForbidden = static_cast<HRESULT>(0x80070005);
// A fault whose code is SOAP-ENV:VersionMismatch or SOAP-ENV:MustUnderstand.
inline constexpr HRESULT kFaultVersionMismatch = static_cast<HRESULT>(0x80040001);
inline constexpr HRESULT kFaultMustUnderstand = static_cast<HRESULT>(0x80040002);
// A fault whose code maps to nothing else.
inline constexpr HRESULT kUnmappedFault = static_cast<HRESULT>(0x80048000);

}  // namespace quenby
