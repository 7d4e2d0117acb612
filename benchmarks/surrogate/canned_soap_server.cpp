// A SOAP responder that costs next to nothing, so that a client's figures show the client:
// answers every POST on a kept-alive connection with an AddResponse holding the sum of
// the request's <a> and <b> (or an AverageResponse for "#Average"), one thread per
// connection, TCP_NODELAY, one write per answer.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

long Number(const std::string& body, const char* open) {
    size_t at = body.find(open);
    return at == std::string::npos ? 0 : std::strtol(body.c_str() + at + strlen(open), nullptr, 10);
}

std::string Answer(const std::string& head, const std::string& body) {
    std::string xml =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<SOAP-ENV:Body>";
    if (head.find("#Average") != std::string::npos)
        xml +=
            "<m:AverageResponse xmlns:m=\"urn:x\"><return>0</return><mean>1.5</mean>"
            "</m:AverageResponse>";
    else
        xml += "<m:AddResponse xmlns:m=\"urn:x\"><return>0</return><sum>" +
               std::to_string(Number(body, "<a>") + Number(body, "<b>")) + "</sum></m:AddResponse>";
    xml += "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
           std::to_string(xml.size()) + "\r\n\r\n" + xml;
}

DWORD WINAPI Serve(void* p) {
    SOCKET s = reinterpret_cast<SOCKET>(p);
    std::string in;
    char buf[16384];
    for (;;) {
        size_t end = in.find("\r\n\r\n");
        size_t length = 0;
        if (end != std::string::npos) {
            size_t at = in.find("Content-Length:");
            if (at != std::string::npos && at < end)
                length = std::strtoul(in.c_str() + at + 15, nullptr, 10);
            if (in.size() >= end + 4 + length) {
                const std::string answer = Answer(in.substr(0, end), in.substr(end + 4, length));
                in.erase(0, end + 4 + length);
                if (send(s, answer.data(), static_cast<int>(answer.size()), 0) <= 0) break;
                continue;
            }
        }
        int n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
    }
    closesocket(s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    unsigned short port = static_cast<unsigned short>(argc > 1 ? std::atoi(argv[1]) : 18290);
    WSADATA wsa;
    WSAStartup(MAKEWORD(2, 2), &wsa);
    SOCKET l = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(l, SOMAXCONN) != 0) {
        std::fprintf(stderr, "cannot listen on %u\n", port);
        return 1;
    }
    for (;;) {
        SOCKET s = accept(l, nullptr, nullptr);
        if (s == INVALID_SOCKET) continue;
        BOOL on = TRUE;
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
        HANDLE t = CreateThread(nullptr, 0, Serve, reinterpret_cast<void*>(s), 0, nullptr);
        if (t)
            CloseHandle(t);
        else
            closesocket(s);
    }
}
