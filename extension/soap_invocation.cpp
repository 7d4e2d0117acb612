#include "soap_invocation.h"

#include "build_response.h"
#include "class_choice.h"
#include "class_objects.h"
#include "encoded_descriptions.h"
#include "encode_tlb.h"
#include "method_description.h"
#include "request_reader.h"
#include "served_slot.h"
#include "soap_catalog.h"
#include "type_library_load.h"
#include "vtable_call.h"

#include <cstdio>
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
HRESULT LoadServedTypeLibrary(unsigned long long registrations, BSTR clsidText, BSTR iidText,
                              LoadedTypeLibrary& typeLib) {
    try {
        ComPtr<ISOAPCatalog> catalog;
        Check(CreateClassInstance(registrations, CLSID_SOAPCat, __uuidof(ISOAPCatalog),
                                  catalog.PutVoid()));
        CheckCatalog(catalog->IsRegisteredObject(clsidText));
        Variant served = Variant::FromBool(false);
        CheckCatalog(catalog->IsRegisteredInterface(clsidText, iidText, *served.Get()));
        Bstr path;
        CheckCatalog(catalog->GetTLBFile(clsidText, path.Put()));
        if (!path.Get()) throw HResultError(E_ACCESSDENIED);
        Check(typeLib.Load(path.Get()));
        return S_OK;
    } catch (const HResultError& e) {
        char line[64];
        std::snprintf(line, sizeof(line), ">>>ERROR>>> Catalog error %#08x\n",
                      static_cast<unsigned>(e.hr()));
        OutputDebugStringA(line);
        return e.hr();
    }
}

HRESULT LoadServedTypeLibrary(BSTR clsidText, BSTR iidText, LoadedTypeLibrary& typeLib) {
    return LoadServedTypeLibrary(RegistrationsState(), clsidText, iidText, typeLib);
}

namespace {

// The description the encoder gives for the method of that name, and its vtable slot.
bool EncodeMethod(unsigned long long registrations, ITypeLib* typeLib, BSTR clsidText, BSTR iidText,
                  BSTR methodName, std::vector<std::uint8_t>& bytes, long& slot) {
    ComPtr<IEncodeTLB> encoder;
    if (FAILED(CreateClassInstance(registrations, CLSID_Quillery, __uuidof(IEncodeTLB),
                                   encoder.PutVoid())))
        return false;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, 0);
    if (!block) return false;
    ComPtr<IStream> stream;
    if (FAILED(CreateStreamOnHGlobal(block, TRUE, stream.Put()))) {
        GlobalFree(block);
        return false;
    }
    long stackSize = -1;
    slot = -1;
    if (encoder->EncodeMethod2(typeLib, clsidText, iidText, methodName, &slot, &stackSize,
                               stream.Get()) != S_OK)
        return false;
    LARGE_INTEGER start = {};
    STATSTG stat = {};
    if (FAILED(stream->Seek(start, STREAM_SEEK_SET, nullptr)) ||
        FAILED(stream->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.HighPart != 0)
        return false;
    bytes.resize(stat.cbSize.LowPart);
    ULONG read = 0;
    if (!bytes.empty() &&
        (FAILED(stream->Read(bytes.data(), static_cast<ULONG>(bytes.size()), &read)) ||
         read != bytes.size()))
        return false;
    return slot >= 0;
}

}  // namespace

SoapInvocation::SoapInvocation(BSTR iid, BSTR method)
    : iidText(Bstr::Own(iid ? SysAllocStringLen(iid, SysStringLen(iid)) : nullptr)),
      methodName(Bstr::Own(method ? SysAllocStringLen(method, SysStringLen(method)) : nullptr)) {}

int SoapInvocation::Process(IXMLDOMDocument* request, IXMLDOMDocument** response) {
    if (!response) return 1;
    *response = nullptr;
    try {
        return Run(request, response);
    } catch (...) {
        return 1;
    }
}

int SoapInvocation::Run(IXMLDOMDocument* request, IXMLDOMDocument** response) {
    if (!request || !iidText.Get() || !methodName.Get()) return 1;
    RequestReader reader(request);
    if (!reader.FindMethodElement(methodName.Get())) return 1;
    if (!ChooseRequestClass(reader, queryClass.Get(), iidText.Get(), clsidText)) return 1;

    CLSID clsid, iid;
    if (FAILED(CLSIDFromString(clsidText.Get(), &clsid)) ||
        FAILED(CLSIDFromString(iidText.Get(), &iid)))
        return 1;

    // Every object of this request is made under the registrations as they are now.
    const unsigned long long registrations = RegistrationsState();
    // Declared ahead of the target so that the object, and whatever type information it
    // holds, goes before the library's release.
    LoadedTypeLibrary typeLib;
    if (FAILED(LoadServedTypeLibrary(registrations, clsidText.Get(), iidText.Get(), typeLib)))
        return 1;

    ComPtr<IUnknown> target;
    if (FAILED(CreateClassInstance(registrations, clsid, iid, target.PutVoid())) || !target)
        return 1;

    // A description kept from an earlier request is the one the encoder would give again.
    EncodingKey key{typeLib.KeptLoad(), registrations, clsidText.Str(), iidText.Str(),
                    methodName.Str()};
    std::optional<EncodedMethod> encoded = FindEncoded(key);
    if (!encoded) {
        encoded.emplace();
        if (!EncodeMethod(registrations, typeLib.Get(), clsidText.Get(), iidText.Get(),
                          methodName.Get(), encoded->bytes, encoded->slot))
            return 1;
        KeepEncoded(key, *encoded);
    }
    const std::vector<std::uint8_t>& bytes = encoded->bytes;
    const long slot = encoded->slot;

    MethodDescription method;
    if (!ParseMethodDescription(bytes.data(), bytes.size(), method)) return 1;
    if (!wsdl::IsServedSlot(typeLib.Get(), iid, slot, methodName.Get(), method.parameters.size()))
        return 1;
    if (!IsServableSignature(method)) return 1;

    // Accessors pair with the In and InOut parameters in order; Out ones have none.
    int expected = 0;
    for (const ArgumentRecord& r : method.parameters)
        if (r.HasAccessor()) ++expected;
    if (reader.CountAccessors() != expected) return 1;
    int accessor = 0;
    for (ArgumentRecord& r : method.parameters) {
        if (!r.HasAccessor()) continue;
        Bstr text;
        if (!reader.ReadAccessor(accessor++, text.Put())) return 1;
        r.DecodeText(text.Str());
    }

    std::vector<std::uint32_t> slots = BuildArgumentSlots(target.Get(), method.parameters);
    HRESULT result = CallVtableSlot(static_cast<std::uint32_t>(slot), slots);

    ComPtr<IXMLDOMDocument> document;
    if (FAILED(BuildResponse(method.methodName, iidText.Get(), result, method.parameters,
                             document.Put())))
        return 1;
    *response = document.Detach();
    return 0;
}

}  // namespace quenby::extension
