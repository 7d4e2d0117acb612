#include "description_writer.h"

#include "encoded_method.h"
#include "operation_name.h"
#include "type_description.h"

namespace quenby::encoder {

namespace enc = quenby::encoded;

bool FitsEax(std::uint8_t code) {
    switch (code) {
        case enc::kTypeI1:
        case enc::kTypeUI1:
        case enc::kTypeI2:
        case enc::kTypeUI2:
        case enc::kTypeI4:
        case enc::kTypeUI4:
        case enc::kTypeInt:
        case enc::kTypeUInt:
        case enc::kTypeBool:
        case enc::kTypeError:
        case enc::kTypeHResult:
        case enc::kTypeVoid:
            return true;
        default:
            return false;
    }
}

std::uint8_t WriteType(Bytes& w, ITypeInfo* context, const TYPEDESC& t, long* bytes, int depth) {
    if (depth > 16) throw NotCarried{};
    switch (t.vt) {
        case VT_PTR: {
            if (!t.lptdesc) throw NotCarried{};
            w.Byte(enc::kTypePtr);
            if (bytes) *bytes += enc::kSlotBytes;
            return WriteType(w, context, *t.lptdesc, nullptr, depth + 1);
        }
        case VT_SAFEARRAY: {
            if (!t.lptdesc) throw NotCarried{};
            w.Byte(enc::kTypeSafeArray);
            if (bytes) *bytes += enc::kSlotBytes;
            // Elements are values: no pointers and no arrays of arrays.
            const TYPEDESC& element = *t.lptdesc;
            if (element.vt == VT_PTR || element.vt == VT_SAFEARRAY) throw NotCarried{};
            const std::uint8_t code = WriteType(w, context, element, nullptr, depth + 1);
            if (code == enc::kTypeVoid || code == enc::kTypeHResult) throw NotCarried{};
            return enc::kTypeSafeArray;
        }
        case VT_USERDEFINED: {
            ComPtr<ITypeInfo> ref;
            Check(context->GetRefTypeInfo(t.hreftype, ref.Put()));
            TypeAttr a(ref.Get());
            if (a->typekind == TKIND_ENUM) {
                w.Byte(enc::kTypeI4);
                if (bytes) *bytes += enc::kSlotBytes;
                return enc::kTypeI4;
            }
            if (a->typekind == TKIND_ALIAS) {
                const TYPEDESC aliased = a->tdescAlias;
                return WriteType(w, ref.Get(), aliased, bytes, depth + 1);
            }
            throw NotCarried{};  // records, unions, interfaces, classes
        }
        default: {
            const std::uint8_t code = enc::Revision2TypeCodeOf(t.vt);
            if (code == 0 || code == enc::kTypePtr || code == enc::kTypeSafeArray)
                throw NotCarried{};
            w.Byte(code);
            if (bytes) *bytes += enc::ValueBytes(code);
            return code;
        }
    }
}

void WriteOption(Bytes& w, const PARAMDESC& p) {
    const USHORT flags = p.wParamFlags;
    if ((flags & PARAMFLAG_FHASDEFAULT) && p.pparamdescex) {
        const VARIANT& v = p.pparamdescex->varDefaultValue;
        if (V_VT(&v) == VT_BSTR) {
            const UINT units = V_BSTR(&v) ? SysStringLen(V_BSTR(&v)) : 0;
            w.Byte(enc::kOptionDefaultString);
            w.Uint32(units);
            for (UINT i = 0; i < units; ++i) {
                const auto u = static_cast<std::uint16_t>(V_BSTR(&v)[i]);
                w.Byte(static_cast<std::uint8_t>(u));
                w.Byte(static_cast<std::uint8_t>(u >> 8));
            }
            return;
        }
        if ((V_VT(&v) & (VT_ARRAY | VT_BYREF)) || V_VT(&v) == VT_DISPATCH || V_VT(&v) == VT_UNKNOWN)
            throw NotCarried{};
        w.Byte(enc::kOptionDefault);
        w.Raw(&v, 16);
        return;
    }
    w.Byte((flags & PARAMFLAG_FOPT) ? enc::kOptionOptional : enc::kOptionRequired);
}

std::size_t WriteHead(Bytes& w, std::uint8_t revisionSecond, ITypeInfo* interfaceInfo,
                      std::uint8_t number, std::uint8_t count) {
    w.Raw(enc::kMagic, enc::kMagicSize);
    w.Byte(enc::kRevision2First);
    w.Byte(revisionSecond);
    const std::size_t placeholder = w.Size();
    w.Uint32(0);
    Bstr interfaceName;
    Check(interfaceInfo->GetDocumentation(MEMBERID_NIL, interfaceName.Put(), nullptr, nullptr,
                                          nullptr));
    w.Byte(enc::kInterfaceTag);
    w.Name(interfaceName.Get());
    w.Byte(enc::kMethodTag);
    w.Byte(number);
    w.Byte(count);
    return placeholder;
}

std::vector<Bstr> MemberNames(ITypeInfo* info, MEMBERID member) {
    BSTR names[encoded::kMaxNames] = {};
    UINT count = 0;
    Check(info->GetNames(member, names, encoded::kMaxNames, &count));
    std::vector<Bstr> owned;
    owned.reserve(count);
    for (UINT i = 0; i < count; ++i) owned.push_back(Bstr::Own(names[i]));
    return owned;
}

std::wstring OperationOf(ITypeInfo* info, const FUNCDESC& f) {
    Bstr name;
    Check(info->GetDocumentation(f.memid, name.Put(), nullptr, nullptr, nullptr));
    return OperationName(f.invkind, name.Get());
}

}  // namespace quenby::encoder
