#include "interface_description.h"

#include "encode_tlb.h"
#include "served_slot.h"
#include "com_owners.h"
#include "errors.h"
#include "memory_stream.h"
#include "type_description.h"

#include <set>

namespace quenby::wsdl {
namespace {

// The first interface (or dispatch view) with the IID, as the encoder looks it up.
ComPtr<ITypeInfo> FindInterface(ITypeLib* typeLib, REFIID iid) {
    const UINT count = typeLib->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        ComPtr<ITypeInfo> info;
        Check(typeLib->GetTypeInfo(i, info.Put()));
        const TypeAttr attr(info.Get());
        if ((attr->typekind == TKIND_INTERFACE || attr->typekind == TKIND_DISPATCH) &&
            IsEqualGUID(attr->guid, iid))
            return info;
    }
    return {};
}

std::vector<std::wstring> FunctionNames(ITypeInfo* info) {
    const WORD functions = TypeAttr(info)->cFuncs;
    std::vector<std::wstring> names;
    for (WORD f = 0; f < functions; ++f) {
        const MEMBERID id = FuncDesc(info, f)->memid;
        Bstr name;
        Check(info->GetDocumentation(id, name.Put(), nullptr, nullptr, nullptr));
        names.push_back(name.Str());
    }
    return names;
}

// The encoder's description of the method of that name and its vtable slot; false when the
// encoder does not describe it.
bool Encode(IEncodeTLB* encoder, ITypeLib* typeLib, BSTR clsid, BSTR iid, BSTR method,
            std::vector<std::uint8_t>& bytes, long& slot) {
    ComPtr<IStream> stream = NewMemoryStream();
    long stackSize = -1;
    slot = -1;
    if (encoder->EncodeMethod2(typeLib, clsid, iid, method, &slot, &stackSize, stream.Get()) !=
            S_OK ||
        slot < 0)
        return false;
    bytes = MemoryStreamBytes(stream.Get());
    return true;
}

}  // namespace

HRESULT DescribeInterface(ITypeLib* typeLib, const std::wstring& clsidText,
                          const std::wstring& iidText, ServiceDescription& out) {
    out = ServiceDescription();
    if (!typeLib) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        IID iid;
        Check(IIDFromString(iidText.c_str(), &iid));
        ComPtr<ITypeInfo> info = FindInterface(typeLib, iid);
        if (!info) return S_FALSE;
        Bstr interfaceName;
        Check(info->GetDocumentation(MEMBERID_NIL, interfaceName.Put(), nullptr, nullptr, nullptr));
        out.interfaceName = interfaceName.Str();
        out.iidText = iidText;

        ComPtr<IEncodeTLB> encoder;
        Check(CoCreateInstance(CLSID_Quillery, nullptr, CLSCTX_ALL, __uuidof(IEncodeTLB),
                               encoder.PutVoid()));
        Bstr clsid(clsidText), iidBstr(iidText);
        // A request names its method and the encoder finds the first of that name, whatever
        // its case: a later function of the same name is out of reach.
        std::set<long> reached;
        for (const std::wstring& name : FunctionNames(info.Get())) {
            Bstr method(name);
            std::vector<std::uint8_t> bytes;
            long slot = -1;
            if (!Encode(encoder.Get(), typeLib, clsid.Get(), iidBstr.Get(), method.Get(), bytes,
                        slot) ||
                !reached.insert(slot).second)
                continue;
            ServiceOperation operation;
            if (CallableOperation(bytes.data(), bytes.size(), operation) &&
                IsServedSlot(typeLib, iid, slot, operation.name.c_str(), operation.parameterCount))
                out.operations.push_back(std::move(operation));
        }
        return S_OK;
    });
}

}  // namespace quenby::wsdl
