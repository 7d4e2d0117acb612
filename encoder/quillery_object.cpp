#include "quillery_object.h"

#include "com_owners.h"
#include "errors.h"
#include "memory_stream.h"
#include "system_owners.h"

#include <new>

namespace quenby::encoder {

namespace {

void ParseGuids(BSTR clsidText, BSTR iidText, CLSID& clsid, IID& iid) {
    Check(CLSIDFromString(clsidText, &clsid));
    Check(IIDFromString(iidText, &iid));
}

}  // namespace

QuilleryObject::QuilleryObject(IUnknown* outer, BlockAllocator allocate)
    : Aggregatable(outer), allocate_(allocate) {}

void* QuilleryObject::FindInterface(REFIID riid) {
    if (riid == IID_IEncodeTLB) return static_cast<IEncodeTLB*>(this);
    if (riid == IID_IEncodeVtable) return static_cast<IEncodeVtable*>(this);
    if (riid == IID_IEncodeDispatch) return static_cast<IEncodeDispatch*>(this);
    return nullptr;
}

template <class Run>
HRESULT QuilleryObject::Encode(IStream* callerStream, Run&& run) {
    ComPtr<IStream> priv;
    Check(CreateMemoryStream(priv.Put(), allocate_));
    const HRESULT result = run(priv.Get());
    // A failed encoding leaves a partial description behind: it never reaches the caller.
    if (FAILED(result)) return result;
    if (result == S_OK && callerStream) {
        const std::vector<std::uint8_t> bytes = MemoryStreamBytes(priv.Get());
        if (!bytes.empty())
            Check(callerStream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr));
    }
    return result;
}

STDMETHODIMP QuilleryObject::EncodeMethod(ITypeLib* lpItlb, BSTR bstrCLSID, BSTR bstrIID,
                                          LONG iMethod, LONG* piStackSize, IStream* pRemStream) {
    Lock lock(lock_);
    if (!lpItlb || !piStackSize) return E_POINTER;
    *piStackSize = 0;
    return Guarded([&]() -> HRESULT {
        LONG stackSize = -1;
        const HRESULT hr = Encode(pRemStream, [&](IStream* priv) {
            CLSID clsid;
            IID iid;
            ParseGuids(bstrCLSID, bstrIID, clsid, iid);
            return engine_.EncodeBySlot(lpItlb, clsid, iid, iMethod, &stackSize, priv);
        });
        // Failure leaves the caller's stack size at the 0 set above; the local value is handed
        // over only on success.
        if (FAILED(hr)) return hr;
        *piStackSize = stackSize;
        return hr;
    });
}

STDMETHODIMP QuilleryObject::EncodeMethod2(ITypeLib* lpItlb, BSTR bstrCLSID, BSTR bstrIID,
                                           BSTR bstrMethodName, LONG* piMethodNum,
                                           LONG* piStackSize, IStream* pRemStream) {
    Lock lock(lock_);
    if (!lpItlb || !piMethodNum || !piStackSize) return E_POINTER;
    *piMethodNum = -1;
    *piStackSize = 0;
    return Guarded([&]() -> HRESULT {
        // Both results stay local until Encode is done, so a failure, even in the final copy,
        // leaves the caller with -1 and 0.
        LONG slot = -1;
        LONG stackSize = -1;
        const HRESULT hr = Encode(pRemStream, [&](IStream* priv) {
            CLSID clsid;
            IID iid;
            ParseGuids(bstrCLSID, bstrIID, clsid, iid);
            return engine_.EncodeByName(lpItlb, clsid, iid, bstrMethodName, &slot, &stackSize,
                                        priv);
        });
        if (FAILED(hr)) return hr;
        *piMethodNum = slot;
        *piStackSize = stackSize;
        return hr;
    });
}

STDMETHODIMP QuilleryObject::IsEncodableInterface(ITypeLib* lpItlb, BSTR bstrCLSID, BSTR bstrIID) {
    Lock lock(lock_);
    if (!lpItlb) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        CLSID clsid;
        IID iid;
        ParseGuids(bstrCLSID, bstrIID, clsid, iid);
        return engine_.CheckEncodable(lpItlb, clsid, iid);
    });
}

// Keeps no state between calls, so it needs no lock.
STDMETHODIMP QuilleryObject::EncodeSlot(ITypeLib* lpItlb, BSTR bstrIID, LONG iSlot,
                                        LONG* piStackSize, IStream* pRemStream) {
    if (!lpItlb || !piStackSize) return E_POINTER;
    *piStackSize = 0;
    return Guarded([&]() -> HRESULT {
        IID iid;
        Check(IIDFromString(bstrIID, &iid));
        return vtable_.EncodeSlot(lpItlb, iid, iSlot, piStackSize, pRemStream);
    });
}

STDMETHODIMP QuilleryObject::EncodeOperation(ITypeLib* lpItlb, BSTR bstrIID, BSTR bstrOperation,
                                             LONG* piSlot, LONG* piStackSize, IStream* pRemStream) {
    if (!lpItlb || !piSlot || !piStackSize) return E_POINTER;
    *piSlot = -1;
    *piStackSize = 0;
    return Guarded([&]() -> HRESULT {
        IID iid;
        Check(IIDFromString(bstrIID, &iid));
        return vtable_.EncodeOperation(lpItlb, iid, bstrOperation, piSlot, piStackSize, pRemStream);
    });
}

STDMETHODIMP QuilleryObject::IsCarriedInterface(ITypeLib* lpItlb, BSTR bstrIID) {
    if (!lpItlb) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        IID iid;
        Check(IIDFromString(bstrIID, &iid));
        return vtable_.IsCarried(lpItlb, iid);
    });
}

STDMETHODIMP QuilleryObject::EncodeMember(ITypeLib* lpItlb, BSTR bstrIID, BSTR bstrOperation,
                                          IStream* pRemStream) {
    if (!lpItlb) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        IID iid;
        Check(IIDFromString(bstrIID, &iid));
        return dispatch_.EncodeMember(lpItlb, iid, bstrOperation, pRemStream);
    });
}

STDMETHODIMP QuilleryObject::EncodeDispid(ITypeLib* lpItlb, BSTR bstrIID, LONG iMemberId,
                                          LONG iInvokeKind, IStream* pRemStream) {
    if (!lpItlb) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        IID iid;
        Check(IIDFromString(bstrIID, &iid));
        return dispatch_.EncodeDispid(lpItlb, iid, iMemberId, iInvokeKind, pRemStream);
    });
}

STDMETHODIMP QuilleryObject::IsCarriedDispinterface(ITypeLib* lpItlb, BSTR bstrIID) {
    if (!lpItlb) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        IID iid;
        Check(IIDFromString(bstrIID, &iid));
        return dispatch_.IsCarried(lpItlb, iid);
    });
}

HRESULT QuilleryObject::Create(IUnknown* outer, REFIID riid, void** ppv) {
    return CreateInstance(outer, riid, ppv, [&] { return new QuilleryObject(outer); });
}

}  // namespace quenby::encoder
