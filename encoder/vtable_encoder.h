// Describes the methods of an interface's vtable, its bases' included, in the second
// revision of the EncodedMethod format (IEncodeVtable).
#pragma once

#include "com_owners.h"

namespace quenby::encoder {

class StreamWriter;

// Keeps nothing between calls.
class VtableEncoder {
  public:
    HRESULT EncodeSlot(ITypeLib* typeLib, REFIID iid, LONG slot, LONG* stackSize, IStream* out);
    HRESULT EncodeOperation(ITypeLib* typeLib, REFIID iid, const wchar_t* operation, LONG* slot,
                            LONG* stackSize, IStream* out);
    HRESULT IsCarried(ITypeLib* typeLib, REFIID iid);
};

}  // namespace quenby::encoder
