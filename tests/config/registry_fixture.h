// Class registrations written for one test and removed afterwards.
#pragma once

#include "wine_test.h"
#include "system_owners.h"

#include <string>
#include <vector>

namespace quenby::config::test {

class RegistryFixture {
  public:
    RegistryFixture() = default;
    RegistryFixture(const RegistryFixture&) = delete;
    RegistryFixture& operator=(const RegistryFixture&) = delete;
    ~RegistryFixture() {
        for (auto it = keys_.rbegin(); it != keys_.rend(); ++it)
            quenby::test::DeleteRegistryTree(HKEY_CLASSES_ROOT, *it);
    }
    // Sets a default value under HKEY_CLASSES_ROOT; the top key is removed at the end.
    void Default(const std::wstring& key, const std::wstring& value) {
        Own(key);
        quenby::test::SetRegistryDefault(HKEY_CLASSES_ROOT, key, value);
    }
    void Value(const std::wstring& key, const std::wstring& name, const std::wstring& value) {
        Own(key);
        quenby::test::SetRegistryString(HKEY_CLASSES_ROOT, key, name, value);
    }
    void Key(const std::wstring& key) {
        Own(key);
        RegKey k;
        k.Create(HKEY_CLASSES_ROOT, key.c_str());
    }

  private:
    // The first two levels ("CLSID\{...}", "TypeLib\{...}") or a lone top key.
    void Own(const std::wstring& key) {
        size_t cut = key.find(L'\\');
        if (key.compare(0, 6, L"CLSID\\") == 0 || key.compare(0, 8, L"TypeLib\\") == 0 ||
            key.compare(0, 10, L"Interface\\") == 0)
            cut = key.find(L'\\', cut + 1);
        const std::wstring top = key.substr(0, cut);
        for (const auto& k : keys_)
            if (k == top) return;
        keys_.push_back(top);
    }
    std::vector<std::wstring> keys_;
};

}  // namespace quenby::config::test
