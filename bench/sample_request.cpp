/*
 * Fills an HttpPacket's envelope piece by piece, the namespace first because the header entry and
 * the body call are both inserted under its index. The first checked step that fails ends the
 * build with its own message. The request is streamed only once the tree is complete, and text is
 * assigned last, so a failure leaves the caller's string as it was.
 */
#include "sample_request.h"

#include "packet.h"

#include <sstream>

namespace quenby::bench {

const char* WriteSampleRequest(std::string& text) {
    HttpPacket packet(SampleHost, "StockQuote", "Some-Namespace-URI#GetLastTradePrice",
                      "GetLastTradePrice");
    Envelope* envelope = packet.GetEnvelope();

    NamespaceIndex method = NoNamespace;
    if (FAILED(envelope->InsertNamespace("Some-Namespace-URI", "m", &method))) {
        return "Failed to insert namespace.";
    }

    IndependentElement* transaction = nullptr;
    Header* header = envelope->GetHeader();
    if (!header) return "Failed to insert new header element.";
    if (FAILED(header->InsertElement("TransactionID", method, &transaction))) {
        return "Failed to insert new header element.";
    }
    transaction->SetStandardAttribute(Root, 1);
    transaction->SetStandardAttribute(MustUnderstand, 1);
    transaction->SetContents("1265777831", false);

    IndependentElement* call = nullptr;
    if (FAILED(envelope->GetBody()->InsertElement("GetLastTradePrice", method, &call))) {
        return "Failed to insert body method element.";
    }
    EmbeddedElement* symbol = nullptr;
    // The parameter goes in under NoNamespace, unlike the call element around it.
    if (FAILED(call->InsertElement("symbol", NoNamespace, &symbol))) {
        return "Failed to insert new embedded element.";
    }
    symbol->SetContents("DIS", false);

    std::ostringstream request;
    if (FAILED(packet.Stream(&request, false))) return "Failed to stream packet.";
    text = request.str();
    return nullptr;
}

}  // namespace quenby::bench
