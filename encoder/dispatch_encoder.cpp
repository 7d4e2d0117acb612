#include "dispatch_encoder.h"

#include "description_writer.h"
#include "encode_vtable.h"
#include "encoded_method.h"
#include "operation_name.h"
#include "type_info.h"

#include <string>
#include <vector>

namespace quenby::encoder {

namespace {

namespace enc = quenby::encoded;

std::wstring MemberName(const DispatchMember& m) {
    Bstr name;
    Check(m.info->GetDocumentation(m.memberId, name.Put(), nullptr, nullptr, nullptr));
    return name.Str();
}

// The parameter entries of one member, and whether the last receives Invoke's result.
struct Entries {
    Bytes bytes;
    unsigned count = 0;
    bool resultLast = false;
    std::vector<std::wstring> names;

    void Begin(std::uint8_t direction) {
        bytes.Byte(direction);
        ++count;
    }
    void End(const std::wstring& name) {
        bytes.Name(name.c_str());
        names.push_back(name);
    }
    // The entry of a result the member returns itself, under a name no parameter has.
    void Result(ITypeInfo* info, const TYPEDESC& type) {
        if (type.vt == VT_PTR) throw NotCarried{};  // a pointer result is no value
        std::wstring name = AnsiToWide(enc::kResultName);
        for (bool taken = true; taken;) {
            taken = false;
            for (const std::wstring& n : names)
                if (SameNameIgnoringCase(n, name.c_str())) taken = true;
            if (taken) name += L'_';
        }
        Begin(enc::kDirectionOut);
        bytes.Byte(enc::kTypePtr);
        WriteType(bytes, info, type, nullptr);
        End(name);
        bytes.Byte(enc::kOptionRequired);
        resultLast = true;
    }
};

void FunctionEntries(const DispatchMember& m, Entries& e) {
    ITypeInfo* info = m.info.Get();
    FuncDesc fd(info, m.index);
    // Room is kept for a result entry.
    if (fd->cParams < 0 || static_cast<unsigned>(fd->cParams) + 1 > enc::kMaxParameters)
        throw NotCarried{};
    const UINT params = static_cast<UINT>(fd->cParams);
    const std::vector<Bstr> owned = MemberNames(info, fd->memid);

    const VARTYPE result = fd->elemdescFunc.tdesc.vt;
    const bool returnsValue = result != VT_VOID && result != VT_HRESULT;
    for (UINT p = 0; p < params; ++p) {
        const ELEMDESC& param = fd->lprgelemdescParam[p];
        const USHORT flags = param.paramdesc.wParamFlags;
        if (flags & PARAMFLAG_FRETVAL) {
            // Invoke gives one result, after every argument.
            if (returnsValue || p + 1 != params || param.tdesc.vt != VT_PTR) throw NotCarried{};
            e.resultLast = true;
        }
        const bool in = (flags & PARAMFLAG_FIN) != 0, out = (flags & PARAMFLAG_FOUT) != 0;
        e.Begin(in && out ? enc::kDirectionInOut : out ? enc::kDirectionOut : enc::kDirectionIn);
        WriteType(e.bytes, info, param.tdesc, nullptr);
        // The value of a property put is unnamed in the type library.
        e.End(p + 1 < owned.size() ? owned[p + 1].Str() : std::wstring(L"rhs"));
        WriteOption(e.bytes, param.paramdesc);
    }
    if (returnsValue) e.Result(info, fd->elemdescFunc.tdesc);
}

void VariableEntries(const DispatchMember& m, Entries& e) {
    VarDesc vd(m.info.Get(), m.index);
    const TYPEDESC type = vd->elemdescVar.tdesc;
    if (type.vt == VT_PTR) throw NotCarried{};
    if (m.invokeKind == INVOKE_PROPERTYGET) {
        e.Result(m.info.Get(), type);
        return;
    }
    e.Begin(enc::kDirectionIn);
    WriteType(e.bytes, m.info.Get(), type, nullptr);
    e.End(L"rhs");
    e.bytes.Byte(enc::kOptionRequired);
}

// The whole description; NotCarried for a kind the bridge does not carry.
std::vector<std::uint8_t> Describe(const DispatchMember& m) {
    Entries e;
    if (m.variable)
        VariableEntries(m, e);
    else
        FunctionEntries(m, e);

    Bytes w;
    const std::size_t placeholder = WriteHead(w, enc::kDispatchRevisionSecond, m.info.Get(), 0,
                                              static_cast<std::uint8_t>(e.count));
    w.Byte(enc::kTypeHResult);
    w.Name(OperationName(m.invokeKind, MemberName(m).c_str()).c_str());
    w.Byte(enc::kDispatchTag);
    w.Uint32(static_cast<std::uint32_t>(m.memberId));
    w.Byte(static_cast<std::uint8_t>(m.invokeKind));
    w.Byte(e.resultLast ? 1 : 0);
    w.Patch32(placeholder, static_cast<std::uint32_t>(w.Size()));
    w.Raw(e.bytes.Get().data(), e.bytes.Size());
    w.Byte(enc::kEndTag);
    return w.Get();
}

template <class Matches>
HRESULT EncodeFirst(ITypeLib* typeLib, REFIID iid, IStream* out, Matches&& matches) {
    std::vector<DispatchMember> members;
    if (FAILED(DispatchMembers(typeLib, iid, members))) return S_FALSE;
    for (int pass = 0; pass < 2; ++pass) {
        for (const DispatchMember& m : members) {
            if (!matches(m, pass)) continue;
            std::vector<std::uint8_t> bytes;
            try {
                bytes = Describe(m);
            } catch (const NotCarried&) {
                return QUENBY_E_NOT_CARRIED;
            }
            if (out) Check(out->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr));
            return S_OK;
        }
    }
    return S_FALSE;
}

}  // namespace

HRESULT DispatchEncoder::EncodeMember(ITypeLib* typeLib, REFIID iid, const wchar_t* operation,
                                      IStream* out) {
    if (!typeLib) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        // The operation name first; failing that, a property's own name reaches its getter,
        // as for a vtable.
        return EncodeFirst(typeLib, iid, out, [&](const DispatchMember& m, int pass) {
            const std::wstring name = MemberName(m);
            if (pass == 1)
                return m.invokeKind == INVOKE_PROPERTYGET && SameNameIgnoringCase(name, operation);
            return SameNameIgnoringCase(OperationName(m.invokeKind, name.c_str()), operation);
        });
    });
}

HRESULT DispatchEncoder::EncodeDispid(ITypeLib* typeLib, REFIID iid, LONG memberId, LONG invokeKind,
                                      IStream* out) {
    if (!typeLib) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        return EncodeFirst(typeLib, iid, out, [&](const DispatchMember& m, int pass) {
            return pass == 0 && m.memberId == memberId && m.invokeKind == invokeKind;
        });
    });
}

HRESULT DispatchEncoder::IsCarried(ITypeLib* typeLib, REFIID iid) {
    if (!typeLib) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        std::vector<DispatchMember> members;
        if (FAILED(DispatchMembers(typeLib, iid, members))) return S_FALSE;
        for (const DispatchMember& m : members) {
            try {
                Describe(m);
                return S_OK;
            } catch (const NotCarried&) {
            }
        }
        return S_FALSE;
    });
}

}  // namespace quenby::encoder
