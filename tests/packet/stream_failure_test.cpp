// Writing into a stream that fails: nothing and no line for a stream failed beforehand; one
// error line per level for a stream that fails part-way, innermost first, one code.
#include "packet_fixtures.h"

#include <functional>

using namespace quenby;
using namespace quenby::test;

namespace {

// Builds the line that a level writes when something below it, or its own write, has failed.
std::string Internal(const std::string& what, const char* code) {
    return "Internal error while streaming " + what + ", " + code + ".";
}

// Takes the levels innermost first and gives each line the same code, since a code is passed
// upwards unchanged.
std::vector<std::string> Internal(const std::vector<std::string>& whats, const char* code) {
    std::vector<std::string> lines;
    for (const auto& what : whats) lines.push_back(Internal(what, code));
    return lines;
}

// Appends rest to first. The first list is taken by value, so the shared tail of outer levels can
// be used for several cases without being changed.
std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

}  // namespace

TEST(StreamFailure, AStreamFailedBeforehandGetsNothingAndNoLine) {
    SamplePacket sample;
    Envelope* envelope = sample.packet.GetEnvelope();
    // Covers writes at each depth of the tree, as each can be called directly and has to check the
    // stream itself.
    const std::vector<std::pair<const char*, std::function<HRESULT(std::ostream*)>>> writes = {
        {"request", [&](std::ostream* os) { return sample.packet.Stream(os, false); }},
        {"envelope only", [&](std::ostream* os) { return sample.packet.Stream(os, true); }},
        {"envelope", [&](std::ostream* os) { return envelope->Stream(os); }},
        {"envelope tag", [&](std::ostream* os) { return envelope->StreamOpeningTag(os); }},
        {"envelope end", [&](std::ostream* os) { return envelope->StreamClosingTag(os); }},
        {"header", [&](std::ostream* os) { return envelope->GetHeader()->Stream(os); }},
        {"body contents",
         [&](std::ostream* os) { return envelope->GetBody()->StreamContents(os); }},
        {"method tag", [&](std::ostream* os) { return sample.call->StreamOpeningTag(os); }},
        {"method end", [&](std::ostream* os) { return sample.call->StreamClosingTag(os); }},
        {"method contents", [&](std::ostream* os) { return sample.call->StreamContents(os); }},
        {"accessor", [&](std::ostream* os) { return sample.symbol->Stream(os); }},
        {"accessor contents", [&](std::ostream* os) { return sample.symbol->StreamContents(os); }},
        {"accessor tag", [&](std::ostream* os) { return sample.symbol->StreamOpeningTag(os); }},
        {"accessor end", [&](std::ostream* os) { return sample.symbol->StreamClosingTag(os); }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        CerrLines cerr;
        // A null stream is answered like a failed one: E_POINTER and no line. The check on cerr
        // below covers this call as well as both failed states.
        EXPECT_EQ(E_POINTER, write(nullptr));
        for (auto state : {std::ios_base::failbit, std::ios_base::badbit}) {
            std::ostringstream os;
            os.setstate(state);
            EXPECT_EQ(E_POINTER, write(&os));
            EXPECT_EQ("", os.str());
        }
        EXPECT_EQ("", cerr.Raw());
    }
}

TEST(StreamFailure, PartWayEachLevelReportsTheInnermostCode) {
    // The levels above an independent element, innermost first: the element itself, the contents
    // of the header or body, that header or body, the envelope and the packet. Header and body
    // report in the same words, so one list serves for cuts in either.
    const std::vector<std::string> body = {"element", "scoping element contents", "element",
                                           "envelope data", "HTTP packet"};
    struct Case {
        const char* cutInside;  // the write of this text is the one that fails
        bool throwing;          // the stream throws instead of setting its state
        HRESULT hr;
        std::vector<std::string> lines;
    };
    // A cut in "DIS" passes through three levels before this shared tail, which gives eight lines.
    // When the stream throws, the innermost level catches it and writes an "Unexpected application
    // error" line without a code in place of its usual one; the levels above then report
    // 0x8000ffff.
    const Case cases[] = {
        {"DIS", false, E_POINTER,
         Internal(Then({"element contents", "element", "independent element contents"}, body),
                  "0x80004003")},
        {"1265777831", false, E_POINTER,
         Internal(Then({"independent element contents"}, body), "0x80004003")},
        {" SOAP-ENV:root", false, E_POINTER,
         Internal(Then({"element attribute", "independent element opening tag"}, body),
                  "0x80004003")},
        {"</m:TransactionID>", false, E_POINTER,
         Internal(Then({"independent element closing tag"}, body), "0x80004003")},
        {"<SOAP-ENV:Body>", false, E_POINTER,
         Internal({"scoping element opening tag", "element", "envelope data", "HTTP packet"},
                  "0x80004003")},
        {" xmlns:m=", false, E_POINTER,
         Internal({"element namespaces", "envelope opening tag", "envelope data", "HTTP packet"},
                  "0x80004003")},
        {"</SOAP-ENV:Envelope>", false, E_POINTER,
         Internal({"envelope closing tag", "envelope data", "HTTP packet"}, "0x80004003")},
        {"DIS", true, E_UNEXPECTED,
         Then({"Unexpected application error while streaming element contents"},
              Internal(Then({"element", "independent element contents"}, body), "0x8000ffff"))},
        {"1265777831", true, E_UNEXPECTED,
         Then({"Unexpected application error while independent scoping element contents"},
              Internal(body, "0x8000ffff"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cutInside) + (c.throwing ? " (throwing)" : ""));
        SamplePacket sample;
        const size_t at = kSampleEnvelope.find(c.cutInside);
        ASSERT_NE(std::string::npos, at);
        // Lets through one byte of the searched text, so the failure falls inside that write and
        // not at the border before it.
        FailingBuffer buffer(at + 1);
        std::ostream os(&buffer);
        // Makes the stream throw when the short write sets badbit, where it would otherwise just
        // record the state.
        if (c.throwing) os.exceptions(std::ios_base::badbit);
        CerrLines cerr;
        // Writes the envelope alone, so that positions found in kSampleEnvelope are also byte
        // counts in the buffer.
        EXPECT_EQ(c.hr, sample.packet.Stream(&os, true));
        EXPECT_EQ(kSampleEnvelope.substr(0, at + 1), buffer.Written());
        EXPECT_EQ(c.lines, cerr.Lines());
    }
}

TEST(StreamFailure, NoCutOfTheRequestIsReportedAsSuccess) {
    SamplePacket sample;
    const std::string request = SampleRequestText("http://www.stockquoteserver.com");
    const size_t headerLength = request.size() - kSampleEnvelope.size();
    // The limit runs up to and including the full size, which is the one run that must succeed.
    // The same packet serves for all runs, so a failed write must not spoil the next.
    for (size_t limit = 0; limit <= request.size(); ++limit) {
        SCOPED_TRACE(limit);
        FailingBuffer buffer(limit);
        std::ostream os(&buffer);
        CerrLines cerr;
        const HRESULT hr = sample.packet.Stream(&os, false);
        const auto lines = cerr.Lines();
        // What arrives is an exact prefix of the request, with nothing skipped or repeated before
        // the cut.
        EXPECT_EQ(request.substr(0, limit), buffer.Written());
        if (limit == request.size()) {
            EXPECT_EQ(S_OK, hr);
            EXPECT_TRUE(lines.empty());
            continue;
        }
        EXPECT_EQ(E_POINTER, hr);
        ASSERT_FALSE(lines.empty());
        // The ending ", 0x80004003." is 13 characters long, so this compares the code of each line
        // whatever the level is called.
        for (const auto& line : lines) EXPECT_EQ(", 0x80004003.", line.substr(line.size() - 13));
        EXPECT_EQ(Internal("HTTP packet", "0x80004003"), lines.back());
        // While the HTTP lines are being written no inner level is at work, so the packet reports
        // alone. From headerLength on, the levels of the envelope may add lines before it.
        if (limit < headerLength) {
            EXPECT_EQ(1u, lines.size());
        }
    }
}

TEST(StreamFailure, ATagWhoseNamespaceNobodyHoldsStopsTheWrite) {
    const auto lines =
        Internal({"independent element opening tag", "element", "scoping element contents",
                  "element", "envelope data", "HTTP packet"},
                 "0x80070057");
    for (bool envelopeOnly : {true, false}) {
        SCOPED_TRACE(envelopeOnly);
        HttpPacket packet("h", "p", "a", "m");
        IndependentElement* call = nullptr;
        // Index 5 has no range bit, so no table can hold it. The insert accepts it all the same,
        // and the error, E_INVALIDARG or 0x80070057, comes up when the opening tag looks for its
        // prefix.
        ASSERT_EQ(S_OK, packet.GetEnvelope()->GetBody()->InsertElement("call", 5, &call));
        std::ostringstream os;
        CerrLines cerr;
        EXPECT_EQ(E_INVALIDARG, packet.Stream(&os, envelopeOnly));
        // The lines are the same in both modes, so a failing measure is reported once and is not
        // followed by a second attempt to write.
        EXPECT_EQ(lines, cerr.Lines());
        // With the header lines, the failing measure leaves the stream untouched.
        const std::string expected =
            envelopeOnly ? "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kEnvelopeNs +
                               "\" SOAP-ENV:encodingStyle=\"" + kEncodingNs + "\"><SOAP-ENV:Body>"
                         : "";
        EXPECT_EQ(expected, os.str());
    }
}
