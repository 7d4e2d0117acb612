// Describes one method of an interface, as the caller's type library declares it, as an
// EncodedMethod, and counts the bytes its arguments take on the stack.
#pragma once

#include "com_owners.h"

#include <cstdint>

namespace quenby::encoder {

class StreamWriter;

// One operation at a time: the call state lives in the fields from entry to return.
// The description is written at the stream's position and the stream is left there.
class MethodEncoder {
  public:
    HRESULT EncodeBySlot(ITypeLib* typeLib, REFCLSID clsid, REFIID iid, LONG slot, LONG* stackSize,
                         IStream* out);
    // slot may be null.
    HRESULT EncodeByName(ITypeLib* typeLib, REFCLSID clsid, REFIID iid, const wchar_t* name,
                         LONG* slot, LONG* stackSize, IStream* out);
    HRESULT CheckEncodable(ITypeLib* typeLib, REFCLSID clsid, REFIID iid);

  private:
    struct Interface {
        ComPtr<ITypeInfo> info;
        UINT functionCount = 0;
        UINT baseCount = 0;
    };
    class Operation;

    bool FindInterface(Interface& found);
    bool BaseIsIUnknown(const Interface& found);
    void WriteHeader(StreamWriter& w);
    void WriteInterfaceRecord(StreamWriter& w, ITypeInfo* info);
    // Returns the position of the first parameter entry.
    ULONGLONG WriteMethodRecord(StreamWriter& w, ITypeInfo* info, UINT index);
    void WriteTypeCode(StreamWriter& w, const TYPEDESC& type, bool counting, bool behindPointer);
    // The header, the interface record and, for a function of the interface, its method
    // record; the parameter list offset is patched in afterwards.
    void WriteDescription(StreamWriter& w, const Interface& found);

    ComPtr<ITypeLib> typeLib_;
    CLSID clsid_ = GUID_NULL;
    IID iid_ = GUID_NULL;
    LONG methodNumber_ = -1;
    LONG stackSize_ = 0;
    ComPtr<IStream> stream_;
    ULONGLONG origin_ = 0;
};

}  // namespace quenby::encoder
