// The whole request: the sample text byte for byte, and how host, path and SOAPAction are
// composed into the request line and header lines.
#include "packet_fixtures.h"

using namespace quenby;
using namespace quenby::test;

// Checks the bytes an HttpPacket writes, first for the fixed sample request and then for a table
// of addresses. Stream with false as its second argument writes request line, headers and
// envelope; with true, as EnvelopeText calls it, the envelope alone. The table test writes both
// and uses the size of the second to predict the Content-Length of the first.
TEST(HttpPacket, WritesTheSampleRequestExactly) {
    SamplePacket sample;
    std::ostringstream os;
    ASSERT_EQ(S_OK, sample.packet.Stream(&os, false));
    EXPECT_EQ(SampleRequestText("http://www.stockquoteserver.com"), os.str());
    // The expected request text has 414 written into it as a literal; this ties that number to the
    // envelope's real size.
    EXPECT_EQ(414u, kSampleEnvelope.size());
}

TEST(HttpPacket, EnvelopeOnlyHasNoHttpFraming) {
    SamplePacket sample;
    EXPECT_EQ(kSampleEnvelope, EnvelopeText(sample.packet));
}

TEST(HttpPacket, WritingTwiceGivesTheSameRequestTwice) {
    SamplePacket sample;
    std::ostringstream os;
    ASSERT_EQ(S_OK, sample.packet.Stream(&os, false));
    ASSERT_EQ(S_OK, sample.packet.Stream(&os, false));
    const std::string one = SampleRequestText("http://www.stockquoteserver.com");
    // The second write is appended to the same stream, so equal halves show that writing uses up
    // nothing in the packet.
    EXPECT_EQ(one + one, os.str());
}

TEST(HttpPacket, EnvelopeWithoutHeaderOrChildren) {
    // With nothing inserted, the Header element is left out entirely, while the Body stays as an
    // empty tag.
    HttpPacket packet("h", "p", "a", "m");
    EXPECT_EQ("<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kEnvelopeNs +
                  "\" SOAP-ENV:encodingStyle=\"" + kEncodingNs +
                  "\"><SOAP-ENV:Body /></SOAP-ENV:Envelope>",
              EnvelopeText(packet));
}

// One row: three inputs for the constructor, then the host URL and the rest of the request line
// expected from them. The tail starts with the space that follows "POST".
struct Addressing {
    const char* host;
    const char* path;
    const char* soapAction;
    const char* hostUrl;
    const char* requestLineTail;
};

class HttpPacketAddressing : public ::testing::TestWithParam<Addressing> {};

TEST_P(HttpPacketAddressing, ComposesTheRequestLineAndHeaderLines) {
    const Addressing& a = GetParam();
    HttpPacket packet(a.host, a.path, a.soapAction, "Method");
    EXPECT_EQ(a.hostUrl, packet.GetHostUrl());
    EXPECT_EQ(a.requestLineTail, packet.GetRequestLineTail());
    EXPECT_EQ(a.soapAction, packet.GetSoapAction());
    EXPECT_EQ("text/xml", packet.GetContentType());

    IndependentElement* call = nullptr;
    ASSERT_EQ(S_OK, packet.GetEnvelope()->GetBody()->InsertElement("Method", NoNamespace, &call));
    call->SetContents("x");
    const std::string envelope = EnvelopeText(packet);
    std::ostringstream os;
    ASSERT_EQ(S_OK, packet.Stream(&os, false));
    EXPECT_EQ(
        std::string("POST") + a.requestLineTail + "\r\nHOST: " + a.hostUrl +
            "\r\nContent-Type: text/xml\r\nContent-Length: " + std::to_string(envelope.size()) +
            "\r\nSOAPAction: \"" + a.soapAction + "\"\r\n\r\n" + envelope,
        os.str());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HttpPacketAddressing,
    ::testing::Values(
        Addressing{"www.example.com", "StockQuote", "urn:x#Get", "http://www.example.com",
                   " /StockQuote HTTP/1.1"},
        Addressing{"http://h:8080/soap", "p", "a", "http://h:8080/soap", " /p HTTP/1.1"},
        Addressing{"my-http://h", "p", "a", "my-http://h", " /p HTTP/1.1"},
        Addressing{"https://h", "p", "a", "https://h", " /p HTTP/1.1"},
        Addressing{"HTTPS://h:8443", "p", "a", "HTTPS://h:8443", " /p HTTP/1.1"},
        Addressing{"ftp://h", "p", "a", "ftp://h", " /p HTTP/1.1"},
        Addressing{"h/x?u=http://y", "p", "a", "http://h/x?u=http://y", " /p HTTP/1.1"},
        Addressing{"h:8080", "p", "a", "http://h:8080", " /p HTTP/1.1"},
        Addressing{"h", "/Lead", "a", "http://h", " //Lead HTTP/1.1"},
        Addressing{"h", "", "", "http://h", " / HTTP/1.1"}));
