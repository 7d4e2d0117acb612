// One catalogued interface of one object surrogate. Its virtual table is IUnknown's three
// methods and the 29 method thunks, or for a wider interface one thunk for each of its
// slots (IDispatch's four answered here for a dual interface and for a dispinterface
// without a vtable of its own): every other call becomes a SOAP exchange.
#pragma once

#include "com_owners.h"
#include "system_owners.h"
#include "request_serializer.h"
#include "stack_size.h"

#include <encode_tlb.h>
#include <encode_vtable.h>

#include <memory>
#include <vector>

namespace quenby::surrogate {

class ObjectSurrogate;

// What a call reads of its surrogate; replaced whole by InitializeSerializer, so that a
// call holds its own copy and no one waits for a call to finish to replace it.
struct SerializerState {
    ComPtr<IEncodeVtable> encoder;
    Bstr clsidText;
    Bstr iidText;
    SerializerTexts texts;  // endpoint URL, namespace, CLSID and IID texts, ANSI

    // What the encoder gave for a slot, with the parts made from it. The encoder reads only
    // the surrogate's type library (held for its life), the IID and the slot, all fixed
    // for this state, so its answer is too. Touched only under the surrogate's call lock.
    struct Described {
        std::vector<uint8_t> description;
        PacketParts parts;
    };
    // One entry per slot of the surrogate's table.
    mutable std::vector<std::unique_ptr<const Described>> described;
};

struct InterfaceSurrogate {
    // The virtual table comes first: the client calls through it.
    void* const* vtable;
    ObjectSurrogate* control;
    GUID clsid;
    GUID iid;
    LONG refCount = 0;
    ComPtr<ITypeLib> typeLibrary;
    // Held for the whole of every intercepted call: calls through one surrogate take turns.
    CriticalSection lock;
    // Guards `state` only, never across an exchange.
    CriticalSection stateLock;
    std::shared_ptr<const SerializerState> state;
    SlotSizes slotSizes;  // what each slot's caller pushed
    const bool dual;      // IDispatch's slots answered in-process, see dispatch_surrogate.h
    // A dispinterface without a vtable of its own: IDispatch's slots answered in-process,
    // each member invoked going out as a call of its dispatch description.
    const bool dispatchOnly;
    // The table of an interface wider than the default one; empty otherwise.
    std::vector<void*> wideTable;

    InterfaceSurrogate(ObjectSurrogate* control, REFCLSID clsid, REFIID iid, ITypeLib* typeLibrary,
                       const SlotSizes& sizes);
    InterfaceSurrogate(const InterfaceSurrogate&) = delete;
    InterfaceSurrogate& operator=(const InterfaceSurrogate&) = delete;

    HRESULT InitializeSerializer();
    // The whole of one intercepted call; returns the caller's HRESULT.
    HRESULT HandleCall(uint32_t slot, const uint32_t* arguments);
    // The same for a call the description of which comes from elsewhere (a dispinterface
    // member's, in its vtable form), with its argument area laid out as a vtable call's.
    HRESULT HandleDescribedCall(const std::vector<uint8_t>& description, const uint32_t* arguments);
    // The encoder the calls of this surrogate ask.
    ComPtr<IEncodeVtable> Encoder();

    IUnknown* AsUnknown() { return reinterpret_cast<IUnknown*>(this); }

  private:
    // The state calls read now; null before InitializeSerializer.
    std::shared_ptr<const SerializerState> CurrentState();
    // The exchange of a described call, under the call lock.
    HRESULT Exchange(const SerializerTexts& texts, const SerializerState::Described& use,
                     const uint32_t* arguments);
};

}  // namespace quenby::surrogate
