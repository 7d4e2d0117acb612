// Namespace indexes: what each table gives out, what its tag declares, and how a prefix is
// found up the tree.
#include "packet_fixtures.h"

using namespace quenby;
using namespace quenby::test;

// An index joins a range bit for the table with a slot number: 0x10000 for the envelope, 0x20000
// for the header, 0x40000 for the body. Slots 0 to 3 belong to the standard namespaces, so the
// first inserted one gets slot 4, as in 0x10004.
TEST(Namespaces, IndexesCarryTheRangeOfTheTableThatHoldsThem) {
    HttpPacket packet("h", "p", "a", "m");
    Envelope* envelope = packet.GetEnvelope();
    NamespaceIndex index = 7;
    // Without a place for the index the insert is refused and takes no slot: the next one still
    // gets 0x10004, and "lost" is missing from the tag checked below.
    EXPECT_EQ(E_POINTER, envelope->InsertNamespace("urn:lost", "lost", nullptr));
    ASSERT_EQ(S_OK, envelope->InsertNamespace("urn:a", "a", &index));
    EXPECT_EQ(0x10004, index);
    ASSERT_EQ(S_OK, envelope->InsertNamespace("urn:b", "b", &index));
    EXPECT_EQ(0x10005, index);
    ASSERT_EQ(S_OK, envelope->GetHeader()->InsertNamespace("urn:h", "h", &index));
    EXPECT_EQ(0x20004, index);
    ASSERT_EQ(S_OK, envelope->GetBody()->InsertNamespace("urn:c", "c", &index));
    EXPECT_EQ(0x40004, index);

    IndependentElement* call = nullptr;
    ASSERT_EQ(S_OK, envelope->GetBody()->InsertElement("call", NoNamespace, &call));
    // An element below the body can declare a namespace in its own tag, but gets no index for it.
    // The variable held 0x40004 before, so the check proves that the call wrote NoNamespace into
    // it.
    ASSERT_EQ(S_OK, call->InsertNamespace("urn:own", "own", &index));
    EXPECT_EQ(NoNamespace, index);

    std::ostringstream tag;
    ASSERT_EQ(S_OK, envelope->StreamOpeningTag(&tag));
    // Each tag declares what its own table holds. The namespaces inserted into header and body are
    // therefore missing here, and encodingStyle follows the last declaration.
    EXPECT_EQ("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kEnvelopeNs +
                  "\" xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" SOAP-ENV:encodingStyle=\"" + kEncodingNs +
                  "\">",
              tag.str());
    EXPECT_EQ("<SOAP-ENV:Body xmlns:c=\"urn:c\"><call xmlns:own=\"urn:own\" /></SOAP-ENV:Body>",
              TextOf(*envelope->GetBody()));
}

TEST(Namespaces, StandardDeclarationsInSlotOrderBeforeInsertedOnes) {
    HttpPacket packet("h", "p", "a", "m");
    Envelope* envelope = packet.GetEnvelope();
    NamespaceIndex index = NoNamespace;
    // Inserted before any standard namespace is switched on, to show that it is still written
    // after them.
    ASSERT_EQ(S_OK, envelope->InsertNamespace("urn:m", "m", &index));
    EXPECT_EQ(0, envelope->DeclareStandardNamespace(Com, 1));
    // Returns 1 where the first call returned 0, so the result tells whether the slot was already
    // declared. Slot 9 below is unknown: it returns 0 and adds nothing to the tag.
    EXPECT_EQ(1, envelope->DeclareStandardNamespace(Com, 1));
    EXPECT_EQ(0, envelope->DeclareStandardNamespace(Xsi, 1));
    EXPECT_EQ(0, envelope->DeclareStandardNamespace(9, 1));
    const std::string declared =
        " xmlns:SOAP-ENV=\"" + kEnvelopeNs +
        "\" xmlns:xsi=\"http://www.w3.org/1999/XMLSchema/instance\" xmlns:COM=\"" + ComUri + "\"";
    std::ostringstream some;
    ASSERT_EQ(S_OK, envelope->StreamOpeningTag(&some));
    // COM was switched on before xsi, yet xsi is written first, because the slot number and not
    // the order of the calls decides.
    EXPECT_EQ("<SOAP-ENV:Envelope" + declared + " xmlns:m=\"urn:m\" SOAP-ENV:encodingStyle=\"" +
                  kEncodingNs + "\">",
              some.str());

    // AllSlots switches on every standard slot at once and returns 0 even though some were on
    // already. SOAP-ENC is the one that newly appears, between SOAP-ENV and xsi.
    EXPECT_EQ(0, envelope->DeclareStandardNamespace(AllSlots, 1));
    std::ostringstream all;
    ASSERT_EQ(S_OK, envelope->StreamOpeningTag(&all));
    EXPECT_EQ("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kEnvelopeNs + "\" xmlns:SOAP-ENC=\"" +
                  kEncodingNs +
                  "\" xmlns:xsi=\"http://www.w3.org/1999/XMLSchema/instance\" xmlns:COM=\"" +
                  ComUri + "\" xmlns:m=\"urn:m\" SOAP-ENV:encodingStyle=\"" + kEncodingNs + "\">",
              all.str());
}

TEST(Namespaces, GetPrefixLooksUpTheTree) {
    HttpPacket packet("h", "p", "a", "m");
    Envelope* envelope = packet.GetEnvelope();
    Header* header = envelope->GetHeader();
    Body* body = envelope->GetBody();
    // Each is the first insert into its table, so all three share slot 4 and differ in their range
    // bit alone. A lookup that ignored the range would mix them up.
    NamespaceIndex m = NoNamespace, h = NoNamespace, b = NoNamespace;
    ASSERT_EQ(S_OK, envelope->InsertNamespace("urn:m", "m", &m));
    ASSERT_EQ(S_OK, header->InsertNamespace("urn:h", "h", &h));
    ASSERT_EQ(S_OK, body->InsertNamespace("urn:b", "b", &b));
    IndependentElement* entry = nullptr;
    IndependentElement* call = nullptr;
    EmbeddedElement* arg = nullptr;
    ASSERT_EQ(S_OK, header->InsertElement("entry", h, &entry));
    ASSERT_EQ(S_OK, body->InsertElement("call", m, &call));
    ASSERT_EQ(S_OK, call->InsertElement("arg", b, &arg));

    struct Case {
        const char* what;
        const Element* element;
        NamespaceIndex index;
        HRESULT hr;
        const char* prefix;  // the string starts as "unchanged"
    };
    // A lookup reaches the tables above the element but not those of a sibling branch, so arg
    // finds the envelope's and the body's prefixes and not the header's. NoNamespace succeeds and
    // leaves the string alone, while an empty slot succeeds and clears it. An index must carry
    // exactly one range bit.
    const Case cases[] = {
        {"none", arg, NoNamespace, S_OK, "unchanged"},
        {"standard on an embedded element", arg, Xsi, S_OK, "xsi"},
        {"standard on the envelope", envelope, SoapEnc, S_OK, "SOAP-ENC"},
        {"standard on a header entry", entry, Com, S_OK, "COM"},
        {"envelope's, from a body child", call, m, S_OK, "m"},
        {"envelope's, from an embedded element", arg, m, S_OK, "m"},
        {"envelope's, from the body", body, m, S_OK, "m"},
        {"body's, from an embedded element", arg, b, S_OK, "b"},
        {"header's, from a header entry", entry, h, S_OK, "h"},
        {"a slot never inserted", call, EnvelopeRange | 9, S_OK, ""},
        {"no range bits", call, 5, E_INVALIDARG, "unchanged"},
        {"header's, from the body side", arg, h, E_INVALIDARG, "unchanged"},
        {"body's, from the envelope", envelope, b, E_INVALIDARG, "unchanged"},
        {"two ranges mixed", arg, EnvelopeRange | HeaderRange | 4, E_INVALIDARG, "unchanged"},
        {"all ranges mixed", arg, 0x70004, E_INVALIDARG, "unchanged"},
        {"negative", arg, -2, E_INVALIDARG, "unchanged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, so that a string left alone can be told from one that was
        // cleared.
        std::string prefix = "unchanged";
        EXPECT_EQ(c.hr, c.element->GetPrefix(c.index, prefix));
        EXPECT_EQ(c.prefix, prefix);
    }
}

TEST(Namespaces, TagsTakeTheirPrefixFromTheTree) {
    SamplePacket sample;
    EXPECT_EQ("<m:GetLastTradePrice><symbol>DIS</symbol></m:GetLastTradePrice>",
              TextOf(*sample.call));
    // The fixture sets root first, but mustUnderstand is written first, so the order of the
    // attributes does not follow the order in which they were set.
    EXPECT_EQ(
        "<m:TransactionID SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:root=\"1\">1265777831"
        "</m:TransactionID>",
        TextOf(*sample.transaction));
}
