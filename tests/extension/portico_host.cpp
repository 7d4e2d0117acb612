#include "portico_host.h"

#include <string>

namespace quenby::test {
namespace {

std::unique_ptr<ServerProcess> StartHost(const std::wstring& extension, unsigned short port) {
    std::wstring command = L"\"" + BinPath(L"ExtensionHost.exe") + L"\" --port " +
                           std::to_wstring(port) + L" \"" + BinPath(extension) + L"\"";
    return std::make_unique<ServerProcess>(command, port);
}

}  // namespace

std::unique_ptr<ServerProcess> StartPorticoHost(unsigned short port) {
    return StartHost(L"Portico.dll", port);
}

std::unique_ptr<ServerProcess> StartTrivialHost(unsigned short port) {
    return StartHost(L"host_test_extension.dll", port);
}

}  // namespace quenby::test
