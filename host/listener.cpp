/*
 * Opens an IPv4 TCP socket, binds it, starts listening and makes its handle inheritable. Winsock
 * must have been started before; each failing step after creation closes the socket, so the caller
 * owns one only on success.
 */
#include "listener.h"

#include <ws2tcpip.h>

namespace quenby::host {

SOCKET OpenListener(const Options& options, std::string& error) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        error = "cannot create a socket (" + std::to_string(WSAGetLastError()) + ")";
        return INVALID_SOCKET;
    }
    BOOL exclusive = TRUE;
    // Has to be set before bind; it keeps other sockets from binding the same address and port.
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(options.port);
    // Takes dotted numbers only: a host name such as "localhost" isn't resolved but reported.
    if (inet_pton(AF_INET, options.address.c_str(), &addr.sin_addr) != 1) {
        error = "not an IPv4 address: " + options.address;
        closesocket(s);
        return INVALID_SOCKET;
    }
    if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(s, SOMAXCONN) != 0) {
        // The error code is read before closesocket, which could replace it.
        error = "cannot listen on " + options.address + ":" + std::to_string(options.port) + " (" +
                std::to_string(WSAGetLastError()) + ")";
        closesocket(s);
        return INVALID_SOCKET;
    }
    if (!SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT,
                              HANDLE_FLAG_INHERIT)) {
        error = "cannot hand the listening socket down (" + std::to_string(GetLastError()) + ")";
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

}  // namespace quenby::host
