#include "served_slot.h"

#include "com_owners.h"
#include "errors.h"
#include "type_description.h"
#include "type_info.h"

namespace quenby::wsdl {
namespace {

// Deeper chains of bases than this are not walked (and not served).
constexpr int kMaxBases = 64;

bool IsBaseOfEveryObject(const GUID& guid) {
    return IsEqualGUID(guid, IID_IUnknown) || IsEqualGUID(guid, IID_IDispatch);
}

}  // namespace

bool IsServedSlot(ITypeLib* typeLib, REFIID iid, long slot, const wchar_t* methodName,
                  std::size_t parameterCount) {
    if (!typeLib || !methodName || slot < 0) return false;
    try {
        ComPtr<ITypeInfo> info;
        if (FAILED(VtableTypeInfo(typeLib, iid, info.Put()))) return false;
        for (int depth = 0; depth < kMaxBases && info; ++depth) {
            ComPtr<ITypeInfo> base;
            {
                TypeAttr attr(info.Get());
                if (attr->typekind != TKIND_INTERFACE || IsBaseOfEveryObject(attr->guid))
                    return false;
                for (UINT i = 0; i < attr->cFuncs; ++i) {
                    FuncDesc f(info.Get(), i);
                    if (f->oVft != slot * static_cast<long>(sizeof(void*))) continue;
                    if (f->cParams < 0 || static_cast<std::size_t>(f->cParams) != parameterCount)
                        return false;
                    Bstr name;
                    Check(info->GetDocumentation(f->memid, name.Put(), nullptr, nullptr, nullptr));
                    return name.Get() &&
                           CompareStringOrdinal(name.Get(), -1, methodName, -1, TRUE) == CSTR_EQUAL;
                }
                if (attr->cImplTypes == 0) return false;
                HREFTYPE ref;
                Check(info->GetRefTypeOfImplType(0, &ref));
                Check(info->GetRefTypeInfo(ref, base.Put()));
            }
            info = base;
        }
        return false;
    } catch (const HResultError&) {
        return false;
    }
}

}  // namespace quenby::wsdl
