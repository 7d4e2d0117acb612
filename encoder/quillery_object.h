// The Quillery COM object: IEncodeTLB over one MethodEncoder, one call at a time.
#pragma once

#include "com_server.h"
#include "encode_tlb.h"
#include "method_encoder.h"
#include "raii.h"

namespace quenby::encoder {

class QuilleryObject final : public IEncodeTLB, private com::ModuleObject {
  public:
    // With an outer unknown the object is aggregated and answers through it.
    explicit QuilleryObject(IUnknown* outer = nullptr, BlockAllocator allocate = &GlobalAlloc);
    // The class object's creation; an aggregating outer object must ask for IUnknown.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);
    QuilleryObject(const QuilleryObject&) = delete;
    QuilleryObject& operator=(const QuilleryObject&) = delete;

    // The object's own IUnknown; an aggregating outer object holds this one.
    IUnknown* Inner() { return &inner_; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP EncodeMethod(ITypeLib* lpItlb, BSTR bstrCLSID, BSTR bstrIID, LONG iMethod,
                              LONG* piStackSize, IStream* pRemStream) override;
    STDMETHODIMP EncodeMethod2(ITypeLib* lpItlb, BSTR bstrCLSID, BSTR bstrIID, BSTR bstrMethodName,
                               LONG* piMethodNum, LONG* piStackSize, IStream* pRemStream) override;
    STDMETHODIMP IsEncodableInterface(ITypeLib* lpItlb, BSTR bstrCLSID, BSTR bstrIID) override;

  private:
    class InnerUnknown : public IUnknown {
      public:
        explicit InnerUnknown(QuilleryObject& o) : o_(o) {}
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
        STDMETHODIMP_(ULONG) AddRef() override;
        STDMETHODIMP_(ULONG) Release() override;

      private:
        QuilleryObject& o_;
    };

    ~QuilleryObject() = default;
    // Runs the engine into a private stream; appends it to the caller's stream on S_OK.
    template <class Run>
    HRESULT Encode(IStream* callerStream, Run&& run);

    InnerUnknown inner_;
    IUnknown* outer_;
    LONG refs_ = 1;
    CriticalSection lock_;
    MethodEncoder engine_;
    BlockAllocator allocate_;
};

}  // namespace quenby::encoder
