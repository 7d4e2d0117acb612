// Describes the members of a dispinterface without a vtable of its own, each invoked by its
// DISPID, in the dispatch form of the second revision (IEncodeDispatch).
#pragma once

#include "com_owners.h"

namespace quenby::encoder {

// Keeps nothing between calls.
class DispatchEncoder {
  public:
    HRESULT EncodeMember(ITypeLib* typeLib, REFIID iid, const wchar_t* operation, IStream* out);
    HRESULT EncodeDispid(ITypeLib* typeLib, REFIID iid, LONG memberId, LONG invokeKind,
                         IStream* out);
    HRESULT IsCarried(ITypeLib* typeLib, REFIID iid);
};

}  // namespace quenby::encoder
