// What the object browser keeps with each class item and each encodable interface item.
#pragma once

#include "dynamic_object.h"
#include "com_owners.h"

#include <optional>
#include <string>

namespace quenby::config {

class CObjectData : public DynamicObject {
  public:
    enum Kind { kNone = 0, kClass = 1, kInterface = 2 };

    static RuntimeClass runtimeClass;
    const RuntimeClass& GetRuntimeClass() const override { return runtimeClass; }
    // Made through the run-time class list, as the tree makes its item data.
    static CObjectData* Create();

    // The class object and the instance; the destructor does the same.
    void ReleaseObjects();
    ~CObjectData() override { ReleaseObjects(); }

    // The GUID in the braced form of the registry.
    std::wstring GuidText() const;

    int kind = kNone;
    GUID guid = GUID_NULL;
    std::wstring progId;  // at most 63 characters
    int encodable = 0;
    int image = 0;
    ComPtr<IClassFactory> classFactory;
    ComPtr<IUnknown> instance;
    std::optional<std::string> typeLibraryPath;  // ANSI; none when it was not found
};

}  // namespace quenby::config
