#include "portico_host.h"

#include <gtest/gtest.h>

#include <string>

namespace quenby::test {
namespace {

// Another program may already listen on the port (this machine runs other builds' tests);
// the host then exits at once while the port still answers. So the host counts as started
// only once it has said that it serves on that port itself.
bool SaysItServes(ServerProcess& host, unsigned short port) {
    const std::string line = "serving http://127.0.0.1:" + std::to_string(port) + "/";
    for (int i = 0; i < 200; ++i) {
        if (host.Output().find(line) != std::string::npos) return host.Running();
        if (!host.Running()) return false;
        Sleep(50);
    }
    return false;
}

std::unique_ptr<ServerProcess> StartHost(const std::wstring& extension, unsigned short port,
                                         const std::wstring& options = std::wstring()) {
    std::wstring command = L"\"" + BinPath(L"ExtensionHost.exe") + L"\" --port " +
                           std::to_wstring(port) + L" \"" + BinPath(extension) + L"\"";
    if (!options.empty()) command += L" " + options;
    auto host = std::make_unique<ServerProcess>(command, port);
    if (!SaysItServes(*host, port))
        ADD_FAILURE() << "the host does not serve on port " << port << ": " << host->Output();
    return host;
}

}  // namespace

std::unique_ptr<ServerProcess> StartPorticoHost(unsigned short port, const std::wstring& options) {
    return StartHost(L"Portico.dll", port, options);
}

std::unique_ptr<ServerProcess> StartTrivialHost(unsigned short port) {
    return StartHost(L"bench_trivial_extension.dll", port);
}

}  // namespace quenby::test
