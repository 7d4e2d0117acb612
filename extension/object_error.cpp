/*
 * Turns a failed call's error information into one XML element for the response. TakeErrorElement
 * reads the thread's IErrorInfo and hands its texts to ErrorElement, which also serves callers
 * that have the texts already. Both return an empty string when there is no description to report.
 */
#include "object_error.h"

#include "com_owners.h"
#include "error_detail.h"
#include "soap_names.h"
#include "text_conversion.h"
#include "value_text.h"

#include <oaidl.h>

namespace quenby::extension {
namespace {

// Characters XML cannot carry are left out: a description must not cost the answer.
std::string CarriedText(BSTR b) {
    std::wstring kept;
    const UINT n = b ? SysStringLen(b) : 0;
    for (UINT i = 0; i < n; ++i)
        if (IsXmlText(&b[i], 1)) kept += b[i];
    return EscapeCharacterData(WideToAnsi(kept, CP_UTF8));
}

// The text goes in as it stands, so the caller must have escaped it.
void AppendChild(std::string& out, const char* name, const std::string& text) {
    out += '<';
    out += name;
    out += '>';
    out += text;
    out += "</";
    out += name;
    out += '>';
}

}  // namespace

std::string TakeErrorElement(IUnknown* object, REFIID iid) {
    ComPtr<IErrorInfo> info;
    // GetErrorInfo comes before the other checks because it also clears the thread's error
    // information, which must happen on every return path.
    if (GetErrorInfo(0, info.Put()) != S_OK || !info || !object) return std::string();
    ComPtr<ISupportErrorInfo> supports;
    if (FAILED(object->QueryInterface(IID_ISupportErrorInfo, supports.PutVoid())) ||
        supports->InterfaceSupportsErrorInfo(iid) != S_OK)
        return std::string();
    Bstr description, source;
    if (FAILED(info->GetDescription(description.Put()))) return std::string();
    // A failure here is let pass, since the description alone is enough for an element.
    info->GetSource(source.Put());
    return ErrorElement(description.Get(), source.Get());
}

std::string ErrorElement(BSTR description, BSTR source) {
    if (!description || SysStringLen(description) == 0) return std::string();
    const std::string name = std::string(kErrorPrefix) + ":" + kErrorElement;
    std::string out = "<" + name + " xmlns:" + kErrorPrefix + "=\"" + ComUri + "\">";
    AppendChild(out, kErrorDescription, CarriedText(description));
    AppendChild(out, kErrorSource, CarriedText(source));
    out += "</" + name + ">";
    return out;
}

}  // namespace quenby::extension
