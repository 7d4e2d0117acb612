// The entries the helper program adds, so that the tests can look for them.
#pragma once

#include <string>

namespace quenby::test {

inline std::wstring HelperClass(const std::wstring& tag, int i) {
    return L"{" + tag + L"-" + std::to_wstring(i) + L"}";
}
inline const wchar_t kHelperIid[] = L"{11111111-2222-3333-4444-555555555555}";

}  // namespace quenby::test
