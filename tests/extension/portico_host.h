// The web server started in this prefix with Portico (or the server benchmark's trivial
// extension, which answers every request with 200 and "ok") on a port of the tests' range.
#pragma once

#include "wine_test.h"

#include <memory>
#include <string>

namespace quenby::test {

// `options` go on the host's command line as they are (e.g. L"--max-body 1000").
std::unique_ptr<ServerProcess> StartPorticoHost(unsigned short port,
                                                const std::wstring& options = std::wstring());
std::unique_ptr<ServerProcess> StartTrivialHost(unsigned short port);

}  // namespace quenby::test
