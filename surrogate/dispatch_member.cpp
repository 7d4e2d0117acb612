#include "dispatch_member.h"

#include "com_owners.h"
#include "com_server.h"
#include "encode_vtable.h"
#include "encoded_method_reader.h"
#include "errors.h"
#include "interface_surrogate.h"
#include "memory_stream.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace quenby::surrogate {

namespace {

namespace enc = quenby::encoded;

// One parameter entry of the description.
struct Entry {
    std::uint8_t direction = 0;
    unsigned indirection = 0;
    std::uint8_t code = 0;
    std::uint8_t element = 0;  // a SAFEARRAY's
    std::uint8_t option = enc::kOptionRequired;
    std::size_t defaultAt = 0, defaultSize = 0;
};

// The description of the member invoked so: the first kind the flags ask for that it has.
HRESULT DescribeMember(InterfaceSurrogate* self, DISPID id, WORD flags,
                       std::vector<std::uint8_t>& out) {
    ComPtr<IEncodeVtable> vtable = self->Encoder();
    if (!vtable) return E_UNEXPECTED;
    ComPtr<IEncodeDispatch> encoder;
    HRESULT hr = vtable->QueryInterface(IID_IEncodeDispatch, encoder.PutVoid());
    if (FAILED(hr)) return hr;
    Bstr iidText(com::GuidText(self->iid));
    const struct {
        WORD flag;
        INVOKEKIND kind;
    } kinds[] = {{DISPATCH_METHOD, INVOKE_FUNC},
                 {DISPATCH_PROPERTYGET, INVOKE_PROPERTYGET},
                 {DISPATCH_PROPERTYPUT, INVOKE_PROPERTYPUT},
                 {DISPATCH_PROPERTYPUTREF, INVOKE_PROPERTYPUTREF}};
    for (const auto& k : kinds) {
        if (!(flags & k.flag)) continue;
        ComPtr<IStream> stream = NewMemoryStream();
        hr =
            encoder->EncodeDispid(self->typeLibrary.Get(), iidText.Get(), id, k.kind, stream.Get());
        if (hr == S_FALSE) continue;
        if (FAILED(hr)) return hr;
        out = MemoryStreamBytes(stream.Get());
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

// The entries of a dispatch description; then the description in its vtable form (the
// dispatch record taken out, revision bytes 02 00), which the call frame reads, and which
// the entries' defaults are found in.
bool ReadEntries(std::vector<std::uint8_t>& d, enc::MethodHead& head, std::vector<Entry>& out) {
    enc::Reader reader(d.data(), d.size());
    if (!reader.Head(head) || !head.dispatch || !reader.AtParameterList(head) ||
        head.parameterListOffset < enc::kDispatchRecordSize)
        return false;
    for (unsigned i = 0; i < head.parameterCount; ++i) {
        Entry e;
        std::string name;
        if (!reader.Direction(e.direction) || !reader.Type(e.indirection, e.code, &e.element) ||
            !reader.Name(name) || !reader.Option(e.option, e.defaultAt, e.defaultSize))
            return false;
        // What a frame cannot carry is refused as the vtable call refuses it.
        if (e.indirection > 1) return false;
        out.push_back(e);
    }
    std::uint8_t end = 0;
    if (!reader.Byte(end) || end != enc::kEndTag || !reader.AtEnd()) return false;
    const std::size_t at = head.parameterListOffset - enc::kDispatchRecordSize;
    d.erase(d.begin() + static_cast<std::ptrdiff_t>(at),
            d.begin() + static_cast<std::ptrdiff_t>(head.parameterListOffset));
    d[enc::kRevisionOffset + 1] = enc::kRevisionSecond;
    // Every default lies after the record.
    for (Entry& e : out) e.defaultAt -= enc::kDispatchRecordSize;
    for (int i = 0; i < 4; ++i)
        d[enc::kParameterListOffsetOffset + i] = static_cast<std::uint8_t>(at >> (8 * i));
    return true;
}

// The default a caller that leaves the parameter out gets, as a VARIANT.
bool DefaultOf(const std::vector<std::uint8_t>& d, const Entry& e, Variant& out) {
    if (e.option != enc::kOptionDefault && e.option != enc::kOptionDefaultString) return false;
    return enc::ReadDefaultValue(d.data() + e.defaultAt, e.option, e.defaultSize, out.Put());
}

// The cells of one call: each holds a value of its parameter's declared kind; strings,
// VARIANTs and arrays in them are this call's and freed with it unless handed to the caller.
// A VARIANT parameter's cell is the VARIANT itself; an array's kind is VT_ARRAY and its
// element's.
class Cells {
  public:
    explicit Cells(std::size_t n) : cells_(n), kinds_(n, VT_EMPTY) {}
    Cells(const Cells&) = delete;
    Cells& operator=(const Cells&) = delete;
    ~Cells() {
        for (std::size_t i = 0; i < cells_.size(); ++i) {
            if (kinds_[i] == VT_BSTR) SysFreeString(cells_[i].bstrVal);
            if (kinds_[i] == VT_VARIANT) VariantClear(&cells_[i]);
            if (kinds_[i] & VT_ARRAY) SafeArrayDestroy(cells_[i].parray);
        }
    }
    void Declare(std::size_t i, VARTYPE vt) { kinds_[i] = vt; }
    // The value converted to the cell's kind; a VARIANT's as it is, a reference followed.
    HRESULT Fill(std::size_t i, const VARIANT* from, LCID locale) {
        if (kinds_[i] == VT_VARIANT) {
            VariantClear(&cells_[i]);
            return VariantCopyInd(&cells_[i], const_cast<VARIANT*>(from));
        }
        Variant direct, converted;
        HRESULT hr = VariantCopyInd(direct.Put(), const_cast<VARIANT*>(from));
        if (SUCCEEDED(hr) && (kinds_[i] & VT_ARRAY)) {
            if (direct->vt != kinds_[i]) return DISP_E_TYPEMISMATCH;
            SafeArrayDestroy(cells_[i].parray);
            cells_[i].parray = std::exchange(direct->parray, nullptr);
            direct->vt = VT_EMPTY;
            return S_OK;
        }
        if (SUCCEEDED(hr))
            hr = VariantChangeTypeEx(converted.Put(), direct.Get(), locale, 0, kinds_[i]);
        if (FAILED(hr)) return hr;
        if (kinds_[i] == VT_DECIMAL) {
            cells_[i].decVal = converted->decVal;
        } else {
            if (kinds_[i] == VT_BSTR) SysFreeString(cells_[i].bstrVal);
            std::memcpy(&cells_[i].llVal, &converted->llVal, sizeof(cells_[i].llVal));
            if (kinds_[i] == VT_BSTR) converted->vt = VT_EMPTY;  // the cell's now
        }
        return S_OK;
    }
    // Where the value lies: a DECIMAL fills the whole VARIANT, a VARIANT is the cell.
    void* Data(std::size_t i) {
        if (kinds_[i] == VT_VARIANT) return &cells_[i];
        return kinds_[i] == VT_DECIMAL ? static_cast<void*>(&cells_[i].decVal)
                                       : static_cast<void*>(&cells_[i].llVal);
    }
    // The value handed to the caller's VARIANT, which is cleared first.
    void MoveTo(std::size_t i, VARIANT* to) {
        VariantClear(to);
        if (kinds_[i] == VT_VARIANT) {
            *to = cells_[i];
            cells_[i].vt = VT_EMPTY;
            return;
        }
        if (kinds_[i] & VT_ARRAY) {
            to->parray = std::exchange(cells_[i].parray, nullptr);
            to->vt = kinds_[i];
            return;
        }
        if (kinds_[i] == VT_DECIMAL) {
            to->decVal = cells_[i].decVal;
        } else {
            std::memcpy(&to->llVal, &cells_[i].llVal, sizeof(to->llVal));
            if (kinds_[i] == VT_BSTR) cells_[i].bstrVal = nullptr;
        }
        to->vt = kinds_[i];
    }

  private:
    std::vector<VARIANT> cells_;
    std::vector<VARTYPE> kinds_;
};

void Append(std::vector<std::uint32_t>& area, const void* bytes, std::size_t size) {
    const std::size_t at = area.size();
    area.resize(at + (size + 3) / 4, 0);
    std::memcpy(area.data() + at, bytes, size);
}

// The call's failure as a late-bound caller receives it, with what the object said of it.
HRESULT Failed(HRESULT hr, EXCEPINFO* exception) {
    if (!exception) return DISP_E_EXCEPTION;
    *exception = EXCEPINFO();
    exception->scode = hr;
    ComPtr<IErrorInfo> info;
    if (GetErrorInfo(0, info.Put()) == S_OK && info) {
        info->GetDescription(&exception->bstrDescription);
        info->GetSource(&exception->bstrSource);
    }
    return DISP_E_EXCEPTION;
}

}  // namespace

HRESULT InvokeDispatchMember(InterfaceSurrogate* self, DISPID id, LCID locale, WORD flags,
                             DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                             UINT* argumentError) {
    if (!self || !params || (params->cArgs && !params->rgvarg) ||
        (params->cNamedArgs && !params->rgdispidNamedArgs) || params->cNamedArgs > params->cArgs)
        return E_INVALIDARG;
    std::vector<std::uint8_t> description;
    HRESULT hr = DescribeMember(self, id, flags, description);
    if (hr == QUENBY_E_NOT_CARRIED) return Failed(hr, exception);
    if (FAILED(hr)) return hr;
    enc::MethodHead head;
    std::vector<Entry> entries;
    if (!ReadEntries(description, head, entries)) return Failed(E_INVALIDARG, exception);

    const std::size_t arguments = entries.size() - (head.resultLast ? 1 : 0);
    if (params->cArgs > arguments) return DISP_E_BADPARAMCOUNT;
    const UINT positional = params->cArgs - params->cNamedArgs;
    const bool puts =
        head.invokeKind == INVOKE_PROPERTYPUT || head.invokeKind == INVOKE_PROPERTYPUTREF;
    for (UINT n = 0; n < params->cNamedArgs; ++n) {
        const DISPID named = params->rgdispidNamedArgs[n];
        const bool known =
            (named == DISPID_PROPERTYPUT && puts) ||
            (named >= static_cast<DISPID>(positional) && named < static_cast<DISPID>(arguments));
        if (!known) {
            if (argumentError) *argumentError = n;
            return DISP_E_PARAMNOTFOUND;
        }
    }
    // The caller's argument for the parameter and its index in rgvarg; null when left out.
    auto argument = [&](std::size_t p, UINT& index) -> VARIANT* {
        for (UINT n = 0; n < params->cNamedArgs; ++n) {
            const DISPID named = params->rgdispidNamedArgs[n];
            if ((named == DISPID_PROPERTYPUT && puts && p + 1 == arguments) ||
                named == static_cast<DISPID>(p)) {
                index = n;
                return &params->rgvarg[n];
            }
        }
        if (p >= positional) return nullptr;
        index = params->cArgs - 1 - static_cast<UINT>(p);
        return &params->rgvarg[index];
    };

    Cells cells(entries.size());
    std::vector<VARIANT*> writeBack(entries.size(), nullptr);
    std::vector<std::uint32_t> area;
    for (std::size_t p = 0; p < entries.size(); ++p) {
        const Entry& e = entries[p];
        VARTYPE vt = enc::VarTypeOf(e.code);
        if (vt == VT_SAFEARRAY) vt = static_cast<VARTYPE>(VT_ARRAY | enc::VarTypeOf(e.element));
        if (vt == VT_EMPTY || vt == VT_PTR || vt == VT_VOID || vt == VT_HRESULT ||
            vt == (VT_ARRAY | VT_EMPTY))
            return Failed(QUENBY_E_NOT_CARRIED, exception);
        cells.Declare(p, vt);
        if (p == arguments) {  // the member's result
            const void* at = cells.Data(p);
            Append(area, &at, sizeof(at));
            continue;
        }
        UINT index = 0;
        VARIANT* given = argument(p, index);
        const VARIANT* value = given;
        if (value && value->vt == (VT_BYREF | VT_VARIANT)) value = value->pvarVal;
        const bool missing =
            !value || (value->vt == VT_ERROR && value->scode == DISP_E_PARAMNOTFOUND);
        Variant fallback;
        if (missing && vt == VT_VARIANT && e.option == enc::kOptionOptional) {
            // What a compiler passes for an [optional] VARIANT left out.
            fallback->vt = VT_ERROR;
            fallback->scode = DISP_E_PARAMNOTFOUND;
            value = fallback.Get();
            index = 0;
        } else if (missing) {
            if (!DefaultOf(description, e, fallback))
                return given ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
            value = fallback.Get();
            index = 0;
        }
        if (e.indirection == 1 && given && given->vt == (VT_BYREF | vt)) {
            // The caller's own cell of the declared kind is written as a vtable call's is.
            Append(area, &given->byref, sizeof(given->byref));
            continue;
        }
        if (e.direction != enc::kDirectionOut) {
            hr = cells.Fill(p, value, locale);
            if (FAILED(hr)) {
                if (argumentError) *argumentError = index;
                return hr == DISP_E_OVERFLOW ? DISP_E_OVERFLOW : DISP_E_TYPEMISMATCH;
            }
        }
        if (e.indirection == 0) {
            Append(area, cells.Data(p), static_cast<std::size_t>(enc::ValueBytes(e.code)));
            continue;
        }
        if (e.direction != enc::kDirectionIn && given && given->vt == (VT_BYREF | VT_VARIANT))
            writeBack[p] = given->pvarVal;
        const void* at = cells.Data(p);
        Append(area, &at, sizeof(at));
    }
    area.push_back(0);  // an area that is never empty

    hr = self->HandleDescribedCall(description, area.data());
    if (FAILED(hr)) return Failed(hr, exception);
    for (std::size_t p = 0; p < arguments; ++p)
        if (writeBack[p]) cells.MoveTo(p, writeBack[p]);
    if (head.resultLast && result) cells.MoveTo(arguments, result);
    return hr;
}

}  // namespace quenby::surrogate
