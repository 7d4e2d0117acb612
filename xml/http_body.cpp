#include "http_body.h"

#include "charset.h"
#include "text_conversion.h"

namespace quenby::xml {
namespace {

// The platform's request component reads a charset it does not know as UTF-8.
UINT BodyCodePage(const std::string& contentType) {
    const UINT cp = CodePageOfContentType(contentType);
    return cp == 0 ? CP_UTF8 : cp;
}

constexpr char kUtf8Mark[] = "\xEF\xBB\xBF";

// The mark is a whole sequence of its own: the rest decodes as it would behind it.
size_t MarkLength(const std::string& body) { return body.compare(0, 3, kUtf8Mark) == 0 ? 3 : 0; }

}  // namespace

std::wstring BodyText(const std::string& body, const std::string& contentType) {
    const UINT cp = BodyCodePage(contentType);
    if (cp == kCodePageUtf16Le || cp == kCodePageUtf16Be) return Utf16Text(body, cp);
    std::wstring text = AnsiToWide(body, cp);
    if (cp == CP_UTF8 && !text.empty() && text[0] == 0xFEFF) text.erase(0, 1);
    return text;
}

bool LoadBody(HeldDocuments::Lease& doc, const std::string& body, const std::string& contentType) {
    if (BodyCodePage(contentType) != CP_UTF8) return doc.LoadText(BodyText(body, contentType));
    const size_t skip = MarkLength(body);
    return doc.LoadUtf8(body.data() + skip, body.size() - skip);
}

}  // namespace quenby::xml
