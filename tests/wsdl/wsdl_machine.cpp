/*
 * Builds one shared environment per test suite and sends requests through it. COM is initialised
 * first, then the sample server is registered and its classes catalogued, and the extension is
 * created last; teardown deletes in the reverse order. Get and Post only fill in a call and hand
 * it to that shared extension, so they need a setup that succeeded.
 */
#include "wsdl_machine.h"

#include "com_owners.h"
#include "text_conversion.h"

namespace quenby::test {

ComInit* WsdlMachine::com_ = nullptr;
ServedObjects* WsdlMachine::served_ = nullptr;
InProcessExtension* WsdlMachine::extension_ = nullptr;

void WsdlMachine::SetUpTestSuite() {
    if (extension_) return;
    com_ = new ComInit();
    served_ = new ServedObjects();
    const std::wstring samples = BinPath(L"SampleObjects.dll");
    // A failed assertion returns from here with extension_ still null; teardown copes, since
    // deleting a null pointer does nothing.
    ASSERT_EQ(0u, RegisterServer(samples));
    struct Entry {
        const char* clsid;
        const char* iid;
        std::wstring typeLibrary;
        bool remote;
    } entries[] = {{kShapes, kIShapes, FixtureTypeLibrary(), false},
                   {kTally, kDTally, FixtureTypeLibrary(), false},
                   {kCalculator, kICalculator, samples, false},
                   {kCalculator, kIStatistics, samples, false},
                   {kSecondStatistics, kIStatistics, samples, false},
                   {kGreeter, kIGreeter, samples, true}};
    for (const Entry& e : entries)
        ASSERT_EQ(S_OK, served_->Catalogue(AnsiToWide(e.clsid), AnsiToWide(e.iid), e.typeLibrary,
                                           e.remote));
    extension_ = new InProcessExtension();
    ASSERT_TRUE(extension_->Loaded());
}

// Nulling the pointers lets a later suite get past the early return in SetUpTestSuite and build
// everything anew.
void WsdlMachine::TearDownTestSuite() {
    delete extension_;
    delete served_;
    delete com_;
    extension_ = nullptr;
    served_ = nullptr;
    com_ = nullptr;
}

ExtensionResult WsdlMachine::Get(const std::string& query, const std::string& method) {
    ExtensionCall call;
    call.method = method;
    call.query = query;
    call.path = "/Shapes";
    call.host = "server.test:8080";
    call.contentType = nullptr;
    return extension_->Call(call);
}

ExtensionResult WsdlMachine::Post(const std::string& body, const std::string& action,
                                  const std::string& query) {
    // Method, path, host and content type keep ExtensionCall's own defaults, whereas Get sets all
    // four.
    ExtensionCall call;
    call.soapAction = action;
    call.body = body;
    call.query = query;
    return extension_->Call(call);
}

}  // namespace quenby::test
