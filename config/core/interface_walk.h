// The registered interfaces an instance of a class answers to, each judged encodable or not.
#pragma once

#include "object_data.h"

#include <encode_tlb.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quenby::config {

// Number of subkeys of HKCR\Interface that can be enumerated: the length of the walk.
unsigned short CountInterfaces();

// Makes the class item's instance (in-process server, handler or local server) through its
// class object, which is held only meanwhile; a failure leaves the item holding nothing.
HRESULT CreateClassInstance(CObjectData& data);

struct InterfaceEntry {
    std::wstring name;
    std::wstring iidText;  // the interface key's name
    IID iid;
    bool encodable;
    std::optional<std::wstring> typeLibraryPath;
};

// Called with each readable interface name before the instance is asked for it.
using InterfaceProgress = std::function<void(const std::wstring& name)>;

// Asks the instance for every interface under HKCR\Interface; the ones it answers to are
// returned, encodable when their type library loads (and is registered) and the encoder
// says S_OK for it.
std::vector<InterfaceEntry> WalkInterfaces(IUnknown* instance, IEncodeTLB* encoder,
                                           const std::wstring& clsidText,
                                           const InterfaceProgress& progress);

// The encoder's verdict on one interface of a type library file: encodable as it always
// was, or with at least one method the bridge carries; false when the file does not load.
bool IsEncodable(IEncodeTLB* encoder, const std::wstring& typeLibraryPath,
                 const std::wstring& clsidText, const std::wstring& iidText);

}  // namespace quenby::config
