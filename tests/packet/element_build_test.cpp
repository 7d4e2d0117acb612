// Building a tree: standard attribute flags, custom attributes, contents and children.
#include "packet_fixtures.h"

#include <utility>

using namespace quenby;
using namespace quenby::test;

namespace {

// A packet with one method element "call" and one accessor "x" holding "v".
struct Accessor {
    HttpPacket packet{"h", "p", "a", "m"};
    IndependentElement* call = nullptr;
    EmbeddedElement* x = nullptr;
    // Uses EXPECT_EQ because the ASSERT macros return from the function, which a constructor does
    // not allow. The order matters: x is inserted through the pointer that the first insertion
    // hands back.
    Accessor() {
        EXPECT_EQ(S_OK, packet.GetEnvelope()->GetBody()->InsertElement("call", NoNamespace, &call));
        EXPECT_EQ(S_OK, call->InsertElement("x", NoNamespace, &x));
        x->SetContents("v");
    }
};

// Starts with a space, as each non-empty expected attribute text does, because it is placed right
// after the element name.
const std::string kAllStandard = " SOAP-ENV:encodingStyle=\"" + kEncodingNs +
                                 "\" SOAP-ENV:mustUnderstand=\"1\""
                                 " SOAP-ENV:actor=\"http://schemas.xmlsoap.org/soap/actor/next\""
                                 " SOAP-ENV:root=\"1\"";

// returns[i] is the expected result of calls[i], so both lists need the same length; attributes is
// the text after all the calls.
struct FlagCase {
    const char* what;
    std::vector<std::pair<int, int>> calls;  // slot, value
    std::vector<int> returns;
    std::string attributes;
};

}  // namespace

// For a single slot the result is its earlier value: setting MustUnderstand twice gives 0, then 1.
// AllSlots gives 0 even when it turns set flags off, and a slot out of range gives 0 and changes
// nothing.
TEST(ElementBuild, StandardAttributeFlags) {
    const std::vector<FlagCase> cases = {
        {"set twice",
         {{MustUnderstand, 1}, {MustUnderstand, 1}},
         {0, 1},
         " SOAP-ENV:mustUnderstand=\"1\""},
        {"all slots", {{AllSlots, 1}}, {0}, kAllStandard},
        {"all slots then one off",
         {{AllSlots, 1}, {Actor, 0}},
         {0, 1},
         " SOAP-ENV:encodingStyle=\"" + kEncodingNs +
             "\" SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:root=\"1\""},
        {"slot order, not call order",
         {{Root, 1}, {MustUnderstand, 1}},
         {0, 0},
         " SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:root=\"1\""},
        {"slots out of range", {{7, 1}, {4, 1}, {-2, 1}}, {0, 0, 0}, ""},
        {"all off again", {{AllSlots, 1}, {AllSlots, 0}, {Root, 0}}, {0, 0, 0}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new tree for each case, so flags set by one case do not reach the next.
        Accessor a;
        for (size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(c.returns[i],
                      a.x->SetStandardAttribute(c.calls[i].first,
                                                static_cast<unsigned char>(c.calls[i].second)));
        }
        EXPECT_EQ("<x" + c.attributes + ">v</x>", TextOf(*a.x));
    }
}

TEST(ElementBuild, CustomAttributesResolveTheirPrefixThroughTheParent) {
    Accessor a;
    NamespaceIndex m = NoNamespace;
    // The namespace is declared on the envelope, above both call and x, so writing "m:note" needs
    // a search up through the parents. m starts as NoNamespace, so an index that was not filled in
    // would show as a missing prefix.
    ASSERT_EQ(S_OK, a.packet.GetEnvelope()->InsertNamespace("urn:m", "m", &m));
    a.x->SetStandardAttribute(Root, 1);
    EXPECT_EQ(S_OK, a.x->InsertAttribute(NoNamespace, "id", "ID001"));
    EXPECT_EQ(S_OK, a.x->InsertAttribute(Xsi, "type", "int"));
    EXPECT_EQ(S_OK, a.x->InsertAttribute(m, "note", "a b"));
    // Neither index has a namespace behind it here. The call must fail and also leave no trace,
    // which the comparison below shows by having no "lost" in it.
    EXPECT_EQ(E_INVALIDARG, a.x->InsertAttribute(5, "lost", "1"));
    EXPECT_EQ(E_INVALIDARG, a.x->InsertAttribute(HeaderRange | 4, "lost", "2"));
    EXPECT_EQ("<x SOAP-ENV:root=\"1\" id=\"ID001\" xsi:type=\"int\" m:note=\"a b\">v</x>",
              TextOf(*a.x));
}

TEST(ElementBuild, ContentsAreStoredAsGivenOrInOneCdataSection) {
    struct Case {
        const char* text;
        bool cdata;
        const char* written;
    };
    // Empty text has two forms: a self-closed element when plain, an empty section when CDATA is
    // asked for. Plain text is not escaped, so markup characters come out as they went in.
    const Case cases[] = {
        {"DIS", false, "<x>DIS</x>"},
        {"a<b&c", false, "<x>a<b&c</x>"},
        {"", true, "<x><![CDATA[]]></x>"},
        {"a]]>b", true, "<x><![CDATA[a]]>b]]></x>"},
        {"", false, "<x />"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        Accessor a;
        // Gives the next call something to replace; if contents were appended, this text would
        // show up in the result.
        a.x->SetContents("first, replaced", false);
        a.x->SetContents(c.text, c.cdata);
        EXPECT_EQ(c.written, TextOf(*a.x));
    }
}

TEST(ElementBuild, InsertElementSetsNameAndIndexAndKeepsOrder) {
    HttpPacket packet("h", "p", "a", "m");
    Body* body = packet.GetEnvelope()->GetBody();
    IndependentElement* first = nullptr;
    IndependentElement* second = nullptr;
    // "b" goes in before "a", and below "z" before "y", so sorting by name would change the
    // expected text.
    ASSERT_EQ(S_OK, body->InsertElement("b", Xsi, &first));
    ASSERT_EQ(S_OK, body->InsertElement("a", NoNamespace, &second));
    EXPECT_EQ("b", first->GetName());
    EXPECT_EQ(Xsi, first->GetNamespaceIndex());
    EXPECT_EQ(body, first->GetParent());
    EmbeddedElement* late = nullptr;
    EmbeddedElement* early = nullptr;
    ASSERT_EQ(S_OK, second->InsertElement("z", NoNamespace, &late));
    ASSERT_EQ(S_OK, second->InsertElement("y", Com, &early));
    EXPECT_EQ(second, late->GetParent());
    // Set only after both siblings exist, and through the returned pointers: they must still refer
    // to the elements in the tree, not to copies, for the values to appear below.
    late->SetContents("1");
    early->SetContents("2");
    EXPECT_EQ("<SOAP-ENV:Body><xsi:b /><a><z>1</z><COM:y>2</COM:y></a></SOAP-ENV:Body>",
              TextOf(*body));
}

TEST(ElementBuild, RefusedInsertionsAddNoChild) {
    HttpPacket packet("h", "p", "a", "m");
    Envelope* envelope = packet.GetEnvelope();
    IndependentElement* call = nullptr;
    // Each refused insertion uses the name "lost", so the one search at the end covers them all.
    EXPECT_EQ(E_POINTER, envelope->GetBody()->InsertElement("lost", NoNamespace, nullptr));
    // With a null result pointer the envelope answers E_POINTER, not the E_NOTIMPL it gives below,
    // so the pointer is checked first.
    EXPECT_EQ(E_POINTER, envelope->InsertElement("lost", NoNamespace, nullptr));
    // The envelope writes only its header and body, so a child of its own would vanish.
    EXPECT_EQ(E_NOTIMPL, envelope->InsertElement("lost", NoNamespace, &call));
    // A refusal leaves the caller's pointer as it was, here null.
    EXPECT_EQ(nullptr, call);
    ASSERT_EQ(S_OK, envelope->GetBody()->InsertElement("call", NoNamespace, &call));
    EXPECT_EQ(E_POINTER, call->InsertElement("lost", NoNamespace, nullptr));
    // Self-closed, so the refused child was not attached before the pointer was checked.
    EXPECT_EQ("<call />", TextOf(*call));
    EXPECT_EQ(std::string::npos, EnvelopeText(packet).find("lost"));
}
