// A SOAP responder that costs next to nothing, so that a client's figures show the client:
// answers every POST on a kept-alive connection with an AddResponse holding the sum of the
// request's <a> and <b>, or an AverageResponse for "#Average", and keeps nothing of them.
// A POST to /Objects is answered as a server object's call: with the object's HTTP header
// (one identifier for all), and a ReleaseResponse for "#Release".
#include "scripted_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace quenby::test;

namespace {

long Number(const std::string& body, const char* open) {
    size_t at = body.find(open);
    return at == std::string::npos ? 0 : std::strtol(body.c_str() + at + strlen(open), nullptr, 10);
}

ScriptedAnswer Answer(const ReceivedRequest& r) {
    std::string xml =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<SOAP-ENV:Body>";
    const bool object = r.head.compare(0, 14, "POST /Objects ") == 0;
    if (object && r.head.find("#Release") != std::string::npos)
        xml += "<m:ReleaseResponse xmlns:m=\"urn:x\"><return>0</return></m:ReleaseResponse>";
    else if (r.head.find("#Average") != std::string::npos)
        xml +=
            "<m:AverageResponse xmlns:m=\"urn:x\"><return>0</return><mean>1.5</mean>"
            "</m:AverageResponse>";
    else
        xml += "<m:AddResponse xmlns:m=\"urn:x\"><return>0</return><sum>" +
               std::to_string(Number(r.body, "<a>") + Number(r.body, "<b>")) +
               "</sum></m:AddResponse>";
    xml += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return {
        LengthResponse(200, xml,
                       std::string("Content-Type: text/xml; charset=utf-8\r\n") +
                           (object ? "Quenby-Object: 3C8E5BE114D1D80435CE4358EF0E3F48\r\n" : ""))};
}

}  // namespace

int main(int argc, char** argv) {
    // The port is the caller's choice: it takes one from the harness.
    if (argc < 2) {
        std::fprintf(stderr, "usage: canned_soap_server <port>\n");
        return 2;
    }
    const unsigned short port = static_cast<unsigned short>(std::atoi(argv[1]));
    ScriptedServer server(port, Answer, false);
    Sleep(INFINITE);
}
