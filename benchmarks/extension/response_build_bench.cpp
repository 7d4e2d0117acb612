// What building a response costs, for responses of a few kinds, beside what a parse of the
// same text by the DOM costs: the check that a response of plain markup no longer needs,
// and that one whose values held a reference or a character beyond ASCII always made.
// Prints microseconds per response.
#include "argument_record.h"
#include "build_response.h"
#include "com_owners.h"
#include "errors.h"
#include "../microseconds_each.h"
#include "response_envelope.h"
#include "xml_dom.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace quenby;
using namespace quenby::extension;

namespace {

const wchar_t kIid[] = L"{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}";

struct Kind {
    const char* what;
    ArgumentKind kind;
    std::wstring text;
};

std::vector<ArgumentRecord> Records(const Kind& k) {
    std::vector<ArgumentRecord> records(1);
    records[0].name = "result";
    records[0].direction = Direction::Out;
    records[0].kind = k.kind;
    records[0].DecodeText(k.text);
    return records;
}

}  // namespace

int main() {
    ComInit com(COINIT_MULTITHREADED);
    if (FAILED(com.hr())) return 1;
    const Kind kinds[] = {
        {"a long", ArgumentKind::Long, L"5"},
        {"a plain string", ArgumentKind::String, L"plain words"},
        {"a string with \"&\" and \"<\"", ArgumentKind::String, L"x < y & z"},
        {"a string beyond ASCII", ArgumentKind::String, L"\u00e9t\u00e9 \u20ac \u4e2d"},
        {"a string of 4,000 characters", ArgumentKind::String, std::wstring(4000, L'w')},
    };
    std::printf("microseconds per response, built / a parse of its text\n");
    for (const Kind& k : kinds) {
        const double built = MicrosecondsEach(200000, [&] {
            std::vector<ArgumentRecord> records = Records(k);
            std::string response;
            if (FAILED(BuildResponse("Get", kIid, S_OK, records, response))) std::abort();
        });
        std::vector<ArgumentRecord> records = Records(k);
        const std::string text = ResponseEnvelope("Get", kIid, S_OK, records);
        ComPtr<IXMLDOMDocument> doc =
            xml::NewDocument(xml::DocumentKind::Apartment, xml::WhiteSpace::Keep);
        const double parsed = MicrosecondsEach(200000, [&] {
            if (!xml::LoadUtf8Text(doc.Get(), text)) std::abort();
        });
        std::printf("  %-32s %8.2f / %8.2f\n", k.what, built, parsed);
    }
    return 0;
}
