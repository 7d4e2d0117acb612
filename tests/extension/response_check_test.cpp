// A response is sent only when the DOM takes it as a whole document, whether the DOM loads
// that response or its writer vouches for its markup.
#include "argument_record.h"
#include "build_response.h"
#include "markup_fuzz.h"
#include "plain_markup.h"
#include "response_envelope.h"
#include "value_text.h"
#include "xml_dom.h"
#include "com_owners.h"
#include "errors.h"
#include "text_conversion.h"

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

namespace {

// One parameter of a random response: its value as the accessor's text would give it.
struct Result {
    std::string name;
    Direction direction;
    ArgumentKind kind;
    std::wstring text;
};

std::vector<ArgumentRecord> RecordsOf(const std::vector<Result>& results) {
    std::vector<ArgumentRecord> records(results.size());
    for (std::size_t i = 0; i < results.size(); ++i) {
        records[i].name = results[i].name;
        records[i].direction = results[i].direction;
        records[i].kind = results[i].kind;
        records[i].DecodeText(results[i].text);
    }
    return records;
}

std::vector<Result> RandomResults(test::MarkupFuzz& fuzz) {
    static const ArgumentKind kinds[] = {ArgumentKind::String, ArgumentKind::String,
                                         ArgumentKind::Long,   ArgumentKind::Short,
                                         ArgumentKind::Float,  ArgumentKind::Double};
    static const Direction directions[] = {Direction::In, Direction::Out, Direction::InOut};
    std::vector<Result> results(fuzz.Below(5));
    for (Result& r : results) {
        r.name = fuzz.Name();
        r.direction = directions[fuzz.Below(3)];
        r.kind = kinds[fuzz.Below(6)];
        r.text = r.kind == ArgumentKind::String
                     ? fuzz.Value()
                     : std::to_wstring(static_cast<long long>(static_cast<int>(fuzz.Bits())));
        if (r.kind == ArgumentKind::Double && fuzz.OneIn(2))
            r.text = AnsiToWide(DoubleText(test::FromBits<double>(fuzz.Bits())));
    }
    return results;
}

}  // namespace

// Random responses, names and values of every kind: every response its writer vouches for
// the DOM takes, and what is sent is always what the DOM takes.
TEST_F(ResponseCheck, VouchedResponsesAreTakenAndEverySentOneIsTheDoms) {
    test::MarkupFuzz fuzz(2);
    int vouched = 0, asked = 0, refused = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string method = fuzz.Name();
        const std::wstring iid = fuzz.IidText();
        const std::vector<Result> results = RandomResults(fuzz);
        const std::string what = "response " + std::to_string(i) + " of " + method;

        std::vector<ArgumentRecord> records = RecordsOf(results);
        const bool plain = IsPlainResponse(method, iid.c_str(), records);
        std::string text;
        bool written = true;
        try {
            text = ResponseEnvelope(method, iid.c_str(), S_OK, records);
        } catch (const HResultError& e) {
            EXPECT_EQ(E_INVALIDARG, e.hr()) << what;
            written = false;
        }
        ComPtr<IXMLDOMDocument> doc =
            xml::NewDocument(xml::DocumentKind::Apartment, xml::WhiteSpace::Keep);
        const bool domTakes = written && xml::LoadUtf8Text(doc.Get(), text);
        if (!written) {
            ++refused;
        } else if (plain && text.size() <= kMostVouchedText) {
            ++vouched;
            EXPECT_TRUE(domTakes) << what;
        } else {
            ++asked;
        }

        std::vector<ArgumentRecord> again = RecordsOf(results);
        std::string response;
        const bool built = SUCCEEDED(BuildResponse(method, iid.c_str(), S_OK, again, response));
        EXPECT_EQ(domTakes, built) << what;
        if (built) {
            EXPECT_EQ(text, response) << what;
        }
    }
    // Each way a response goes was taken many times.
    EXPECT_GT(vouched, 100);
    EXPECT_GT(asked, 100);
    EXPECT_GT(refused, 100);
}
