// Loading UTF-8 bytes as they stand gives what loading their decoded text gives: the same
// answer and the same tree, for every kind of byte sequence the wire may bring.
#include "com_owners.h"
#include "held_documents.h"
#include "http_body.h"
#include "text_conversion.h"
#include "wine_test.h"
#include "xml_dom.h"

#include <gtest/gtest.h>

#include <string>

using namespace quenby;
using namespace quenby::test;

namespace {

// What two ways of loading are compared by: the answer, and the document's serialization
// afterwards.
struct Loaded {
    bool ok;
    std::wstring xml;
};

// Each load gets a new document, so nothing carries over between the two being compared. The
// serialization is read after a failed load too, so both ways must also leave the same content
// behind on failure.
template <class Load>
Loaded LoadWith(xml::WhiteSpace blanks, Load load) {
    auto doc = xml::NewDocument(xml::DocumentKind::FreeThreaded, blanks);
    const bool ok = load(doc.Get());
    return {ok, xml::Xml(doc.Get())};
}

ComPtr<IXMLDOMDocument> KeepingBlanks() {
    return xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
}

// The bytes are a std::string so that a NUL can stand inside them; such rows give the length
// explicitly. The last field is the expected answer for the decoded text, to which the byte load
// is then held.
struct Case {
    const char* name;
    std::string bytes;
    bool parses;
};

// The row declaring ISO-8859-1 shows why the bytes cannot simply be handed to a parser: C3 A9 must
// come out as the one character U+00E9, as in the decoded text, and not as the two characters that
// Latin-1 would make of it. A sequence cut by the end turns into a replacement character after the
// root, so that row fails.
const Case kCases[] = {
    {"ascii", "<a x=\"1\"><b>t</b><c/></a>", true},
    {"two, three and four byte characters", "<a>\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80</a>", true},
    {"blanks kept or dropped", "<a>\n\t<b> x </b>\n</a>", true},
    {"line ends", "<a>x\r\ny\rz</a>", true},
    {"CDATA and a character reference", "<a><![CDATA[<&>]]>&#13;</a>", true},
    {"not well-formed", "<a><b></a>", false},
    {"nothing", "", false},
    {"one byte", "<", false},
    // Bytes a decoder replaces: the decoded text parses, the bytes would not.
    {"a byte that starts nothing", "<a>\xFF</a>", true},
    {"a lone continuation byte", "<a>\x80</a>", true},
    {"an overlong form", "<a>\xC0\xAF</a>", true},
    {"an encoded surrogate", "<a>\xED\xA0\x80</a>", true},
    {"above U+10FFFF", "<a>\xF4\x90\x80\x80</a>", true},
    {"a sequence cut short", "<a>\xE2\x82</a>", true},
    {"a sequence cut by the end", "<a/>\xE2\x82", false},
    // A load of text ends at a NUL.
    {"a NUL after the document", std::string("<a/>\0<b>", 8), true},
    {"a NUL inside the element", std::string("<a>x\0y</a>", 10), false},
    // A declaration may name another encoding; blanks before it are skipped by a text load.
    {"a declaration of another encoding",
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xC3\xA9</a>", true},
    {"blanks before a declaration", "  <?xml version=\"1.0\"?><a/>", true},
    {"blanks before the element", " \r\n<a/>", true},
};

}  // namespace

TEST(Utf8Load, GivesWhatTheDecodedTextGives) {
    ComInit com;
    ASSERT_HRESULT_SUCCEEDED(com.hr());
    for (const Case& c : kCases) {
        for (auto blanks : {xml::WhiteSpace::Drop, xml::WhiteSpace::Keep}) {
            // Decoding first replaces invalid sequences, so the parser sees valid text. This is
            // the reference result.
            const Loaded decoded = LoadWith(blanks, [&](IXMLDOMDocument* d) {
                return xml::LoadText(d, AnsiToWide(c.bytes, CP_UTF8));
            });
            const Loaded bytes =
                LoadWith(blanks, [&](IXMLDOMDocument* d) { return xml::LoadUtf8Text(d, c.bytes); });
            // The first check ties the reference to the table, so the two that follow cannot pass
            // merely because both loads fail alike.
            EXPECT_EQ(c.parses, decoded.ok) << c.name;
            EXPECT_EQ(decoded.ok, bytes.ok) << c.name;
            EXPECT_EQ(decoded.xml, bytes.xml) << c.name;
        }
    }
}

TEST(Utf8Load, ABodyLoadsAsTheTextItsCharsetGives) {
    ComInit com;
    ASSERT_HRESULT_SUCCEEDED(com.hr());
    const struct {
        const char* contentType;
        std::string body;
        bool parses;
    } cases[] = {
        {"text/xml; charset=utf-8", "<a>\xC3\xA9</a>", true},
        {"text/xml", "\xEF\xBB\xBF<a>\xC3\xA9</a>", true},
        {"text/xml; charset=utf-8", "\xEF\xBB\xBF\xEF\xBB\xBF<a/>", true},
        {"text/xml; charset=unknown-thing", "<a>\xC3\xA9</a>", true},
        {"text/xml; charset=iso-8859-1", "<a>\xE9</a>", true},
        {"text/xml; charset=utf-16le", std::string("<\0a\0/\0>\0", 8), true},
        {"text/xml; charset=utf-8", "<a>\xE9</a>", true},
        {"text/xml; charset=utf-8", "<a>", false},
    };
    // Lent as the surrogate lends its response documents: texts of one shape reuse a tree.
    xml::HeldDocuments held(4, KeepingBlanks);
    for (const auto& c : cases) {
        const Loaded text = LoadWith(xml::WhiteSpace::Keep, [&](IXMLDOMDocument* d) {
            return xml::LoadText(d, xml::BodyText(c.body, c.contentType));
        });
        xml::HeldDocuments::Lease doc(held);
        const Loaded body = {xml::LoadBody(doc, c.body, c.contentType), xml::Xml(doc.Get())};
        EXPECT_EQ(c.parses, text.ok) << c.contentType << " " << c.body;
        EXPECT_EQ(text.ok, body.ok) << c.contentType;
        EXPECT_EQ(text.xml, body.xml) << c.contentType;
    }
}
