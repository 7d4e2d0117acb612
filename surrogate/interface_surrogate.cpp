#include "interface_surrogate.h"

#include "call_gate.h"
#include "com_owners.h"
#include "diagnostics.h"
#include "dispatch_surrogate.h"
#include "errors.h"
#include "http_transport.h"
#include "memory_stream.h"
#include "object_surrogate.h"
#include "operation_name.h"
#include "remote_error.h"
#include "response_decoder.h"
#include "system_owners.h"
#include "trace.h"
#include "type_info.h"

#include <soap_control.h>

#include <memory>
#include <cstdio>
#include <new>
#include <string>

namespace quenby::surrogate {

namespace {

// The operation name of the method at the slot, for a diagnostic line.
std::string SlotOperationName(ITypeLib* typeLib, REFIID iid, uint32_t slot) {
    std::vector<VtableMethod> methods;
    if (FAILED(ReachableMethods(typeLib, iid, methods))) return "slot " + std::to_string(slot);
    for (const VtableMethod& m : methods) {
        if (m.slot != static_cast<long>(slot)) continue;
        FuncDesc f;
        Bstr name;
        if (FAILED(f.Fetch(m.declaredBy.Get(), m.index)) ||
            FAILED(m.declaredBy->GetDocumentation(f->memid, name.Put(), nullptr, nullptr, nullptr)))
            break;
        return WideToAnsi(OperationName(f->invkind, name.Get()));
    }
    return "slot " + std::to_string(slot);
}

HRESULT STDMETHODCALLTYPE SurrogateQueryInterface(InterfaceSurrogate* self, REFIID riid,
                                                  void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_ISoapControl || riid == IID_IUnknown) {
        // The object's identity, the same for every interface.
        *ppv = static_cast<ISoapControl*>(self->control);
        self->control->AddRef();
        return S_OK;
    }
    if (riid == self->iid || (riid == IID_IDispatch && (self->dual || self->dispatchOnly))) {
        *ppv = self;
        InterlockedIncrement(&self->refCount);
        return S_OK;
    }
    *ppv = nullptr;
    // The class's default interface answers for the object when it is dual.
    if (riid == IID_IDispatch || riid == IID_ISupportErrorInfo)
        return self->control->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
}

ULONG STDMETHODCALLTYPE SurrogateAddRef(InterfaceSurrogate* self) {
    return static_cast<ULONG>(InterlockedIncrement(&self->refCount));
}

ULONG STDMETHODCALLTYPE SurrogateRelease(InterfaceSurrogate* self) {
    LONG n = InterlockedDecrement(&self->refCount);
    if (n != 0) return static_cast<ULONG>(n);
    // The count is zero and the owner takes over from here, so self must not be used after this
    // call.
    self->control->InterfaceReleased(self);
    return 0;
}

// The one table that all interface surrogates share; the instance is told apart by the interface
// pointer, not by the table. Thunk entries are offset by the first thunk slot: with i = 4, slot 7
// receives g_methodThunks[4], matching the order that array promises.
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

static_assert(kMaxVtableSlots == kMostSlots && kVtableSlots == kLastThunkSlot + 1,
              "the tables' sizes are the gate's");

// The default table for an interface that fits it; else `wide`, filled with the default
// table's entries and a thunk for each further slot.
void* const* TableFor(const SlotSizes& sizes, bool dual, std::vector<void*>& wide) {
    void* const* first = dual ? DispatchVirtualTable(Table().entries) : Table().entries;
    if (sizes.TableSlots() <= kVtableSlots) return first;
    wide.assign(first, first + kVtableSlots);
    for (int slot = kVtableSlots; slot < sizes.TableSlots(); ++slot)
        wide.push_back(g_wideMethodThunks[slot - kVtableSlots]);
    return wide.data();
}

}  // namespace

InterfaceSurrogate::InterfaceSurrogate(ObjectSurrogate* owner, REFCLSID classId, REFIID interfaceId,
                                       ITypeLib* library, const SlotSizes& sizes)
    : vtable(nullptr),
      control(owner),
      clsid(classId),
      iid(interfaceId),
      typeLibrary(library),
      slotSizes(sizes),
      dual(IsDualInterface(library, interfaceId)),
      dispatchOnly(IsPureDispinterface(library, interfaceId)) {
    vtable = TableFor(slotSizes, dual || dispatchOnly, wideTable);
}

HRESULT InterfaceSurrogate::InitializeSerializer() {
    return Reported(
        "COM error in serialization object while initalizing serializer %#08x\n",
        "Unexpected application error in serialization object while initalizing serializer\n",
        [&]() -> HRESULT {
            auto next = std::make_shared<SerializerState>();
            next->described.resize(slotSizes.TableSlots());
            Check(CoCreateInstance(CLSID_Quillery, nullptr, CLSCTX_ALL, IID_IEncodeVtable,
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
        });
}

HRESULT InterfaceSurrogate::HandleCall(uint32_t slot, const uint32_t* arguments) {
    Lock guard(lock);
    const HRESULT outcome = Guarded([&]() -> HRESULT {
        const std::shared_ptr<const SerializerState> current = CurrentState();
        if (!current) throw HResultError(E_UNEXPECTED);
        const SerializerTexts& texts = current->texts;
        if (slot >= current->described.size()) throw HResultError(E_UNEXPECTED);
        std::unique_ptr<const SerializerState::Described>& kept = current->described[slot];
        std::unique_ptr<const SerializerState::Described> once;  // an answer not kept
        const SerializerState::Described* use = kept.get();
        QUENBY_TRACE(callward, "call of slot %u on %s", static_cast<unsigned>(slot),
                     texts.iidText.c_str());
        QUENBY_TRACE_KEPT("Callward description", use != nullptr);
        if (!use) {
            ComPtr<IStream> stream = NewMemoryStream();
            long stackSize = 0;  // not the gate's: see slotSizes
            const HRESULT result =
                current->encoder->EncodeSlot(typeLibrary.Get(), current->iidText.Get(),
                                             static_cast<long>(slot), &stackSize, stream.Get());
            if (result == QUENBY_E_NOT_CARRIED) {
                // Refused here, before anything is sent, with the method named.
                char code[16];
                std::snprintf(code, sizeof(code), "%#08x", static_cast<unsigned>(result));
                DebugLine(("COM error in serialization object while describing " +
                           SlotOperationName(typeLibrary.Get(), iid, slot) +
                           ", which the bridge does not carry " + code + "\n")
                              .c_str());
                throw HResultError(result);
            }
            if (FAILED(result)) throw HResultError(result);
            const bool described = result == S_OK;
            auto d = std::make_unique<SerializerState::Described>();
            Check(BuildPacketParts(texts, d->parts, stream.Get()));
            Check(ReadDescription(stream.Get(), d->description));
            // Only a whole description is kept; any other answer is asked for on each call.
            if (described) {
                kept = std::move(d);
                use = kept.get();
            } else {
                once = std::move(d);
                use = once.get();
            }
        }
        return Exchange(texts, *use, arguments);
    });
    // Every failure of the call writes this one line, whatever wrote its own before.
    if (FAILED(outcome))
        DebugLine("Unexpected application error in serialization object while serializing\n");
    return outcome;
}

HRESULT InterfaceSurrogate::Exchange(const SerializerTexts& texts,
                                     const SerializerState::Described& use,
                                     const uint32_t* arguments) {
    const PacketParts& parts = use.parts;
    ServerObjectLink::Turn turn(control->ServerObject());
    std::unique_ptr<CallFrame> frame(new (std::nothrow) CallFrame);
    Check(ReadCallInformation(arguments, frame.get(), use.description));
    std::unique_ptr<HttpTransport> transport(new (std::nothrow) HttpTransport(parts));
    if (!transport) throw HResultError(E_OUTOFMEMORY);
    bool plainMarkup = false;
    Check(EncodeRequest(texts, parts.methodName, frame.get(), transport->Packet(), &plainMarkup,
                        turn.Id()));
    transport->SetObjectId(turn.Id());
    const HRESULT sent = transport->Transmit(plainMarkup);
    if (FAILED(sent))
        DebugLineHr("COM error in serialization object while encoding SOAP packet %#08x\n", sent);
    Check(sent);
    HRESULT remote = E_FAIL;
    RemoteError error;
    // A response that cannot be decoded fails the call as E_FAIL, whatever the reason.
    if (FAILED(DecodeResponse(frame.get(), transport.get(), parts.methodName,
                              NamespacePrefix(texts.namespaceText), &remote, &error)))
        throw HResultError(E_FAIL);
    turn.Answered(transport->AnswerObjectId(), texts, parts);
    if (FAILED(remote)) SetCallerErrorInfo(iid, error);
    QUENBY_TRACE(callward, "response decoded: 0x%08lx", static_cast<unsigned long>(remote));
    return Check(remote);
}

HRESULT InterfaceSurrogate::HandleDescribedCall(const std::vector<uint8_t>& description,
                                                const uint32_t* arguments) {
    Lock guard(lock);
    const HRESULT outcome = Guarded([&]() -> HRESULT {
        const std::shared_ptr<const SerializerState> current = CurrentState();
        if (!current) throw HResultError(E_UNEXPECTED);
        SerializerState::Described d;
        d.description = description;
        ComPtr<IStream> stream = NewMemoryStream();
        Check(stream->Write(description.data(), static_cast<ULONG>(description.size()), nullptr));
        Check(stream->Seek(LARGE_INTEGER{}, STREAM_SEEK_SET, nullptr));
        Check(BuildPacketParts(current->texts, d.parts, stream.Get()));
        QUENBY_TRACE(callward, "call of %s on %s", d.parts.methodName.c_str(),
                     current->texts.iidText.c_str());
        return Exchange(current->texts, d, arguments);
    });
    if (FAILED(outcome))
        DebugLine("Unexpected application error in serialization object while serializing\n");
    return outcome;
}

std::shared_ptr<const SerializerState> InterfaceSurrogate::CurrentState() {
    Lock read(stateLock);
    return state;
}

ComPtr<IEncodeVtable> InterfaceSurrogate::Encoder() {
    const std::shared_ptr<const SerializerState> current = CurrentState();
    return current ? current->encoder : ComPtr<IEncodeVtable>();
}

}  // namespace quenby::surrogate

extern "C" void InterceptedCallHandler(quenby::surrogate::CallView* view) {
    using namespace quenby::surrogate;
    auto* self = static_cast<InterfaceSurrogate*>(view->self);
    // Each 32-bit vtable entry takes four bytes: an offset of 28 is slot 7.
    const uint32_t slot = view->slotOffset / 4;
    // What the caller pushed, by the vtable view of the type library; known for every slot
    // the interface has, whatever the encoder makes of the method.
    view->stackSize = self->slotSizes.GateBytes(slot);
    // The caller of this function is the gate's machine code, so no C++ exception may leave it;
    // whatever escapes HandleCall becomes an HRESULT.
    try {
        view->result = self->HandleCall(slot, view->arguments);
    } catch (...) {
        view->result = E_UNEXPECTED;
    }
}
