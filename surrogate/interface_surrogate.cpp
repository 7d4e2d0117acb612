#include "interface_surrogate.h"

#include "call_gate.h"
#include "diagnostics.h"
#include "http_transport.h"
#include "object_surrogate.h"
#include "response_decoder.h"

#include <soap_control.h>

#include <memory>
#include <new>

namespace quenby::surrogate {

namespace {

HRESULT STDMETHODCALLTYPE SurrogateQueryInterface(InterfaceSurrogate* self, REFIID riid,
                                                  void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_ISoapControl || riid == IID_IUnknown) {
        // The object's identity, the same for every interface.
        *ppv = static_cast<ISoapControl*>(self->control);
        self->control->AddRef();
        return S_OK;
    }
    if (riid == self->iid) {
        *ppv = self;
        InterlockedIncrement(&self->refCount);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE SurrogateAddRef(InterfaceSurrogate* self) {
    return static_cast<ULONG>(InterlockedIncrement(&self->refCount));
}

ULONG STDMETHODCALLTYPE SurrogateRelease(InterfaceSurrogate* self) {
    LONG n = InterlockedDecrement(&self->refCount);
    if (n != 0) return static_cast<ULONG>(n);
    self->control->InterfaceReleased(self);
    return 0;
}

struct VirtualTable {
    void* entries[kVtableSlots];
    VirtualTable() {
        entries[0] = reinterpret_cast<void*>(&SurrogateQueryInterface);
        entries[1] = reinterpret_cast<void*>(&SurrogateAddRef);
        entries[2] = reinterpret_cast<void*>(&SurrogateRelease);
        for (int i = 0; i < kThunkCount; ++i) entries[kFirstThunkSlot + i] = g_methodThunks[i];
    }
};

const VirtualTable& Table() {
    static const VirtualTable table;
    return table;
}

// A stream over a movable block of global memory that it frees with itself.
ComPtr<IStream> NewCallStream() {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 0);
    if (!block) throw HResultError(E_OUTOFMEMORY);
    ComPtr<IStream> stream;
    HRESULT hr = CreateStreamOnHGlobal(block, TRUE, stream.Put());
    if (FAILED(hr)) {
        GlobalFree(block);
        throw HResultError(hr);
    }
    return stream;
}

}  // namespace

InterfaceSurrogate::InterfaceSurrogate(ObjectSurrogate* owner, REFCLSID classId, REFIID interfaceId,
                                       ITypeLib* library, const SlotSizes& sizes)
    : vtable(Table().entries),
      control(owner),
      clsid(classId),
      iid(interfaceId),
      typeLibrary(library),
      slotSizes(sizes) {}

HRESULT InterfaceSurrogate::InitializeSerializer() {
    try {
        auto next = std::make_shared<SerializerState>();
        Check(CoCreateInstance(CLSID_Quillery, nullptr, CLSCTX_ALL, IID_IEncodeTLB,
                               next->encoder.PutVoid()));
        next->clsidText = Bstr(GuidText(clsid));
        next->iidText = Bstr(GuidText(iid));
        Bstr url, ns;
        Check(control->GetEndpointURL(url.Put()));
        Check(control->GetNamespace(ns.Put()));
        next->texts.clsidText = next->clsidText.Ansi();
        next->texts.iidText = next->iidText.Ansi();
        next->texts.endpointUrl = url.Ansi();
        next->texts.namespaceText = ns.Ansi();
        Lock guard(stateLock);
        state = std::move(next);
        return S_OK;
    } catch (const HResultError& e) {
        DebugLineHr("COM error in serialization object while initalizing serializer %#08x\n",
                    e.hr());
        return e.hr();
    } catch (...) {
        DebugLine(
            "Unexpected application error in serialization object while initalizing "
            "serializer\n");
        return E_UNEXPECTED;
    }
}

HRESULT InterfaceSurrogate::HandleCall(uint32_t slot, const uint32_t* arguments) {
    Lock guard(lock);
    HRESULT result = E_UNEXPECTED;
    try {
        std::shared_ptr<const SerializerState> current;
        {
            Lock read(stateLock);
            current = state;
        }
        if (!current) throw HResultError(E_UNEXPECTED);
        const SerializerTexts& texts = current->texts;
        ComPtr<IStream> stream = NewCallStream();
        long stackSize = 0;  // not the gate's: see slotSizes
        result = current->encoder->EncodeMethod(typeLibrary.Get(), current->clsidText.Get(),
                                                current->iidText.Get(), static_cast<long>(slot),
                                                &stackSize, stream.Get());
        if (FAILED(result)) throw HResultError(result);
        PacketParts parts;
        result = BuildPacketParts(texts, parts, stream.Get());
        if (FAILED(result)) throw HResultError(result);
        std::unique_ptr<CallFrame> frame(new (std::nothrow) CallFrame);
        result = ReadCallInformation(arguments, frame.get(), stream.Get());
        if (FAILED(result)) throw HResultError(result);
        std::unique_ptr<HttpTransport> transport(new (std::nothrow) HttpTransport(parts));
        if (!transport) throw HResultError(E_OUTOFMEMORY);
        result = EncodeRequest(texts, parts[3], frame.get(), transport->Packet());
        if (FAILED(result)) throw HResultError(result);
        result = transport->Transmit();
        if (FAILED(result)) {
            DebugLineHr("COM error in serialization object while encoding SOAP packet %#08x\n",
                        result);
            throw HResultError(result);
        }
        HRESULT remote = E_FAIL;
        if (FAILED(DecodeResponse(frame.get(), transport.get(), parts[3],
                                  NamespacePrefix(texts.namespaceText), &remote)))
            throw HResultError(E_FAIL);
        result = remote;
        if (FAILED(result)) throw HResultError(result);
        return result;
    } catch (const HResultError& e) {
        result = e.hr();
    } catch (const std::bad_alloc&) {
        result = E_OUTOFMEMORY;
    } catch (...) {
        result = E_UNEXPECTED;
    }
    DebugLine("Unexpected application error in serialization object while serializing\n");
    return result;
}

}  // namespace quenby::surrogate

extern "C" void InterceptedCallHandler(quenby::surrogate::CallView* view) {
    using namespace quenby::surrogate;
    auto* self = static_cast<InterfaceSurrogate*>(view->self);
    const uint32_t slot = view->slotOffset / 4;
    // What the caller pushed, by the vtable view of the type library; known for every slot
    // the interface has, whatever the encoder makes of the method.
    view->stackSize = self->slotSizes.GateBytes(slot);
    try {
        view->result = self->HandleCall(slot, view->arguments);
    } catch (...) {
        view->result = E_UNEXPECTED;
    }
}
