// SteerageCmd wsdl: the document that Portico serves, written from the command line.
#include "console_commands.h"
#include "wsdl_machine.h"
#include "text_conversion.h"

using namespace quenby;
using namespace quenby::test;

// Runs the wsdl console command inside the test process and holds it to what the web extension
// serves. For a catalogued interface its output must equal the body of a GET; otherwise it must
// give an exit code and an error text and write no document. The command fills the two strings
// passed to it, so output and errors are checked separately.
TEST_F(WsdlMachine, TheCommandWritesTheServedDocument) {
    const ExtensionResult served = Get(std::string("wsdl&class=") + kShapes);
    ASSERT_EQ("200 OK", served.httpStatus);
    // GUIDs in any case are taken in the dialog's form, as the catalog holds them.
    for (const char* clsid : {kShapes, "{6c1d3a10-5b7e-4f21-9a3c-2e8b7d4f1a03}"}) {
        std::wstring out, err;
        // The --url must be the address that Get asks for, because the document contains it as the
        // service location.
        EXPECT_EQ(config::kExitDone,
                  config::RunConsoleCommand(
                      {L"wsdl", L"--class", AnsiToWide(clsid), L"--interface", AnsiToWide(kIShapes),
                       L"--url", L"http://server.test:8080/Shapes"},
                      out, err))
            << WideToAnsi(err);
        // The served body is UTF-8, so the wide output is converted before comparing.
        EXPECT_EQ(served.written, WideToAnsi(out, CP_UTF8)) << clsid;
        EXPECT_EQ(L"", err);
    }
}

TEST_F(WsdlMachine, TheCommandRefusesWhatIsNotServed) {
    // Faulty arguments end in kExitUsage; well-formed ones that the catalog does not serve end in
    // kExitFailed.
    struct Case {
        const char* what;
        std::vector<std::wstring> args;
        int exit;
        const wchar_t* error;
    } cases[] = {
        {"no URL",
         {L"wsdl", L"--class", AnsiToWide(kShapes), L"--interface", AnsiToWide(kIShapes)},
         config::kExitUsage,
         L"error: give --class, --interface and --url\n"},
        {"an entry for remote use only",
         {L"wsdl", L"--class", AnsiToWide(kGreeter), L"--interface", AnsiToWide(kIGreeter),
          L"--url", L"http://h/"},
         config::kExitFailed,
         L"error: the catalog does not serve {0F8966DB-783C-4A99-AFC5-4680E4B782EB} for "
         L"{81EB189A-E5D1-40F2-BE24-207562E0B37B}\n"},
        {"a class that is no GUID",
         {L"wsdl", L"--class", L"Shapes", L"--interface", AnsiToWide(kIShapes), L"--url",
          L"http://h/"},
         config::kExitUsage,
         L"error: --class \"Shapes\": "},
    };
    for (const Case& c : cases) {
        std::wstring out, err;
        EXPECT_EQ(c.exit, config::RunConsoleCommand(c.args, out, err)) << c.what;
        // The error need only begin with the given text, so the last case leaves open what follows
        // the colon.
        EXPECT_EQ(0u, err.find(c.error)) << c.what << ": " << WideToAnsi(err);
        EXPECT_EQ(L"", out) << c.what;
    }
}
