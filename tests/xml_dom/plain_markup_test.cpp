// Which texts the DOM layer parses together with others: only those the platform's parser
// takes without an error, and then the DOM must indeed load them.
#include "plain_markup.h"
#include "raii.h"
#include "xml_dom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace quenby;

namespace {

// The shapes the bridge itself sends: a request as the surrogate writes it, a response as
// the extension's DOM serializes it, and the fixed fault.
const wchar_t kRequest[] =
    L"<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
    L" xmlns:xsi=\"http://www.w3.org/1999/XMLSchema/instance\""
    L" xmlns:COM=\"urn:schemas-quenby:COM\""
    L" xmlns:m=\"{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A01}:Tally\""
    L" SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
    L"<SOAP-ENV:Header><COM:CLSID SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:root=\"1\">"
    L"{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A03}</COM:CLSID></SOAP-ENV:Header>"
    L"<SOAP-ENV:Body><m:Tally><text href=\"#ID007\" /><counter href=\"#ID008\" /></m:Tally>"
    L"<m:text id=\"ID007\" xsi:type=\"string\"><![CDATA[se<v>en]]></m:text>"
    L"<m:counter id=\"ID008\" xsi:type=\"int\">35</m:counter>"
    L"</SOAP-ENV:Body></SOAP-ENV:Envelope>";
// Covers what the serialized form brings in: tabs and line ends between elements and after the
// root, the three escapes &lt; &amp; &gt;, one decimal and one hexadecimal character reference,
// and U+1F600, which takes two UTF-16 units and so must be accepted as a surrogate pair.
const wchar_t kResponse[] =
    L"<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    L"xmlns:m=\"{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}\" "
    L"SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">\r\n\t<SOAP-ENV:Body>"
    L"\r\n\t\t<m:EchoResponse>\r\n\t\t\t<return>0</return>\r\n\t\t\t<echoed>a&lt;b &amp; "
    L"c&gt; caf\u00e9 \U0001F600 &#233;&#x20AC;</echoed>\r\n\t\t</m:EchoResponse>\r\n\t"
    L"</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n";
// Attributes stand in single quotes here, so both quote styles are covered by the bridge's own
// texts.
const wchar_t kFault[] =
    L"<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/' "
    L"SOAP-ENV:encodingStyle='http://schemas.xmlsoap.org/soap/encoding/'><SOAP-ENV:Body>"
    L"<SOAP-ENV:Fault><faultcode>Client.InvalidRequest</faultcode><faultstring>Invalid "
    L"Request</faultstring><runcode>1</runcode></SOAP-ENV:Fault></SOAP-ENV:Body>"
    L"</SOAP-ENV:Envelope>";

// Opens all the elements first and then closes them, so the depth reached equals the argument:
// Nested(2) gives <a><a></a></a>. The tests use it on both sides of the depth limit, 64 being
// plain and 65 not.
std::wstring Nested(int depth) {
    std::wstring s;
    for (int i = 0; i < depth; ++i) s += L"<a>";
    for (int i = 0; i < depth; ++i) s += L"</a>";
    return s;
}

// COM is initialized when the member is built, before SetUp runs. A fatal failure in SetUp keeps
// the test body from running, so no document is created on a thread without COM.
class PlainMarkup : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(com_.hr()); }
    ComInit com_;
};

}  // namespace

TEST_F(PlainMarkup, TheBridgesOwnTextsArePlainAndLoad) {
    // The cases past the three bridge texts add an XML declaration followed by a line end, a
    // default namespace, and the two quote references. The pair of CDATA sections spells "]]>",
    // which no single section can hold: the first contributes "]]" and the second ">".
    const std::wstring cases[] = {
        kRequest,
        kResponse,
        kFault,
        L"<Catalog/>",
        L"<?xml version=\"1.0\"?>\r\n<Catalog><Object CLSID=\"{X}\"><TLB>c:\\a b.tlb</TLB>"
        L"</Object></Catalog>\r\n",
        L"<a xmlns=\"urn:d\" b='&quot;&apos;'>x<![CDATA[]]]]><![CDATA[>]]></a>",
        Nested(64),
    };
    // Two separate claims per text: the checker calls it plain, and the DOM loads it. The second
    // matters because a plain text may be parsed alongside others, where a parse error must not
    // arise.
    for (const std::wstring& text : cases) {
        SCOPED_TRACE(WideToAnsi(text));
        EXPECT_TRUE(xml::IsPlainMarkup(text));
        auto doc = xml::NewDocument();
        EXPECT_TRUE(xml::LoadText(doc.Get(), text));
    }
}

// Every text on which the parser reports anything, fatal or not, and much that it takes
// without a word but that lies outside what is checked here.
TEST_F(PlainMarkup, AnythingElseIsNot) {
    // Several rows need more than tag matching. &#12345678; lies above the last code point,
    // 1114111. p:b and q:b are duplicates because both prefixes map to urn:x. In "namespac&#101;"
    // the reference stands for "e", so the reserved URI shows up only once the value is expanded.
    // A prefix declared on an element must be forgotten at its end, which the two rows with a late
    // <p:c/> check.
    const std::wstring cases[] = {
        L"",
        L"   ",
        L"<a>",
        L"<a></b>",
        L"<a><b></a></b>",
        L"words",
        L"<a/><b/>",
        L"<a/>x",
        L"x<a/>",
        L"<a b=1/>",
        L"<a b=\"1\"c=\"2\"/>",
        L"<a b=\"1\" b=\"2\"/>",
        L"<a b=\"<\"/>",
        L"<a b=\"&\"/>",
        L"<a>&</a>",
        L"<a>&nbsp;</a>",
        L"<a>&#0;</a>",
        L"<a>&#xD800;</a>",
        L"<a>&#12345678;</a>",
        L"<a>]]></a>",
        L"<a><![CDATA[x</a>",
        std::wstring(L"<a>\0</a>", 8),
        L"<a>\x1</a>",
        L"<a>\xFFFE</a>",
        L"<a>\xD800</a>",
        L"<a>\xDC00\xD800</a>",
        L"<p:a/>",
        L"<a p:b=\"1\"/>",
        L"<a xmlns:p=\"\"/>",
        L"<a xmlns:p=\"urn:x\" xmlns:q=\"urn:x\" p:b=\"1\" q:b=\"2\"/>",
        L"<a xmlns:p=\"urn:x\" xmlns:p=\"urn:y\"/>",
        L"<a xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/>",
        L"<a xmlns:p=\"http://www.w3.org/XML/1998/namespac&#101;\"/>",
        L"<xmlns:a/>",
        L"<a xml:lang=\"en\"/>",
        L"<a:b:c xmlns:a=\"urn:a\"/>",
        L"<a xmlns:p=\"urn:p\"><p:b/></a><p:c/>",
        L"<a><b xmlns:p=\"urn:p\"/><p:c/></a>",
        L"<!DOCTYPE a><a/>",
        L"<!-- c --><a/>",
        L"<a><!-- c --></a>",
        L"<a><?pi x?></a>",
        L" <?xml version=\"1.0\"?><a/>",
        L"<?xml version=\"1.1\"?><a/>",
        L"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/>",
        L"<?xml-stylesheet href=\"x\"?><a/>",
        L"<1a/>",
        L"<a\xE9/>",
        L"< a/>",
        L"<a/ >",
        Nested(65),
        Nested(300),
        L"<" + std::wstring(300, L'n') + L"/>",
        L"<a>" + std::wstring(1000001, L'x') + L"</a>",
    };
    // The message is cut to 120 characters because one case is over a million characters long.
    for (const std::wstring& text : cases) {
        EXPECT_FALSE(xml::IsPlainMarkup(text)) << WideToAnsi(text.substr(0, 120));
    }
    // The second argument names the encoding a declaration may carry. It is matched without regard
    // to case, "utf-8" against "UTF-8", while another name makes the text not plain. Without the
    // argument the same declaration is refused, as the list above shows.
    EXPECT_TRUE(xml::IsPlainMarkup(L"<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>", L"UTF-8"));
    EXPECT_FALSE(xml::IsPlainMarkup(L"<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>", L"UTF-8"));
}

// Random damage to the bridge's own texts: whatever still counts as plain must load.
TEST_F(PlainMarkup, DamagedTextThatStillCountsAsPlainLoads) {
    // Mostly characters that carry meaning in markup, so that an edit is likely to hit the
    // grammar. The last four are a letter outside ASCII, the two halves of a surrogate pair that
    // get inserted separately, and a code that XML forbids.
    const wchar_t pieces[] = L"<>/=\"'&;#x:![]-?aZ0 \t\r\n\xE9\xD800\xDC00\xFFFE";
    std::uint32_t seed = 12345;
    // A linear congruential generator with a fixed seed, so a failure can be repeated. The low
    // eight bits are dropped because they repeat with a short period. The bound must not be zero,
    // since it is used as a divisor.
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    int plain = 0, tried = 0;
    for (const wchar_t* original : {kRequest, kResponse, kFault}) {
        for (int i = 0; i < 1500; ++i) {
            std::wstring text = original;
            // One to three edits per text. An erase may empty the text, and the loop then has to
            // stop, because the position is drawn below text.size().
            for (int edits = 1 + next(3); edits > 0 && !text.empty(); --edits) {
                const std::size_t at = next(static_cast<std::uint32_t>(text.size()));
                // The four edits are erasing up to four characters, inserting one, overwriting
                // one, and copying a slice of up to twelve from elsewhere in the text. The last
                // can repeat whole tags or attributes, which single characters would hardly ever
                // produce. Erases and slices that run past the end are clipped by std::wstring.
                switch (next(4)) {
                    case 0:
                        text.erase(at, 1 + next(4));
                        break;
                    case 1:
                        // sizeof counts bytes and wchar_t has two here, so the division gives the
                        // array's length. Taking one off leaves out the terminating NUL.
                        text.insert(at, 1, pieces[next(sizeof(pieces) / 2 - 1)]);
                        break;
                    case 2:
                        text[at] = pieces[next(sizeof(pieces) / 2 - 1)];
                        break;
                    default:
                        text.insert(at, text.substr(next(static_cast<std::uint32_t>(text.size())),
                                                    1 + next(12)));
                }
            }
            ++tried;
            // The check goes one way: a text refused here may still be one the DOM would load, and
            // that is no error.
            if (!xml::IsPlainMarkup(text)) continue;
            ++plain;
            auto doc = xml::NewDocument();
            EXPECT_TRUE(xml::LoadText(doc.Get(), text)) << WideToAnsi(text);
        }
    }
    // Enough of them stay plain for the check to mean something.
    EXPECT_GT(plain, tried / 20);
}
