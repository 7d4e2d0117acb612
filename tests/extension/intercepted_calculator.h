// The sample calculator intercepted on this machine and served by Portico on it: its
// ICalculator catalogued both as served and for remote use at the web server's port, the
// surrogate registered, and the surrogate's settings keys made with a response time-out. An
// intercepted call then goes through the surrogate, the web server and Portico to the real
// object.
#pragma once

#include "com_owners.h"
#include "sample_objects.h"
#include "served_objects.h"

#include <string>

namespace quenby::test {

// False when any part of it cannot be set up.
bool InterceptCalculatorAt(ServedObjects& served, unsigned short porticoPort);

// Another class (its server registered already) served here from the type library and
// catalogued for remote use through Portico at `port` under `path`, beside the calculator.
bool InterceptSampleAt(ServedObjects& served, unsigned short port, REFCLSID sampleClass,
                       REFIID sampleInterface, const std::wstring& typeLibrary,
                       const wchar_t* path);

// A surrogate of the calculator by delegation (the surrogate's own class); empty on failure.
ComPtr<ICalculator> InterceptedCalculator();

}  // namespace quenby::test
