#include "interface_description.h"

#include "encode_tlb.h"
#include "encode_vtable.h"
#include "operation_name.h"
#include "served_slot.h"
#include "com_owners.h"
#include "errors.h"
#include "encoded_method_reader.h"
#include "memory_stream.h"
#include "type_description.h"
#include "type_info.h"

#include <set>
#include <utility>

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

// The operation names of the reachable methods, in the order the encoder looks for them.
std::vector<std::wstring> OperationNames(ITypeLib* typeLib, REFIID iid) {
    std::vector<VtableMethod> methods;
    std::vector<std::wstring> names;
    if (FAILED(ReachableMethods(typeLib, iid, methods))) return names;
    for (const VtableMethod& m : methods) {
        const FuncDesc f(m.declaredBy.Get(), m.index);
        Bstr name;
        Check(m.declaredBy->GetDocumentation(f->memid, name.Put(), nullptr, nullptr, nullptr));
        names.push_back(OperationName(f->invkind, name.Get()));
    }
    return names;
}

// The operation names of a dispinterface's members, in the order the encoder looks at them.
std::vector<std::wstring> MemberOperationNames(ITypeLib* typeLib, REFIID iid) {
    std::vector<DispatchMember> members;
    std::vector<std::wstring> names;
    if (FAILED(DispatchMembers(typeLib, iid, members))) return names;
    for (const DispatchMember& m : members) {
        Bstr name;
        Check(m.info->GetDocumentation(m.memberId, name.Put(), nullptr, nullptr, nullptr));
        names.push_back(OperationName(m.invokeKind, name.Get()));
    }
    return names;
}

// The operations of a dispinterface without a vtable of its own, as Portico invokes them.
void DescribeMembers(ITypeLib* typeLib, REFIID iid, BSTR iidText, ServiceDescription& out) {
    ComPtr<IEncodeDispatch> encoder;
    Check(CoCreateInstance(CLSID_Quillery, nullptr, CLSCTX_ALL, __uuidof(IEncodeDispatch),
                           encoder.PutVoid()));
    std::set<std::pair<long, unsigned>> reached;
    for (const std::wstring& name : MemberOperationNames(typeLib, iid)) {
        Bstr operationName(name);
        ComPtr<IStream> stream = NewMemoryStream();
        if (encoder->EncodeMember(typeLib, iidText, operationName.Get(), stream.Get()) != S_OK)
            continue;
        const std::vector<std::uint8_t> bytes = MemoryStreamBytes(stream.Get());
        encoded::Reader reader(bytes.data(), bytes.size());
        encoded::MethodHead head;
        if (!reader.Head(head) || !head.dispatch ||
            !reached.insert({head.memberId, head.invokeKind}).second)
            continue;
        ServiceOperation operation;
        if (CallableOperation(bytes.data(), bytes.size(), operation) &&
            IsServedMember(typeLib, iid, head.memberId, head.invokeKind, operation.name.c_str()))
            out.operations.push_back(std::move(operation));
    }
}

// The encoder's description of the method of that operation name and its vtable slot;
// false when the encoder does not describe it.
bool Encode(IEncodeVtable* encoder, ITypeLib* typeLib, BSTR iid, BSTR operation,
            std::vector<std::uint8_t>& bytes, long& slot) {
    ComPtr<IStream> stream = NewMemoryStream();
    long stackSize = -1;
    slot = -1;
    if (encoder->EncodeOperation(typeLib, iid, operation, &slot, &stackSize, stream.Get()) !=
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
    static_cast<void>(clsidText);  // names no lookup: the encoder goes by the IID
    return Guarded([&]() -> HRESULT {
        IID iid;
        Check(IIDFromString(iidText.c_str(), &iid));
        ComPtr<ITypeInfo> info = FindInterface(typeLib, iid);
        if (!info) return S_FALSE;
        Bstr interfaceName;
        Check(info->GetDocumentation(MEMBERID_NIL, interfaceName.Put(), nullptr, nullptr, nullptr));
        out.interfaceName = interfaceName.Str();
        out.iidText = iidText;

        Bstr iidBstr(iidText);
        if (IsPureDispinterface(typeLib, iid)) {
            DescribeMembers(typeLib, iid, iidBstr.Get(), out);
            return S_OK;
        }
        ComPtr<IEncodeVtable> encoder;
        Check(CoCreateInstance(CLSID_Quillery, nullptr, CLSCTX_ALL, __uuidof(IEncodeVtable),
                               encoder.PutVoid()));
        // A request names its operation and the encoder finds the first of that name,
        // whatever its case: a later method of the same name is out of reach.
        std::set<long> reached;
        for (const std::wstring& name : OperationNames(typeLib, iid)) {
            Bstr method(name);
            std::vector<std::uint8_t> bytes;
            long slot = -1;
            if (!Encode(encoder.Get(), typeLib, iidBstr.Get(), method.Get(), bytes, slot) ||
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
