// The floor beside the host: a Winsock server that answers every request head with a fixed
// response, one thread per kept-alive connection, TCP_NODELAY, one write per answer.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

DWORD WINAPI Serve(void* p) {
    SOCKET s = reinterpret_cast<SOCKET>(p);
    static const char kAnswer[] =
        "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 2\r\n\r\nok";
    std::string in;
    char buf[16384];
    for (;;) {
        int n = recv(s, buf, sizeof buf, 0);
        if (n <= 0) break;
        in.append(buf, static_cast<size_t>(n));
        size_t end;
        bool ok = true;
        while ((end = in.find("\r\n\r\n")) != std::string::npos) {
            in.erase(0, end + 4);
            if (send(s, kAnswer, sizeof kAnswer - 1, 0) <= 0) ok = false;
        }
        if (!ok) break;
    }
    closesocket(s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // The port is the caller's choice: it takes one from the harness.
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_raw_winsock_server <port>\n");
        return 2;
    }
    unsigned short port = static_cast<unsigned short>(std::atoi(argv[1]));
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
