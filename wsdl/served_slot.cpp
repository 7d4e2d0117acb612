#include "served_slot.h"

#include "com_owners.h"
#include "errors.h"
#include "operation_name.h"
#include "type_description.h"
#include "type_info.h"

#include <vector>

namespace quenby::wsdl {

bool IsServedSlot(ITypeLib* typeLib, REFIID iid, long slot, const wchar_t* methodName,
                  std::size_t parameterCount) {
    if (!typeLib || !methodName || slot < 0) return false;
    try {
        std::vector<VtableMethod> methods;
        if (FAILED(ReachableMethods(typeLib, iid, methods))) return false;
        for (const VtableMethod& m : methods) {
            if (m.slot != slot) continue;
            FuncDesc f(m.declaredBy.Get(), m.index);
            if (f->cParams < 0 || static_cast<std::size_t>(f->cParams) != parameterCount)
                return false;
            Bstr name;
            Check(m.declaredBy->GetDocumentation(f->memid, name.Put(), nullptr, nullptr, nullptr));
            const std::wstring operation = OperationName(f->invkind, name.Get());
            // A request naming a property itself reaches its getter, as the encoder finds it.
            return CompareStringOrdinal(operation.c_str(), -1, methodName, -1, TRUE) ==
                       CSTR_EQUAL ||
                   (f->invkind == INVOKE_PROPERTYGET &&
                    CompareStringOrdinal(name.Get(), -1, methodName, -1, TRUE) == CSTR_EQUAL);
        }
        return false;
    } catch (const HResultError&) {
        return false;
    }
}

bool IsServedMember(ITypeLib* typeLib, REFIID iid, long memberId, unsigned invokeKind,
                    const wchar_t* methodName) {
    if (!typeLib || !methodName) return false;
    try {
        std::vector<DispatchMember> members;
        if (FAILED(DispatchMembers(typeLib, iid, members))) return false;
        for (const DispatchMember& m : members) {
            if (m.memberId != memberId || static_cast<unsigned>(m.invokeKind) != invokeKind)
                continue;
            Bstr name;
            Check(m.info->GetDocumentation(m.memberId, name.Put(), nullptr, nullptr, nullptr));
            const std::wstring operation = OperationName(m.invokeKind, name.Get());
            // A request naming a property itself reaches its getter.
            return CompareStringOrdinal(operation.c_str(), -1, methodName, -1, TRUE) ==
                       CSTR_EQUAL ||
                   (m.invokeKind == INVOKE_PROPERTYGET &&
                    CompareStringOrdinal(name.Get(), -1, methodName, -1, TRUE) == CSTR_EQUAL);
        }
        return false;
    } catch (const HResultError&) {
        return false;
    }
}

}  // namespace quenby::wsdl
