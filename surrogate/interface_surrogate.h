// One catalogued interface of one object surrogate. Its virtual table is IUnknown's three
// methods and the 29 method thunks: every other call becomes a SOAP exchange.
#pragma once

#include "raii.h"
#include "request_serializer.h"
#include "stack_size.h"

#include <encode_tlb.h>

namespace quenby::surrogate {

class ObjectSurrogate;

struct InterfaceSurrogate {
    // The virtual table comes first: the client calls through it.
    void* const* vtable;
    ObjectSurrogate* control;
    GUID clsid;
    Bstr clsidText;
    GUID iid;
    Bstr iidText;
    LONG refCount = 0;
    ComPtr<ITypeLib> typeLibrary;
    ComPtr<IEncodeTLB> encoder;
    CriticalSection lock;
    SerializerTexts texts;  // endpoint URL, namespace, CLSID and IID texts, ANSI
    SlotSizes slotSizes;    // what each slot's caller pushed

    InterfaceSurrogate(ObjectSurrogate* control, REFCLSID clsid, REFIID iid, ITypeLib* typeLibrary,
                       const SlotSizes& sizes);
    InterfaceSurrogate(const InterfaceSurrogate&) = delete;
    InterfaceSurrogate& operator=(const InterfaceSurrogate&) = delete;

    HRESULT InitializeSerializer();
    // The whole of one intercepted call; returns the caller's HRESULT.
    HRESULT HandleCall(uint32_t slot, const uint32_t* arguments);

    IUnknown* AsUnknown() { return reinterpret_cast<IUnknown*>(this); }
};

}  // namespace quenby::surrogate
