// What the packet tests share: the sample request and its text, a stream buffer that gives
// out after some bytes, and the lines written to std::cerr.
#pragma once

#include "packet.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace quenby::test {

inline const std::string kEnvelopeNs = "http://schemas.xmlsoap.org/soap/envelope/";
inline const std::string kEncodingNs = "http://schemas.xmlsoap.org/soap/encoding/";

// The sample envelope, piece after piece.
inline const std::string kSampleEnvelope =
    "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"" + kEnvelopeNs +
    "\" xmlns:m=\"Some-Namespace-URI\" SOAP-ENV:encodingStyle=\"" + kEncodingNs +
    "\"><SOAP-ENV:Header><m:TransactionID SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:root=\"1\">"
    "1265777831</m:TransactionID></SOAP-ENV:Header><SOAP-ENV:Body><m:GetLastTradePrice>"
    "<symbol>DIS</symbol></m:GetLastTradePrice></SOAP-ENV:Body></SOAP-ENV:Envelope>";

inline std::string SampleRequestText(const std::string& hostUrl) {
    return "POST /StockQuote HTTP/1.1\r\nHOST: " + hostUrl +
           "\r\nContent-Type: text/xml\r\nContent-Length: 414\r\n"
           "SOAPAction: \"Some-Namespace-URI#GetLastTradePrice\"\r\n\r\n" +
           kSampleEnvelope;
}

// The sample request, built the way the test driver builds it.
struct SamplePacket {
    HttpPacket packet{"www.stockquoteserver.com", "StockQuote",
                      "Some-Namespace-URI#GetLastTradePrice", "GetLastTradePrice"};
    IndependentElement* transaction = nullptr;
    IndependentElement* call = nullptr;
    EmbeddedElement* symbol = nullptr;

    SamplePacket() {
        Envelope* envelope = packet.GetEnvelope();
        NamespaceIndex m = NoNamespace;
        EXPECT_EQ(S_OK, envelope->InsertNamespace("Some-Namespace-URI", "m", &m));
        EXPECT_EQ(0x10004, m);
        EXPECT_EQ(S_OK, envelope->GetHeader()->InsertElement("TransactionID", m, &transaction));
        transaction->SetStandardAttribute(Root, 1);
        transaction->SetStandardAttribute(MustUnderstand, 1);
        transaction->SetContents("1265777831", false);
        EXPECT_EQ(S_OK, envelope->GetBody()->InsertElement("GetLastTradePrice", m, &call));
        EXPECT_EQ(S_OK, call->InsertElement("symbol", NoNamespace, &symbol));
        symbol->SetContents("DIS", false);
    }
};

// Takes the first `limit` bytes it is given and refuses the rest.
class FailingBuffer : public std::streambuf {
  public:
    explicit FailingBuffer(size_t limit) : limit_(limit) {}
    const std::string& Written() const { return written_; }

  protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (written_.size() >= limit_) return traits_type::eof();
        written_.push_back(traits_type::to_char_type(c));
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        size_t room = limit_ - written_.size();
        size_t taken = std::min(room, static_cast<size_t>(n));
        written_.append(s, taken);
        return static_cast<std::streamsize>(taken);
    }

  private:
    size_t limit_;
    std::string written_;
};

// Collects what is written to std::cerr while it lives, one entry per line.
class CerrLines {
  public:
    CerrLines() : old_(std::cerr.rdbuf(text_.rdbuf())) {}
    CerrLines(const CerrLines&) = delete;
    CerrLines& operator=(const CerrLines&) = delete;
    ~CerrLines() { std::cerr.rdbuf(old_); }
    std::vector<std::string> Lines() const {
        std::vector<std::string> lines;
        std::istringstream in(text_.str());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }
    std::string Raw() const { return text_.str(); }

  private:
    std::ostringstream text_;
    std::streambuf* old_;
};

// The text an element writes on its own; the write must succeed.
inline std::string TextOf(Element& element) {
    std::ostringstream os;
    EXPECT_EQ(S_OK, element.Stream(&os));
    return os.str();
}

inline std::string EnvelopeText(HttpPacket& packet) {
    std::ostringstream os;
    EXPECT_EQ(S_OK, packet.Stream(&os, true));
    return os.str();
}

}  // namespace quenby::test
