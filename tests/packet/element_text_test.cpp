// The text of single elements: self-closing tags, names without prefix, unnamed elements,
// and children taking the place of contents.
#include "packet_fixtures.h"

#include <functional>

using namespace quenby;
using namespace quenby::test;

namespace {

// One row of the table below. The packet passed to build owns the tree, so the loop keeps that
// packet alive until the returned element has been written.
struct Shape {
    const char* what;
    // Builds on a fresh packet and returns the element whose text is checked.
    std::function<Element*(HttpPacket&)> build;
    const char* text;
};

// Adds an element directly under the body. With the default index the tag carries no prefix. The
// insert is checked with EXPECT, because the ASSERT macros return without a value and cannot stand
// in a function that returns a pointer.
IndependentElement* Call(HttpPacket& p, const char* name = "call",
                         NamespaceIndex index = NoNamespace) {
    IndependentElement* call = nullptr;
    EXPECT_EQ(S_OK, p.GetEnvelope()->GetBody()->InsertElement(name, index, &call));
    return call;
}

// Nests an element in one made by Call. The contents are set even when they are empty, so "" gives
// "<s />", the same as an element without contents.
EmbeddedElement* Arg(IndependentElement* call, const char* name, const char* contents) {
    EmbeddedElement* arg = nullptr;
    EXPECT_EQ(S_OK, call->InsertElement(name, NoNamespace, &arg));
    arg->SetContents(contents);
    return arg;
}

}  // namespace

// Each row gets a packet of its own, so an element inserted for one row cannot show up in the text
// of another.
TEST(ElementText, Shapes) {
    const Shape shapes[] = {
        {"empty body", [](HttpPacket& p) { return p.GetEnvelope()->GetBody(); },
         "<SOAP-ENV:Body />"},
        {"empty header", [](HttpPacket& p) { return p.GetEnvelope()->GetHeader(); },
         "<SOAP-ENV:Header />"},
        {"body with contents and no children",
         [](HttpPacket& p) {
             p.GetEnvelope()->GetBody()->SetContents("text");
             return p.GetEnvelope()->GetBody();
         },
         "<SOAP-ENV:Body>text</SOAP-ENV:Body>"},
        {"empty independent element", [](HttpPacket& p) { return Call(p); }, "<call />"},
        {"empty embedded element", [](HttpPacket& p) { return Arg(Call(p), "s", ""); }, "<s />"},
        {"no namespace, no prefix", [](HttpPacket& p) { return Arg(Call(p), "symbol", "DIS"); },
         "<symbol>DIS</symbol>"},
        {"children replace contents",
         [](HttpPacket& p) {
             // The contents are set before the children are added, yet "ignored" is missing from
             // the expected text: once there are children, they are what is written. The xsi
             // prefix appears although the element's own tag does not declare it.
             IndependentElement* call = Call(p, "call", Xsi);
             call->SetContents("ignored");
             Arg(call, "a", "1");
             Arg(call, "b", "");
             return call;
         },
         "<xsi:call><a>1</a><b /></xsi:call>"},
        {"unnamed element writes only its contents",
         [](HttpPacket& p) { return Arg(Call(p), "", "loose"); }, "loose"},
        {"unnamed element writes only its children",
         [](HttpPacket& p) {
             // The name decides whether there is a tag at all. The Xsi index has no effect here,
             // since without a name there is no tag to carry a prefix.
             IndependentElement* call = Call(p, "", Xsi);
             Arg(call, "a", "1");
             return call;
         },
         "<a>1</a>"},
        {"unnamed and empty writes nothing", [](HttpPacket& p) { return Arg(Call(p), "", ""); },
         ""},
        {"body children in order",
         [](HttpPacket& p) {
             Call(p, "first");
             Call(p, "second")->SetContents("2");
             return p.GetEnvelope()->GetBody();
         },
         "<SOAP-ENV:Body><first /><second>2</second></SOAP-ENV:Body>"},
    };
    for (const auto& s : shapes) {
        // Names the row in a failure message, as the rows share the same checks.
        SCOPED_TRACE(s.what);
        HttpPacket packet("h", "p", "a", "m");
        Element* element = s.build(packet);
        ASSERT_NE(nullptr, element);
        EXPECT_EQ(s.text, TextOf(*element));
    }
}

// The header comes into being through GetHeader, so a packet that was not asked for one is written
// with the body alone.
TEST(ElementText, HeaderIsWrittenOnceAskedForAndOnlyThen) {
    HttpPacket without("h", "p", "a", "m");
    EXPECT_EQ(std::string::npos, EnvelopeText(without).find("Header"));

    HttpPacket with("h", "p", "a", "m");
    Header* header = with.GetEnvelope()->GetHeader();
    // A second call must give the same header, or entries added through the first pointer would be
    // lost from the text.
    EXPECT_EQ(header, with.GetEnvelope()->GetHeader());
    const std::string text = EnvelopeText(with);
    // The searched text begins with the end of the envelope's opening tag, so it also checks that
    // the header comes directly after that tag and directly before the body.
    EXPECT_NE(std::string::npos, text.find("\"><SOAP-ENV:Header /><SOAP-ENV:Body />"));
}

TEST(ElementText, OperationsWriteTheirOwnPart) {
    SamplePacket sample;
    struct Part {
        const char* what;
        std::function<HRESULT(std::ostream*)> write;
        const char* text;
    };
    // The lambdas hold sample by reference, so it is declared first and outlives them. The method
    // tags get their m prefix from the envelope even though the envelope itself is not written.
    const Part parts[] = {
        {"method opening tag", [&](std::ostream* os) { return sample.call->StreamOpeningTag(os); },
         "<m:GetLastTradePrice>"},
        {"method contents", [&](std::ostream* os) { return sample.call->StreamContents(os); },
         "<symbol>DIS</symbol>"},
        {"method closing tag", [&](std::ostream* os) { return sample.call->StreamClosingTag(os); },
         "</m:GetLastTradePrice>"},
        {"accessor contents", [&](std::ostream* os) { return sample.symbol->StreamContents(os); },
         "DIS"},
        {"envelope closing tag",
         [&](std::ostream* os) { return sample.packet.GetEnvelope()->StreamClosingTag(os); },
         "</SOAP-ENV:Envelope>"},
    };
    for (const auto& p : parts) {
        SCOPED_TRACE(p.what);
        std::ostringstream os;
        EXPECT_EQ(S_OK, p.write(&os));
        EXPECT_EQ(p.text, os.str());
    }
}
