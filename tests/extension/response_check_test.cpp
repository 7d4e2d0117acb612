// A response is sent only when the DOM takes it as a whole document, whether the DOM loads
// that response itself or took one of the same skeleton before.
#include "argument_record.h"
#include "build_response.h"
#include "document_pool.h"
#include "response_envelope.h"
#include "xml_dom.h"
#include "com_owners.h"
#include "errors.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quenby;
using namespace quenby::extension;

namespace {

const wchar_t kIid[] = L"{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}";

std::vector<ArgumentRecord> Results(const std::string& name, const std::wstring& value) {
    std::vector<ArgumentRecord> records(1);
    records[0].name = name;
    records[0].direction = Direction::Out;
    records[0].kind = ArgumentKind::String;
    records[0].ResetValue();
    records[0].DecodeText(value);
    return records;
}

// What the DOM itself says of the response's text, loaded into a new document.
bool DomTakes(const std::string& method, const std::string& name, const std::wstring& value) {
    std::vector<ArgumentRecord> records = Results(name, value);
    std::string text;
    try {
        text = ResponseEnvelope(method, kIid, S_OK, records);
    } catch (const HResultError&) {
        return false;  // a value that has no text
    }
    ComPtr<IXMLDOMDocument> doc =
        xml::NewDocument(xml::DocumentKind::Apartment, xml::WhiteSpace::Keep);
    return xml::LoadUtf8Text(doc.Get(), text);
}

bool Built(const std::string& method, const std::string& name, const std::wstring& value) {
    std::vector<ArgumentRecord> records = Results(name, value);
    std::string response;
    const bool built = SUCCEEDED(BuildResponse(method, kIid, S_OK, records, response));
    EXPECT_EQ(built, !response.empty());
    return built;
}

class ResponseCheck : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(com_.hr())); }
    ComInit com_{COINIT_APARTMENTTHREADED};
};

}  // namespace

// Each value after a plain response of the same method and names, which lets the check
// take the skeleton's earlier verdict, and names the DOM refuses among them.
TEST_F(ResponseCheck, SendsWhatTheDomTakesAndNothingElse) {
    const std::pair<std::string, std::string> shapes[] = {
        {"Get", "value"}, {"Get", "va$lue"}, {"Get", "1st"}, {"G$t", "value"}, {"Put", "value"}};
    const std::wstring values[] = {L"",
                                   L"0",
                                   L"plain words",
                                   L"a]]>b",
                                   L"x < y & z",
                                   L"tab\there",
                                   L"line\r\nbreak",
                                   L"\u00e9t\u00e9 \u20ac",
                                   L"\x7f",
                                   L"\x01",
                                   std::wstring(1, static_cast<wchar_t>(0xD800)),
                                   std::wstring(4096, L'a'),
                                   std::wstring(4097, L'a'),
                                   std::wstring(10'000'001, L'a')};
    for (const auto& [method, name] : shapes) {
        // The first of this skeleton: the DOM loads it, and a taken one is remembered.
        EXPECT_EQ(DomTakes(method, name, L"1"), Built(method, name, L"1")) << method << " " << name;
        for (const std::wstring& value : values) {
            EXPECT_EQ(DomTakes(method, name, value), Built(method, name, value))
                << method << " " << name << " value of " << value.size() << " characters";
        }
    }
}
