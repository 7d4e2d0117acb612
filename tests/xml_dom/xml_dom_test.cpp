// The DOM helpers against the platform's DOM.
#include "com_owners.h"
#include "text_conversion.h"
#include "wine_test.h"
#include "xml_dom.h"

#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::test;

namespace {

// Drives the DOM helpers over real documents: loading from text and from files, selecting and
// walking nodes, building a tree, and saving it. Most tests load a text and ask the helpers about
// the tree; two go through files in a temporary directory, and one loads its own serialization
// again. What recurs is the difference between absent and empty, and what becomes of white space.
// The fixture's member initializes COM before a body runs and outlives the documents made there.
class XmlDom : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_HRESULT_SUCCEEDED(com_.hr()); }
    ComInit com_;
};

// The indentation, the comment and the CDATA section are there to be counted or dropped by the
// test below.
const wchar_t kEnvelope[] =
    L"<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"urn:e\">\n  <SOAP-ENV:Body>\n"
    L"    <m:Add xmlns:m=\"urn:m\" a=\"1\" b=\"two\"><x>4</x><!-- c "
    L"--><y><![CDATA[cd]]></y></m:Add>\n"
    L"  </SOAP-ENV:Body>\n</SOAP-ENV:Envelope>";

}  // namespace

TEST_F(XmlDom, LoadsTextSelectsAndWalks) {
    // Both kinds of document must answer alike.
    for (auto kind : {xml::DocumentKind::Apartment, xml::DocumentKind::FreeThreaded}) {
        auto doc = xml::NewDocument(kind);
        ASSERT_TRUE(xml::LoadText(doc.Get(), kEnvelope));
        auto method = xml::SelectNode(doc.Get(), L"SOAP-ENV:Envelope/SOAP-ENV:Body/m:Add");
        ASSERT_TRUE(method);
        // The envelope's prefix is SOAP-ENV, so this path matches nothing, and that is an empty
        // result rather than an exception.
        EXPECT_FALSE(xml::SelectNode(doc.Get(), L"soap:Envelope/soap:Body"));
        EXPECT_EQ(L"m:Add", xml::NodeName(method.Get()));
        EXPECT_EQ(L"Add", xml::BaseName(method.Get()));
        EXPECT_EQ(L"two", xml::Attribute(method.Get(), L"b"));
        // Names are case-sensitive, and an attribute that is not there differs from one with an
        // empty value.
        EXPECT_FALSE(xml::Attribute(method.Get(), L"B"));
        auto attrs = xml::Attributes(method.Get());
        ASSERT_EQ(3u, attrs.size());  // the namespace declaration among them
        // 3 is one past the last index and means "not found". If a is missing the first comparison
        // below fails, and if b is missing the second does; together they also hold a before b.
        size_t ia = 3, ib = 3;
        for (size_t i = 0; i < attrs.size(); ++i) {
            if (attrs[i].name == L"a") ia = i;
            if (attrs[i].name == L"b") ib = i;
        }
        EXPECT_LT(ia, ib);
        EXPECT_LT(ib, 3u);
        EXPECT_EQ(L"1", attrs[ia].value);
        auto children = xml::Children(method.Get());
        // The comment counts as a child, so x, the comment and y are at 0, 1 and 2.
        ASSERT_EQ(3u, children.size());
        EXPECT_EQ(NODE_COMMENT, xml::NodeType(children[1].Get()));
        EXPECT_EQ(L"4", xml::TypedValue(children[0].Get()));
        // The CDATA section stays a node of its own under y and is not turned into plain text.
        auto cdata = xml::FirstChild(children[2].Get());
        EXPECT_EQ(NODE_CDATA_SECTION, xml::NodeType(cdata.Get()));
        EXPECT_EQ(L"cd", xml::CharacterData(cdata.Get()));
        EXPECT_EQ(L"4", xml::SelectText(doc.Get(), L"SOAP-ENV:Envelope/SOAP-ENV:Body/m:Add/x"));
        EXPECT_FALSE(xml::SelectText(doc.Get(), L"SOAP-ENV:Envelope/missing"));
        // White space between elements is dropped: the body holds only the method.
        auto body = xml::SelectNode(doc.Get(), L"SOAP-ENV:Envelope/SOAP-ENV:Body");
        EXPECT_EQ(1u, xml::Children(body.Get()).size());
    }
}

TEST_F(XmlDom, RejectsTextThatIsNotWellFormed) {
    // In turn: nothing at all, an element left open, a wrong end tag, text without an element, and
    // two roots.
    for (const wchar_t* text : {L"", L"<a>", L"<a></b>", L"words", L"<a/><b/>"}) {
        auto doc = xml::NewDocument();
        EXPECT_FALSE(xml::LoadText(doc.Get(), text)) << WideToAnsi(text);
        // A failed load leaves no partial tree behind.
        EXPECT_FALSE(xml::DocumentElement(doc.Get()));
    }
}

TEST_F(XmlDom, BuildsSavesAndLoadsAFile) {
    TempDir dir;
    auto doc = xml::NewDocument();
    ASSERT_TRUE(xml::LoadText(doc.Get(), L"<Root/>"));
    auto root = xml::DocumentElement(doc.Get());
    auto a = xml::AppendElement(doc.Get(), root.Get(), L"Item", L"first");
    xml::SetAttribute(a.Get(), L"id", L"1");
    // A null text adds no child, while the empty string below adds an empty text node.
    auto none = xml::AppendElement(doc.Get(), root.Get(), L"Item", nullptr);
    EXPECT_FALSE(xml::FirstChild(none.Get()));
    auto empty = xml::AppendElement(doc.Get(), root.Get(), L"Item", L"");
    auto text = xml::FirstChild(empty.Get());
    ASSERT_TRUE(text);
    EXPECT_EQ(NODE_TEXT, xml::NodeType(text.Get()));
    EXPECT_EQ(3, xml::CountElementsByTagName(root.Get(), L"Item"));
    // Three items were counted, the one without text among them; taking it out leaves two.
    xml::RemoveChild(root.Get(), none.Get());
    EXPECT_EQ(2, xml::CountElementsByTagName(root.Get(), L"Item"));

    const std::wstring file = dir.File(L"out.xml");
    xml::SaveFile(doc.Get(), file);
    auto back = xml::NewDocument();
    ASSERT_TRUE(xml::LoadFile(back.Get(), file));
    // Two items match the path, and the first in document order gives the text.
    EXPECT_EQ(L"first", xml::SelectText(back.Get(), L"Root/Item"));
    EXPECT_EQ(L"1", xml::Attribute(xml::SelectNode(back.Get(), L"Root/Item").Get(), L"id"));
    // The search looks for the element alone, so the layout around it does not matter.
    EXPECT_NE(std::wstring::npos, xml::Xml(back.Get()).find(L"<Item id=\"1\">first</Item>"));

    // A missing file is "did not load", not a throw.
    auto missing = xml::NewDocument();
    EXPECT_FALSE(xml::LoadFile(missing.Get(), dir.File(L"none.xml")));
}

// A file's bytes are decoded by the DOM from its declaration (UTF-8 without one), and a
// file that is not a document does not load.
TEST_F(XmlDom, LoadFileDecodesAsDeclaredAndRefusesWhatIsNotADocument) {
    struct Case {
        const char* name;
        std::string bytes;
        bool loads;
        std::wstring text;
    };
    // The same letter is the two bytes C3 A9 in UTF-8 and the single byte E9 in ISO-8859-1. The
    // three rows that load expect equal text, so they pass only if the byte order mark is skipped
    // and the declaration obeyed.
    const Case cases[] = {
        {"utf-8", "<R>caf\xC3\xA9</R>", true, L"caf\u00E9"},
        {"utf-8 bom", "\xEF\xBB\xBF<R>caf\xC3\xA9</R>", true, L"caf\u00E9"},
        {"latin-1 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>caf\xE9</R>", true,
         L"caf\u00E9"},
        {"not well-formed", "<R><S></R>", false, L""},
        {"empty", "", false, L""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file name, so each write has to replace what the case before left.
        const std::wstring file = dir.File(L"in.xml");
        WriteFileBytes(file, c.bytes);
        auto doc = xml::NewDocument();
        ASSERT_EQ(c.loads, xml::LoadFile(doc.Get(), file));
        if (c.loads) {
            EXPECT_EQ(c.text, xml::SelectText(doc.Get(), L"R"));
        }
    }
}

TEST_F(XmlDom, ADocumentThatKeepsWhiteSpaceCarriesValuesThroughItsSerialization) {
    // The carriage returns are character references because a parser turns a literal one into a
    // line feed. In d, a CDATA section, a reference and a second section join into one value.
    const wchar_t text[] =
        L"<r><a>  two  </a><b> </b><c>x&#13;y&#13;&#10;z</c><d><![CDATA[ p "
        L"]]>&#13;<![CDATA[q]]></d>"
        L"<e>\t</e></r>";
    const wchar_t* expected[] = {L"  two  ", L" ", L"x\ry\r\nz", L" p \rq", L"\t"};
    auto first = xml::NewDocument(xml::DocumentKind::FreeThreaded, xml::WhiteSpace::Keep);
    ASSERT_TRUE(xml::LoadText(first.Get(), text));
    // The serialization is indented; read again, the indentation is blank text between the
    // elements and no part of any value.
    auto again = xml::NewDocument(xml::DocumentKind::Apartment, xml::WhiteSpace::Keep);
    // The expected carriage returns survive this second parse only if the serialization writes
    // them as references again.
    ASSERT_TRUE(xml::LoadText(again.Get(), xml::Xml(first.Get())));
    for (IXMLDOMDocument* doc : {first.Get(), again.Get()}) {
        auto root = xml::SelectNode(doc, L"r");
        ASSERT_TRUE(root);
        // Blank text between elements is left out here, yet b and e, whose whole value is blank,
        // must keep it.
        auto values = xml::SignificantChildren(root.Get());
        ASSERT_EQ(5u, values.size());
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(expected[i], xml::TypedValue(values[i].Get())) << i;
    }
    // More than five children proves that the indentation is in the second tree, so the helper had
    // something to leave out.
    EXPECT_GT(xml::Children(xml::SelectNode(again.Get(), L"r").Get()).size(), 5u);
    // By default the blanks are lost.
    auto dropping = xml::NewDocument();
    ASSERT_TRUE(xml::LoadText(dropping.Get(), text));
    // Dropping also trims the blanks around a value: "  two  " comes back as "two".
    EXPECT_EQ(L"two", xml::TypedValue(xml::SelectNode(dropping.Get(), L"r/a").Get()));
}
