#include "method_encoder.h"

#include "com_owners.h"
#include "encoded_method.h"
#include "errors.h"
#include "stream_writer.h"
#include "type_description.h"

#include <new>

namespace quenby::encoder {

namespace {

// Null counts as an empty name. The comparison is ordinal, so the result does not depend on the
// user's locale.
bool SameNameIgnoringCase(const wchar_t* a, const wchar_t* b) {
    if (!a) a = L"";
    if (!b) b = L"";
    return CompareStringOrdinal(a, -1, b, -1, TRUE) == CSTR_EQUAL;
}

// Frees the names GetNames handed out, whatever happens to the record.
class NameList {
  public:
    NameList() = default;
    NameList(const NameList&) = delete;
    NameList& operator=(const NameList&) = delete;
    ~NameList() {
        for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    }
    const wchar_t* At(UINT i) const { return i < count ? names[i] : nullptr; }

    // names[0] is the function's own name; parameter p is at names[p + 1].
    BSTR names[encoded::kMaxNames] = {};
    UINT count = 0;
};

}  // namespace

// Takes the call state on entry and drops it on every way out.
class MethodEncoder::Operation {
  public:
    Operation(MethodEncoder& e, ITypeLib* typeLib, REFCLSID clsid, REFIID iid, LONG method,
              IStream* out)
        : e_(e) {
        e_.typeLib_ = ComPtr<ITypeLib>(typeLib);
        e_.clsid_ = clsid;
        e_.iid_ = iid;
        e_.methodNumber_ = method;
        // The count starts with the interface pointer, before any argument is added.
        e_.stackSize_ = encoded::kInterfacePointerBytes;
        e_.stream_ = ComPtr<IStream>(out);
        e_.origin_ = 0;
    }
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    ~Operation() {
        // Runs on a throw as well, since the Operation is a local of the guarded function.
        // stackSize_ is not reset here; the encoding calls copy it out before this point.
        e_.typeLib_.Reset();
        e_.stream_.Reset();
        e_.methodNumber_ = -1;
    }

  private:
    MethodEncoder& e_;
};

HRESULT MethodEncoder::EncodeBySlot(ITypeLib* typeLib, REFCLSID clsid, REFIID iid, LONG slot,
                                    LONG* stackSize, IStream* out) {
    if (!typeLib || !stackSize || !out) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        Operation op(*this, typeLib, clsid, iid, slot, out);
        StreamWriter w(stream_.Get());
        origin_ = w.Position();
        HRESULT result = S_FALSE;
        Interface found;
        if (FindInterface(found)) {
            // Slots count the three IUnknown methods that the function list leaves out.
            LONGLONG index = slot;
            // With an IUnknown base, slot 7 becomes index 4, while slot 2 gives -1. An index
            // outside the function list is not an error: only the header and interface record are
            // written and the result is S_OK. The 64-bit type keeps the subtraction from
            // overflowing for the lowest LONG.
            if (BaseIsIUnknown(found)) index -= 3;
            methodNumber_ =
                (index >= 0 && index < found.functionCount) ? static_cast<LONG>(index) : -1;
            WriteDescription(w, found);
            result = S_OK;
        } else {
            WriteHeader(w);
            w.Uint32(0);
        }
        *stackSize = stackSize_;
        w.SeekTo(static_cast<LONGLONG>(origin_));
        // Cuts off the header and the zero again, so S_FALSE leaves nothing after origin_.
        if (result == S_FALSE) w.Truncate(origin_);
        return result;
    });
}

HRESULT MethodEncoder::EncodeByName(ITypeLib* typeLib, REFCLSID clsid, REFIID iid,
                                    const wchar_t* name, LONG* slot, LONG* stackSize,
                                    IStream* out) {
    if (!typeLib || !stackSize || !out) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        Operation op(*this, typeLib, clsid, iid, 0, out);
        Interface found;
        if (!FindInterface(found)) return S_FALSE;
        LONG index = -1;
        // The first match wins, so where a property's get and put share a name, the one listed
        // first is described.
        for (UINT i = 0; i < found.functionCount && index < 0; ++i) {
            FuncDesc fd(found.info.Get(), i);
            Bstr fname;
            Check(found.info->GetDocumentation(fd->memid, fname.Put(), nullptr, nullptr, nullptr));
            if (SameNameIgnoringCase(fname.Get(), name)) index = static_cast<LONG>(i);
        }
        if (index < 0) return S_FALSE;
        // The reverse of the step in EncodeBySlot: index 4 is slot 7 over IUnknown, and slot 4
        // over another base or none.
        const LONG foundSlot = BaseIsIUnknown(found) ? index + 3 : index;
        methodNumber_ = index;
        StreamWriter w(stream_.Get());
        origin_ = w.Position();
        WriteDescription(w, found);
        w.SeekTo(static_cast<LONGLONG>(origin_));
        *stackSize = stackSize_;
        if (slot) *slot = foundSlot;
        return S_OK;
    });
}

HRESULT MethodEncoder::CheckEncodable(ITypeLib* typeLib, REFCLSID clsid, REFIID iid) {
    if (!typeLib) return E_POINTER;
    return Guarded([&]() -> HRESULT {
        Operation op(*this, typeLib, clsid, iid, 0, nullptr);
        Interface found;
        if (!FindInterface(found)) return S_FALSE;
        // Only each parameter's own type: what a pointer points to is not looked at.
        for (UINT i = 0; i < found.functionCount; ++i) {
            FuncDesc fd(found.info.Get(), i);
            for (SHORT p = 0; p < fd->cParams; ++p) {
                if (encoded::TypeCodeOf(fd->lprgelemdescParam[p].tdesc.vt) == 0) return S_FALSE;
            }
        }
        return S_OK;
    });
}

// Takes the first interface or dispinterface with the wanted GUID; other kinds, such as a coclass
// or an enum, are passed over.
bool MethodEncoder::FindInterface(Interface& found) {
    const UINT count = typeLib_->GetTypeInfoCount();
    for (UINT i = 0; i < count; ++i) {
        ComPtr<ITypeInfo> info;
        Check(typeLib_->GetTypeInfo(i, info.Put()));
        TypeAttr attr(info.Get());
        if (attr->typekind != TKIND_INTERFACE && attr->typekind != TKIND_DISPATCH) continue;
        if (memcmp(&attr->guid, &iid_, sizeof(GUID)) != 0) continue;
        found.info = info;
        found.functionCount = attr->cFuncs;
        found.baseCount = attr->cImplTypes;
        return true;
    }
    return false;
}

bool MethodEncoder::BaseIsIUnknown(const Interface& found) {
    // An interface without a base has slots equal to its function indexes.
    if (found.baseCount == 0) return false;
    HREFTYPE ref = 0;
    Check(found.info->GetRefTypeOfImplType(0, &ref));
    ComPtr<ITypeInfo> base;
    Check(found.info->GetRefTypeInfo(ref, base.Put()));
    Bstr name;
    Check(base->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr));
    // The base is recognised by its name, not its GUID.
    return SameNameIgnoringCase(name.Get(), L"IUnknown");
}

void MethodEncoder::WriteDescription(StreamWriter& w, const Interface& found) {
    WriteHeader(w);
    // The offset is known only after the method record is written, so a zero holds its place. It
    // counts from origin_: with origin_ at 100 and the parameters at 160, 60 is stored. Without a
    // method it stays 0.
    const ULONGLONG placeholder = w.Position();
    w.Uint32(0);
    WriteInterfaceRecord(w, found.info.Get());
    ULONGLONG parameters = origin_;
    if (methodNumber_ >= 0)
        parameters = WriteMethodRecord(w, found.info.Get(), static_cast<UINT>(methodNumber_));
    // This leaves the stream just behind the offset, which is why callers seek back to origin_.
    w.SeekTo(static_cast<LONGLONG>(placeholder));
    w.Uint32(static_cast<std::uint32_t>(parameters - origin_));
}

void MethodEncoder::WriteHeader(StreamWriter& w) {
    w.Bytes(encoded::kMagic, encoded::kMagicSize);
    w.Byte(encoded::kRevisionFirst);
    w.Byte(encoded::kRevisionSecond);
}

void MethodEncoder::WriteInterfaceRecord(StreamWriter& w, ITypeInfo* info) {
    Bstr name;
    Check(info->GetDocumentation(MEMBERID_NIL, name.Put(), nullptr, nullptr, nullptr));
    w.Byte(encoded::kInterfaceTag);
    w.Name(name.Get());
    w.Byte(0);
}

ULONGLONG MethodEncoder::WriteMethodRecord(StreamWriter& w, ITypeInfo* info, UINT index) {
    FuncDesc fd(info, index);
    // Beyond 63 parameters the type library is not asked for the names; such a method
    // would be described with nameless parameters, which no reader could match.
    if (fd->cParams < 0 || static_cast<unsigned>(fd->cParams) > encoded::kMaxParameters)
        throw HResultError(E_INVALIDARG);
    const UINT params = static_cast<UINT>(fd->cParams);

    NameList names;
    Check(info->GetNames(fd->memid, names.names, encoded::kMaxNames, &names.count));
    // A put with one parameter has params = 1 but gets count = 1, the function's name alone, so
    // rhs becomes names[1].
    if (names.count < params + 1 && names.count < encoded::kMaxNames) {
        // The value of a property put is unnamed in the type library.
        names.names[names.count] = SysAllocString(L"rhs");
        if (!names.names[names.count]) throw HResultError(E_OUTOFMEMORY);
        ++names.count;
    }

    w.Byte(encoded::kMethodTag);
    w.Byte(static_cast<std::uint8_t>(index));
    w.Byte(static_cast<std::uint8_t>(params));
    // The return type goes in with counting off, so only a double returned by value adds to the
    // stack size.
    WriteTypeCode(w, fd->elemdescFunc.tdesc, false, false);
    Bstr methodName;
    Check(info->GetDocumentation(fd->memid, methodName.Put(), nullptr, nullptr, nullptr));
    w.Name(methodName.Get());
    w.Byte(0);

    const ULONGLONG parameters = w.Position();
    for (UINT p = 0; p < params; ++p) {
        const ELEMDESC& param = fd->lprgelemdescParam[p];
        const USHORT flags = param.paramdesc.wParamFlags;
        const bool in = (flags & PARAMFLAG_FIN) != 0;
        const bool out = (flags & PARAMFLAG_FOUT) != 0;
        // With neither flag set, no direction byte is written and the type code comes next.
        if (in && out)
            w.Byte(encoded::kDirectionInOut);
        else if (in)
            w.Byte(encoded::kDirectionIn);
        else if (out)
            w.Byte(encoded::kDirectionOut);
        WriteTypeCode(w, param.tdesc, true, false);
        w.Name(names.At(p + 1));
        w.Byte(0);
    }
    w.Byte(encoded::kEndTag);
    return parameters;
}

// Writes a pointer as its own code followed by the code of what it points to, recursively.
// counting is true just for a parameter's outermost type, so a double** adds a single slot. For
// the parameters (long, double*, double) the sum grows by kSlotBytes, kSlotBytes and kDoubleBytes.
void MethodEncoder::WriteTypeCode(StreamWriter& w, const TYPEDESC& type, bool counting,
                                  bool behindPointer) {
    switch (type.vt) {
        case VT_PTR:
            if (!type.lptdesc) throw HResultError(E_UNEXPECTED);
            w.Byte(encoded::kTypePtr);
            WriteTypeCode(w, *type.lptdesc, false, true);
            if (counting) stackSize_ += encoded::kSlotBytes;
            return;
        case VT_R8:
            // A double return value counts one slot; a double parameter two.
            if (counting || !behindPointer) stackSize_ += encoded::kSlotBytes;
            w.Byte(encoded::kTypeR8);
            if (counting) stackSize_ += encoded::kDoubleBytes - encoded::kSlotBytes;
            return;
        default: {
            const std::uint8_t code = encoded::TypeCodeOf(type.vt);
            if (code == 0) throw HResultError(E_INVALIDARG);
            w.Byte(code);
            if (counting) stackSize_ += encoded::kSlotBytes;
        }
    }
}

}  // namespace quenby::encoder
