// The web server started in this prefix with Portico (or the server benchmark's trivial
// extension, which answers every request with 200 and "ok") on a port of the tests' range.
#pragma once

#include "wine_test.h"

#include <memory>

namespace quenby::test {

std::unique_ptr<ServerProcess> StartPorticoHost(unsigned short port);
std::unique_ptr<ServerProcess> StartTrivialHost(unsigned short port);

}  // namespace quenby::test
