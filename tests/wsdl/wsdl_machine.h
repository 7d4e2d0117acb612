// The machine the tests serve from: the fixture classes and the sample calculator catalogued
// as served, with the calculator's statistics served by a second class as well, the greeter
// catalogued for remote use only; Portico loaded in the test process.
#pragma once

#include "inprocess_extension.h"
#include "served_objects.h"
#include "com_owners.h"

#include <gtest/gtest.h>

#include <string>

namespace quenby::test {

inline const char kShapes[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A03}";
inline const char kIShapes[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A01}";
inline const char kCalculator[] = "{8F5C33CB-7935-411D-8B70-B104DDD372AF}";
inline const char kICalculator[] = "{793DB1E6-CE85-44CF-B71A-E62E0CEB4FB6}";
inline const char kIStatistics[] = "{75090FC3-1C7A-463C-A4C2-A59C7865E9B2}";
inline const char kGreeter[] = "{81EB189A-E5D1-40F2-BE24-207562E0B37B}";
inline const char kIGreeter[] = "{0F8966DB-783C-4A99-AFC5-4680E4B782EB}";
// The fixture class whose only interface is a dispinterface.
inline const char kTally[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A09}";
inline const char kDTally[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A08}";
// A class the catalog serves IStatistics for besides the calculator.
inline const char kSecondStatistics[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1AFE}";

class WsdlMachine : public testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static ExtensionResult Get(const std::string& query, const std::string& method = "GET");
    static ExtensionResult Post(const std::string& body, const std::string& action,
                                const std::string& query = std::string());

    static ComInit* com_;
    static ServedObjects* served_;
    static InProcessExtension* extension_;
};

}  // namespace quenby::test
