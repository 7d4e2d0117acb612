#include "soap_invocation.h"

#include "build_response.h"
#include "object_error.h"
#include "catalog_objects.h"
#include "class_choice.h"
#include "class_objects.h"
#include "dispatch_call.h"
#include "com_owners.h"
#include "encode_tlb.h"
#include "encode_vtable.h"
#include "encoded_descriptions.h"
#include "errors.h"
#include "interface_namespace.h"
#include "memory_stream.h"
#include "method_description.h"
#include "request_reader.h"
#include "served_entry.h"
#include "served_slot.h"
#include "soap_catalog.h"
#include "request_snapshot.h"
#include "trace.h"
#include "type_info.h"
#include "vtable_call.h"

#include <cstdio>
#include <string>
#include <vector>

namespace quenby::extension {
namespace {

// A catalog answer: S_FALSE (not registered) is refused like a denied access.
void CheckCatalog(HRESULT hr) {
    if (FAILED(hr)) throw HResultError(hr);
    if (hr == S_FALSE) throw HResultError(E_ACCESSDENIED);
}

}  // namespace

// The catalog must hold the class and the interface as served by this machine (the entry
// "Serve object remotely" writes); the type library comes from it.
HRESULT LoadServedTypeLibrary(RequestSnapshot& snapshot, BSTR clsidText, BSTR iidText,
                              long* lifetime) {
    try {
        if (lifetime) *lifetime = ServedPerRequest;
        LentCatalog catalog(snapshot);
        Check(catalog.Result());
        Variant served = Variant::FromBool(false);
        Bstr path;
        // One look at the catalog file answers the three questions, when the object offers it.
        ComPtr<IServedEntry> entry;
        ComPtr<IServedLifetime> lifetimes;
        if (lifetime &&
            SUCCEEDED(catalog->QueryInterface(__uuidof(IServedLifetime), lifetimes.PutVoid())) &&
            lifetimes) {
            CheckCatalog(lifetimes->FindServedLifetime(clsidText, iidText, path.Put(), lifetime));
        } else if (SUCCEEDED(catalog->QueryInterface(__uuidof(IServedEntry), entry.PutVoid())) &&
                   entry) {
            CheckCatalog(entry->FindServedEntry(clsidText, iidText, *served.Get(), path.Put()));
        } else {
            CheckCatalog(catalog->IsRegisteredObject(clsidText));
            CheckCatalog(catalog->IsRegisteredInterface(clsidText, iidText, *served.Get()));
            CheckCatalog(catalog->GetTLBFile(clsidText, path.Put()));
        }
        if (!path.Get()) throw HResultError(E_ACCESSDENIED);
        Check(snapshot.TypeLibrary().Load(path.Get()));
        return S_OK;
    } catch (const HResultError& e) {
        char line[64];
        std::snprintf(line, sizeof(line), ">>>ERROR>>> Catalog error %#08x\n",
                      static_cast<unsigned>(e.hr()));
        OutputDebugStringA(line);
        return e.hr();
    }
}

namespace {

// The description the encoder gives for the method of that operation name, and its vtable
// slot: any method of the interface's vtable or its bases' but IUnknown's and IDispatch's;
// for a dispinterface without a vtable of its own, its member of that name (slot -1).
// S_OK with both; QUENBY_E_NOT_CARRIED for a method of a kind the bridge does not carry;
// S_FALSE or a failure otherwise.
HRESULT EncodeMethod(const RequestSnapshot& snapshot, bool dispatch, BSTR iidText, BSTR methodName,
                     std::vector<std::uint8_t>& bytes, long& slot) {
    slot = -1;
    ComPtr<IStream> stream;
    HRESULT hr = CreateMemoryStream(stream.Put());
    if (FAILED(hr)) return hr;
    if (dispatch) {
        ComPtr<IEncodeDispatch> encoder;
        hr = CreateClassInstance(snapshot, CLSID_Quillery, __uuidof(IEncodeDispatch),
                                 encoder.PutVoid());
        if (FAILED(hr)) return hr;
        hr = encoder->EncodeMember(snapshot.TypeLibrary().Get(), iidText, methodName, stream.Get());
        if (hr != S_OK) return hr;
        bytes = MemoryStreamBytes(stream.Get());
        return S_OK;
    }
    ComPtr<IEncodeVtable> encoder;
    hr = CreateClassInstance(snapshot, CLSID_Quillery, __uuidof(IEncodeVtable), encoder.PutVoid());
    if (FAILED(hr)) return hr;
    long stackSize = -1;
    hr = encoder->EncodeOperation(snapshot.TypeLibrary().Get(), iidText, methodName, &slot,
                                  &stackSize, stream.Get());
    if (hr != S_OK) return hr;
    bytes = MemoryStreamBytes(stream.Get());
    return slot >= 0 ? S_OK : S_FALSE;
}

// A request this extension does not serve: the client gets the fixed fault, the debugger
// output the reason, so that whoever runs the server can see why.
const char* Refuse(const char* reason) {
    OutputDebugStringA(("SOAP request refused: " + std::string(reason) + "\n").c_str());
    return reason;
}

}  // namespace

SoapInvocation::SoapInvocation(BSTR iid, BSTR method)
    : iidText(Bstr::Own(iid ? SysAllocStringLen(iid, SysStringLen(iid)) : nullptr)),
      methodName(Bstr::Own(method ? SysAllocStringLen(method, SysStringLen(method)) : nullptr)) {}

const char* SoapInvocation::Process(IXMLDOMDocument* request, std::string& response) {
    response.clear();
    const char* refused = nullptr;
    try {
        refused = Run(request, response);
    } catch (...) {
        refused = "unexpected failure while serving it";
    }
    return refused ? Refuse(refused) : nullptr;
}

const char* SoapInvocation::Run(IXMLDOMDocument* request, std::string& response) {
    if (!request || !iidText.Get() || !methodName.Get()) return "no request or SOAPAction";
    RequestReader reader(request);
    if (!reader.FindMethodElement(methodName.Get()))
        return "no envelope whose body starts with the SOAPAction's method";
    if (!ChooseRequestClass(reader, queryClass.Get(), iidText.Get(), clsidText))
        return "no CLSID header and no one class serving the interface";
    QUENBY_TRACE(portico, "method %ls of class %ls, interface %ls", methodName.Get(),
                 clsidText.Get(), iidText.Get());

    CLSID clsid, iid;
    if (FAILED(CLSIDFromString(clsidText.Get(), &clsid)) ||
        FAILED(CLSIDFromString(iidText.Get(), &iid)))
        return "the CLSID or the IID is not a GUID";

    // Every object of this request is made under the registrations as they are now; the
    // snapshot is made ahead of the target, which goes before the library's release.
    RequestSnapshot snapshot;
    long lifetime = ServedPerRequest;
    if (FAILED(LoadServedTypeLibrary(snapshot, clsidText.Get(), iidText.Get(), &lifetime)))
        return "the class and interface are not served here";
    QUENBY_TRACE(portico, "served here; type library loaded");
    ITypeLib* const typeLib = snapshot.TypeLibrary().Get();
    // The one choice between the two calls: a dispinterface without a vtable of its own is
    // called through IDispatch::Invoke, whatever interface the object answers it with.
    const bool dispatch = IsPureDispinterface(typeLib, iid);
    const IID& reached = dispatch ? IID_IUnknown : iid;
    if (const char* refusal = objects.Open(reader, lifetime == ServedPerObject,
                                           snapshot.Registrations(), clsid, methodName.Get()))
        return refusal;
    std::vector<ArgumentRecord> none;
    if (objects.Released())
        return FAILED(BuildResponse("Release", iidText.Get(), S_OK, none, response))
                   ? "the response cannot be built"
                   : nullptr;

    ComPtr<IUnknown> target;
    if (!objects.Active() &&
        (FAILED(CreateClassInstance(snapshot, clsid, reached, target.PutVoid())) || !target))
        return "the object cannot be created";
    QUENBY_TRACE(portico, "object created");

    // A description kept from an earlier request is the one the encoder would give again.
    EncodingKey key(snapshot, clsidText.Str(), iidText.Str(), methodName.Str());
    std::optional<EncodedMethod> encoded = FindEncoded(key);
    const bool kept = encoded.has_value();
    if (!kept) {
        encoded.emplace();
        const HRESULT described = EncodeMethod(snapshot, dispatch, iidText.Get(), methodName.Get(),
                                               encoded->bytes, encoded->slot);
        if (described == QUENBY_E_NOT_CARRIED) return "a parameter of a type that is not served";
        if (described != S_OK) return "the encoder does not describe the method";
    }
    const std::vector<std::uint8_t>& bytes = encoded->bytes;
    const long slot = encoded->slot;

    MethodDescription method;
    if (!ParseMethodDescription(bytes.data(), bytes.size(), method) || method.dispatch != dispatch)
        return "the method's description cannot be read";
    if (!kept) {
        encoded->servedSlot = dispatch ? wsdl::IsServedMember(typeLib, iid, method.memberId,
                                                              method.invokeKind, methodName.Get())
                                       : wsdl::IsServedSlot(typeLib, iid, slot, methodName.Get(),
                                                            method.parameters.size());
        KeepEncoded(key, *encoded);
    }
    if (!encoded->servedSlot)
        return dispatch ? "the member is not the dispinterface's"
                        : "the method is not in the interface's vtable";
    if (!IsServableSignature(method)) return "a parameter of a type that is not served";

    // Accessors pair with the In and InOut parameters in order; Out ones have none.
    int expected = 0;
    for (const ArgumentRecord& r : method.parameters)
        if (r.HasAccessor()) ++expected;
    // Trailing parameters with a [defaultvalue] may be left out, as a local caller may.
    const int present = reader.CountAccessors();
    if (present > expected) return "the accessors do not pair with the in and in/out parameters";
    int accessor = 0;
    for (ArgumentRecord& r : method.parameters) {
        if (!r.HasAccessor()) continue;
        if (accessor >= present) {
            if (!r.UseDefault())
                return "the accessors do not pair with the in and in/out parameters";
            ++accessor;
            continue;
        }
        if (r.IsTyped()) {
            ComPtr<IXMLDOMNode> element = reader.AccessorElement(accessor++);
            if (!element) return "an accessor's value cannot be found";
            r.DecodeNode(element.Get());
            continue;
        }
        Bstr text;
        if (!reader.ReadAccessor(accessor++, text.Put()))
            return "an accessor's value cannot be found";
        r.DecodeText(text.Str());
        if (r.HoldsNan()) {
            ComPtr<IXMLDOMNode> element = reader.AccessorElement(accessor - 1);
            if (element) r.DecodeNanBits(element.Get());
        }
    }

    // A request in the WSDL document's namespace is answered in it, any other in the IID's.
    const std::wstring documentNamespace = InterfaceNamespaceUri(iidText.Str());
    const std::wstring answerNamespace =
        reader.MethodNamespace() == documentNamespace ? documentNamespace : iidText.Str();

    std::string error;
    auto callSlot = [&](IUnknown* object) {
        if (dispatch) {
            QUENBY_TRACE(portico, "invoking member %ld with %d accessors",
                         static_cast<long>(method.memberId), expected);
            const HRESULT invoked = CallDispatchMember(object, iid, method, error);
            QUENBY_TRACE(portico, "invoked: 0x%08lx", static_cast<unsigned long>(invoked));
            return invoked;
        }
        std::vector<std::uint32_t> slots = BuildArgumentSlots(object, method.parameters);
        QUENBY_TRACE(portico, "calling slot %ld with %d accessors", slot, expected);
        SetErrorInfo(0, nullptr);  // an earlier call's is not this one's
        const HRESULT called = CallVtableSlot(static_cast<std::uint32_t>(slot), slots);
        QUENBY_TRACE(portico, "called: 0x%08lx", static_cast<unsigned long>(called));
        // The error information is the calling thread's: taken where the object was called.
        if (FAILED(called)) error = TakeErrorElement(object, iid);
        return called;
    };
    HRESULT result = E_UNEXPECTED;
    if (!objects.Active())
        result = callSlot(target.Get());
    else if (const char* refusal = objects.Call(snapshot, reached, callSlot, result))
        return refusal;

    if (FAILED(BuildResponse(method.methodName, answerNamespace.c_str(), result, method.parameters,
                             response, objects.MadeId(), error)))
        return "the response cannot be built";
    QUENBY_TRACE(portico, "response built, %u bytes", static_cast<unsigned>(response.size()));
    return nullptr;
}

}  // namespace quenby::extension
