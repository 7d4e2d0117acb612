// The Quillery COM object: IEncodeTLB over one MethodEncoder, one call at a time, and
// IEncodeVtable and IEncodeDispatch beside it.
#pragma once

#include "com_server.h"
#include "dispatch_encoder.h"
#include "encode_tlb.h"
#include "encode_vtable.h"
#include "method_encoder.h"
#include "memory_stream.h"
#include "system_owners.h"
#include "vtable_encoder.h"

namespace quenby::encoder {

class QuilleryObject final : public com::Aggregatable<IEncodeTLB>,
                             public IEncodeVtable,
                             public IEncodeDispatch {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        return Aggregatable::QueryInterface(riid, ppv);
    }
    STDMETHODIMP_(ULONG) AddRef() override { return Aggregatable::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return Aggregatable::Release(); }
    // With an outer unknown the object is aggregated and answers through it.
    explicit QuilleryObject(IUnknown* outer = nullptr, BlockAllocator allocate = &GlobalAlloc);
    // The class object's creation; an aggregating outer object must ask for IUnknown.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);
    STDMETHODIMP EncodeMethod(ITypeLib* lpItlb, BSTR bstrCLSID, BSTR bstrIID, LONG iMethod,
                              LONG* piStackSize, IStream* pRemStream) override;
    STDMETHODIMP EncodeMethod2(ITypeLib* lpItlb, BSTR bstrCLSID, BSTR bstrIID, BSTR bstrMethodName,
                               LONG* piMethodNum, LONG* piStackSize, IStream* pRemStream) override;
    STDMETHODIMP IsEncodableInterface(ITypeLib* lpItlb, BSTR bstrCLSID, BSTR bstrIID) override;
    STDMETHODIMP EncodeSlot(ITypeLib* lpItlb, BSTR bstrIID, LONG iSlot, LONG* piStackSize,
                            IStream* pRemStream) override;
    STDMETHODIMP EncodeOperation(ITypeLib* lpItlb, BSTR bstrIID, BSTR bstrOperation, LONG* piSlot,
                                 LONG* piStackSize, IStream* pRemStream) override;
    STDMETHODIMP IsCarriedInterface(ITypeLib* lpItlb, BSTR bstrIID) override;
    STDMETHODIMP EncodeMember(ITypeLib* lpItlb, BSTR bstrIID, BSTR bstrOperation,
                              IStream* pRemStream) override;
    STDMETHODIMP EncodeDispid(ITypeLib* lpItlb, BSTR bstrIID, LONG iMemberId, LONG iInvokeKind,
                              IStream* pRemStream) override;
    STDMETHODIMP IsCarriedDispinterface(ITypeLib* lpItlb, BSTR bstrIID) override;

  private:
    ~QuilleryObject() override = default;
    void* FindInterface(REFIID riid) override;
    // Runs the engine into a private stream; appends it to the caller's stream on S_OK.
    template <class Run>
    HRESULT Encode(IStream* callerStream, Run&& run);

    CriticalSection lock_;
    MethodEncoder engine_;
    VtableEncoder vtable_;
    DispatchEncoder dispatch_;
    BlockAllocator allocate_;
};

}  // namespace quenby::encoder
