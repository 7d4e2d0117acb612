#include "response_decoder.h"

#include "child_steps.h"
#include "com_owners.h"
#include "diagnostics.h"
#include "document_pool.h"
#include "encoded_method.h"
#include "error_detail.h"
#include "errors.h"
#include "http_body.h"
#include "text.h"
#include "automation_text.h"
#include "date_text.h"
#include "text_conversion.h"
#include "value_text.h"
#include "variant_reader.h"

#include <cstring>
#include <memory>
#include <vector>
#include "xml_dom.h"

namespace quenby::surrogate {

namespace enc = quenby::encoded;

namespace {

// The steps are matched with the SOAP-ENV prefix as written here, and the faultcode, detail and
// errorcode steps without a prefix.
const wchar_t kFaultPath[] = L"SOAP-ENV:Envelope/SOAP-ENV:Body/SOAP-ENV:Fault";
const wchar_t kFaultCodePath[] = L"SOAP-ENV:Envelope/SOAP-ENV:Body/SOAP-ENV:Fault/faultcode";
const wchar_t kFaultDetailPath[] =
    L"SOAP-ENV:Envelope/SOAP-ENV:Body/SOAP-ENV:Fault/detail/errorcode";

// The node at the path; a missing node is E_POINTER.
ComPtr<IXMLDOMNode> NodeAt(IXMLDOMDocument* doc, const std::wstring& path) {
    ComPtr<IXMLDOMNode> node = FindByChildSteps(doc, path);
    if (!node) throw HResultError(E_POINTER);
    return node;
}

std::string NodeText(IXMLDOMDocument* doc, const std::wstring& path) {
    return WideToAnsi(xml::TypedValue(NodeAt(doc, path).Get()));
}

// The error element after the out-parameters; absent, it leaves *error empty.
void ReadRemoteError(IXMLDOMDocument* doc, const std::wstring& base, RemoteError& error) {
    const std::wstring element =
        base + AnsiToWide(kErrorPrefix) + L":" + AnsiToWide(kErrorElement) + L"/";
    try {
        error.description =
            xml::TypedValue(NodeAt(doc, element + AnsiToWide(kErrorDescription)).Get());
        error.source = xml::TypedValue(NodeAt(doc, element + AnsiToWide(kErrorSource)).Get());
    } catch (const HResultError&) {
        error = RemoteError();
    }
}

// Reads a result node; lines as the decoding of results writes them.
bool TryResult(IXMLDOMDocument* doc, const std::wstring& path, std::string& text, bool quiet) {
    try {
        text = NodeText(doc, path);
        return true;
    } catch (const HResultError& e) {
        if (!quiet)
            DebugLineHr(
                "COM error in response decoding object while retrieving remote result "
                "%#08x\n",
                e.hr());
        return false;
    } catch (...) {
        if (!quiet)
            DebugLine(
                "Unexpected application error in response decoding object while "
                "retrieving remote result\n");
        return false;
    }
}

// The caller's [in, out] VARIANT or SAFEARRAY was the caller's to give: it is let go before
// the callee's takes its place. An [out] one holds nothing of the caller's yet.
void StoreTypedOut(IXMLDOMNode* node, ParameterRecord& r) {
    if (r.typeCode == enc::kTypeVariant) {
        VARIANT value;
        VariantInit(&value);
        Check(xml::ReadVariant(node, &value));
        if (!r.outPointer) {
            VariantClear(&value);
            return;
        }
        auto* target = static_cast<VARIANT*>(r.outPointer);
        if (r.direction == Direction::InOut) VariantClear(target);
        *target = value;
        return;
    }
    SAFEARRAY* array = nullptr;
    Check(xml::ReadSafeArray(node, enc::VarTypeOf(r.elementCode), &array));
    if (!r.outPointer) {
        SafeArrayDestroy(array);
        return;
    }
    auto* target = static_cast<SAFEARRAY**>(r.outPointer);
    if (r.direction == Direction::InOut && *target) SafeArrayDestroy(*target);
    *target = array;
}

bool Allocated(const ParameterRecord& r) {
    return r.typeCode == enc::kTypeVariant || r.typeCode == enc::kTypeSafeArray ||
           r.typeCode == enc::kTypeBstr;
}

// An [out] string, VARIANT or array left empty, as a failed call leaves it.
void NullOut(ParameterRecord& r) {
    if (!r.outPointer) return;
    if (r.typeCode == enc::kTypeVariant)
        VariantInit(static_cast<VARIANT*>(r.outPointer));
    else if (r.typeCode == enc::kTypeSafeArray)
        *static_cast<SAFEARRAY**>(r.outPointer) = nullptr;
    else if (r.typeCode == enc::kTypeBstr)
        *static_cast<BSTR*>(r.outPointer) = nullptr;
}

// Takes back an [out] value already written when a later one cannot be read.
void FreeOut(ParameterRecord& r) {
    if (!r.outPointer) return;
    if (r.typeCode == enc::kTypeVariant)
        VariantClear(static_cast<VARIANT*>(r.outPointer));
    else if (r.typeCode == enc::kTypeSafeArray)
        SafeArrayDestroy(*static_cast<SAFEARRAY**>(r.outPointer));
    else if (r.typeCode == enc::kTypeBstr)
        SysFreeString(*static_cast<BSTR*>(r.outPointer));
    NullOut(r);
}

void StoreOut(IXMLDOMDocument* doc, const std::wstring& path, ParameterRecord& r) {
    ComPtr<IXMLDOMNode> node = NodeAt(doc, path);
    if (r.typeCode == enc::kTypeVariant || r.typeCode == enc::kTypeSafeArray) {
        StoreTypedOut(node.Get(), r);
        return;
    }
    if (r.typeCode == enc::kTypeBstr) {
        // An empty element is the empty string: the server writes one so.
        if (!r.outPointer) return;
        // The element's text as it came, whatever characters it holds.
        Bstr value(xml::TypedValue(node.Get()));
        BSTR* target = static_cast<BSTR*>(r.outPointer);
        // An in/out string was the caller's to give away; an out-only one holds nothing yet.
        if (r.direction == Direction::InOut && *target) SysFreeString(*target);
        *target = value.Detach();
        return;
    }
    const std::string text = WideToAnsi(xml::TypedValue(node.Get()));
    if (!r.outPointer) return;
    switch (r.typeCode) {
        case enc::kTypeI2:
        case enc::kTypeUI2:
            *static_cast<int16_t*>(r.outPointer) = static_cast<int16_t>(TextToInt32(text));
            break;
        case enc::kTypeI4:
        case enc::kTypeUI4:
        case enc::kTypeInt:
        case enc::kTypeUInt:
        case enc::kTypeHResult:
            *static_cast<int32_t*>(r.outPointer) = TextToInt32(text);
            break;
        case enc::kTypeR4:
            *static_cast<float*>(r.outPointer) = TextToFloat(text);
            xml::RestoreNanBits(node.Get(), VT_R4, r.outPointer);
            break;
        case enc::kTypeR8:
            *static_cast<double*>(r.outPointer) = TextToDouble(text);
            xml::RestoreNanBits(node.Get(), VT_R8, r.outPointer);
            break;
        case enc::kTypeBool:
            *static_cast<VARIANT_BOOL*>(r.outPointer) =
                TextToBool(text) ? VARIANT_TRUE : VARIANT_FALSE;
            break;
        case enc::kTypeI1:
        case enc::kTypeUI1:
            *static_cast<uint8_t*>(r.outPointer) = static_cast<uint8_t>(TextToInt32(text));
            break;
        case enc::kTypeError:
            *static_cast<int32_t*>(r.outPointer) = TextToInt32(text);
            break;
        case enc::kTypeI8:
        case enc::kTypeUI8:
            *static_cast<uint64_t*>(r.outPointer) = TextToUInt64Bits(text);
            break;
        case enc::kTypeCy: {
            int64_t value = 0;
            if (!TextToCurrency(text, value)) throw HResultError(E_INVALIDARG);
            std::memcpy(r.outPointer, &value, sizeof(value));
            break;
        }
        case enc::kTypeDate: {
            double value = 0;
            if (!TextToDate(text, value)) throw HResultError(E_INVALIDARG);
            std::memcpy(r.outPointer, &value, sizeof(value));
            break;
        }
        case enc::kTypeDecimal: {
            DecimalValue d;
            if (!TextToDecimal(text, d)) throw HResultError(E_INVALIDARG);
            DECIMAL out{};
            out.sign = d.negative ? DECIMAL_NEG : 0;
            out.scale = d.scale;
            out.Hi32 = d.high;
            out.Lo64 = d.low;
            std::memcpy(r.outPointer, &out, sizeof(out));
            break;
        }
        default:
            break;
    }
}

}  // namespace

// Only the part before the first dot counts, and case does not: "SOAP-ENV:Client.Authentication"
// is compared as "SOAP-ENV:CLIENT". Without a dot the whole text is compared.
HRESULT MapFaultCode(const std::string& faultCode) {
    // The response keeps white space; around the code it is layout.
    const std::string trimmed = Trim(faultCode, " \t\r\n");
    if (trimmed.empty()) return kUnmappedFault;
    std::string code = trimmed.substr(0, trimmed.find('.'));
    CharUpperBuffA(&code[0], static_cast<DWORD>(code.size()));
    if (code == "SOAP-ENV:VERSIONMISMATCH") return kFaultVersionMismatch;
    if (code == "SOAP-ENV:MUSTUNDERSTAND") return kFaultMustUnderstand;
    // S_FALSE is only a signal to DecodeResponse, which replaces it before setting *remoteResult.
    if (code == "SOAP-ENV:CLIENT" || code == "SOAP-ENV:SERVER") return S_FALSE;
    return kUnmappedFault;
}

HRESULT DecodeResponse(CallFrame* frame, const HttpTransport* transport,
                       const std::string& methodName, const std::string& prefix,
                       HRESULT* remoteResult, RemoteError* error) {
    return Reported(
        "COM error in serialization object while decoding SOAP packet %#08x\n",
        "Unexpected application error in serialization object while decoding SOAP packet\n",
        [&]() -> HRESULT {
            if (!frame || !transport || !remoteResult) return E_POINTER;
            *remoteResult = kUnmappedFault;
            if (!transport->Packet()) throw HResultError(E_OUTOFMEMORY);
            // Values keep their blanks; the lookups go by path, past the blank text between
            // elements.
            xml::HeldDocuments::Lease doc(Documents(DocumentUse::Response));
            // Text that does not parse finds nothing.
            xml::LoadBody(doc, transport->ResponseBody(), transport->ResponseType());

            bool fault;
            try {
                fault = static_cast<bool>(FindByChildSteps(doc.Get(), kFaultPath));
            } catch (const HResultError&) {
                fault = false;
            }
            if (fault) {
                std::string code;
                if (!TryResult(doc.Get(), kFaultCodePath, code, false)) throw HResultError(E_FAIL);
                HRESULT mapped = MapFaultCode(code);
                if (mapped == S_FALSE) {
                    mapped = E_FAIL;
                    std::string detail;
                    if (TryResult(doc.Get(), kFaultDetailPath, detail, false))
                        mapped = static_cast<HRESULT>(TextToInt32(detail));
                }
                *remoteResult = mapped;
                DebugLineHr("COM error in serialization object while decoding SOAP packet %#08x\n",
                            0);
                return S_OK;
            }

            const std::wstring base = L"SOAP-ENV:Envelope/SOAP-ENV:Body/" + AnsiToWide(prefix) +
                                      L":" + AnsiToWide(methodName) + L"Response/";
            // A failed call hands its caller no [out] string, VARIANT or array: the caller frees
            // nothing of it. Numbers come back as the callee left them. A result that cannot be
            // read still fails the call after the values, with its message, as before.
            const std::wstring resultPath = base + L"return";
            std::string result;
            const bool haveResult = TryResult(doc.Get(), resultPath, result, true);
            const bool failedCall = haveResult && FAILED(static_cast<HRESULT>(TextToInt32(result)));
            std::vector<std::unique_ptr<ParameterRecord>> given;
            try {
                while (auto r = frame->outParameters.TakeFirst()) {
                    if (r->direction == Direction::Out && Allocated(*r)) {
                        if (failedCall) {
                            NullOut(*r);
                            continue;
                        }
                        StoreOut(doc.Get(), base + AnsiToWide(r->name), *r);
                        given.push_back(std::move(r));
                        continue;
                    }
                    StoreOut(doc.Get(), base + AnsiToWide(r->name), *r);
                }
            } catch (const HResultError& e) {
                for (auto& r : given) FreeOut(*r);
                DebugLineHr(
                    "COM error in response decoding object while retrieving argument value "
                    "%#08x\n",
                    e.hr());
                throw;
            } catch (...) {
                for (auto& r : given) FreeOut(*r);
                DebugLine(
                    "Unexpected application error in response decoding object while "
                    "retrieving argument value\n");
                throw;
            }
            if (!haveResult) {
                TryResult(doc.Get(), resultPath, result, false);
                for (auto& r : given) FreeOut(*r);
                throw HResultError(E_FAIL);
            }
            *remoteResult = static_cast<HRESULT>(TextToInt32(result));
            if (error && FAILED(*remoteResult)) ReadRemoteError(doc.Get(), base, *error);
            return S_OK;
        });
}

}  // namespace quenby::surrogate
