#include "vtable_encoder.h"

#include "description_writer.h"

#include "encode_vtable.h"
#include "encoded_method.h"
#include "operation_name.h"
#include "stream_writer.h"
#include "type_info.h"

#include <cstring>
#include <vector>

namespace quenby::encoder {

namespace {

namespace enc = quenby::encoded;

// The whole description of the method, and its stack bytes; NotCarried for a type the
// bridge does not carry.
std::vector<std::uint8_t> Describe(ITypeInfo* interfaceInfo, const VtableMethod& m,
                                   long& stackSize) {
    ITypeInfo* info = m.declaredBy.Get();
    FuncDesc fd(info, m.index);
    if (fd->cParams < 0 || static_cast<unsigned>(fd->cParams) > enc::kMaxParameters)
        throw NotCarried{};
    const UINT params = static_cast<UINT>(fd->cParams);
    const std::vector<Bstr> owned = MemberNames(info, fd->memid);

    Bytes w;
    const std::size_t placeholder =
        WriteHead(w, enc::kRevisionSecond, interfaceInfo, static_cast<std::uint8_t>(m.slot),
                  static_cast<std::uint8_t>(params));
    if (!FitsEax(WriteType(w, info, fd->elemdescFunc.tdesc, nullptr))) throw NotCarried{};
    const std::wstring operation = OperationOf(info, *fd.Get());
    w.Name(operation.c_str());
    w.Patch32(placeholder, static_cast<std::uint32_t>(w.Size()));

    stackSize = enc::kInterfacePointerBytes;
    for (UINT p = 0; p < params; ++p) {
        const ELEMDESC& param = fd->lprgelemdescParam[p];
        const USHORT flags = param.paramdesc.wParamFlags;
        const bool in = (flags & PARAMFLAG_FIN) != 0, out = (flags & PARAMFLAG_FOUT) != 0;
        w.Byte(in && out ? enc::kDirectionInOut : out ? enc::kDirectionOut : enc::kDirectionIn);
        WriteType(w, info, param.tdesc, &stackSize);
        // The value of a property put is unnamed in the type library.
        const wchar_t* name = p + 1 < owned.size() ? owned[p + 1].Get() : L"rhs";
        w.Name(name);
        WriteOption(w, param.paramdesc);
    }
    w.Byte(enc::kEndTag);
    return w.Get();
}

// The interface as the encoder names it: its vtable view.
ComPtr<ITypeInfo> InterfaceInfo(ITypeLib* typeLib, REFIID iid) {
    ComPtr<ITypeInfo> info;
    Check(VtableTypeInfo(typeLib, iid, info.Put()));
    return info;
}

// Whether the method is described; its bytes and stack size when so.
bool TryDescribe(ITypeInfo* interfaceInfo, const VtableMethod& m, std::vector<std::uint8_t>& bytes,
                 long& stackSize) {
    try {
        bytes = Describe(interfaceInfo, m, stackSize);
        return true;
    } catch (const NotCarried&) {
        return false;
    }
}

HRESULT Deliver(const std::vector<std::uint8_t>& bytes, IStream* out) {
    if (!out) return S_OK;
    return out->Write(bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
}

}  // namespace

HRESULT VtableEncoder::EncodeSlot(ITypeLib* typeLib, REFIID iid, LONG slot, LONG* stackSize,
                                  IStream* out) {
    if (!typeLib || !stackSize) return E_POINTER;
    *stackSize = 0;
    return Guarded([&]() -> HRESULT {
        std::vector<VtableMethod> methods;
        if (FAILED(ReachableMethods(typeLib, iid, methods))) return S_FALSE;
        for (const VtableMethod& m : methods) {
            if (m.slot != slot) continue;
            std::vector<std::uint8_t> bytes;
            long size = 0;
            if (!TryDescribe(InterfaceInfo(typeLib, iid).Get(), m, bytes, size))
                return QUENBY_E_NOT_CARRIED;
            Check(Deliver(bytes, out));
            *stackSize = size;
            return S_OK;
        }
        return S_FALSE;
    });
}

HRESULT VtableEncoder::EncodeOperation(ITypeLib* typeLib, REFIID iid, const wchar_t* operation,
                                       LONG* slot, LONG* stackSize, IStream* out) {
    if (!typeLib || !slot || !stackSize) return E_POINTER;
    *slot = -1;
    *stackSize = 0;
    return Guarded([&]() -> HRESULT {
        std::vector<VtableMethod> methods;
        if (FAILED(ReachableMethods(typeLib, iid, methods))) return S_FALSE;
        // The operation name first; failing that, a property's own name reaches its getter,
        // as a request naming it did before accessors had names of their own.
        const VtableMethod* found = nullptr;
        for (int pass = 0; pass < 2 && !found; ++pass) {
            for (const VtableMethod& m : methods) {
                FuncDesc fd(m.declaredBy.Get(), m.index);
                if (pass == 1 && fd->invkind != INVOKE_PROPERTYGET) continue;
                Bstr name;
                Check(m.declaredBy->GetDocumentation(fd->memid, name.Put(), nullptr, nullptr,
                                                     nullptr));
                const std::wstring candidate =
                    pass == 0 ? OperationName(fd->invkind, name.Get()) : name.Str();
                if (SameNameIgnoringCase(candidate, operation)) {
                    found = &m;
                    break;
                }
            }
        }
        if (!found) return S_FALSE;
        std::vector<std::uint8_t> bytes;
        long size = 0;
        if (!TryDescribe(InterfaceInfo(typeLib, iid).Get(), *found, bytes, size))
            return QUENBY_E_NOT_CARRIED;
        Check(Deliver(bytes, out));
        *slot = found->slot;
        *stackSize = size;
        return S_OK;
    });
}

HRESULT VtableEncoder::IsCarried(ITypeLib* typeLib, REFIID iid) {
    if (!typeLib) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        std::vector<VtableMethod> methods;
        if (FAILED(ReachableMethods(typeLib, iid, methods))) return S_FALSE;
        const ComPtr<ITypeInfo> info = InterfaceInfo(typeLib, iid);
        for (const VtableMethod& m : methods) {
            std::vector<std::uint8_t> bytes;
            long size = 0;
            if (TryDescribe(info.Get(), m, bytes, size)) return S_OK;
        }
        return S_FALSE;
    });
}

}  // namespace quenby::encoder
