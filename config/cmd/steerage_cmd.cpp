// SteerageCmd: the configuration utility's actions from the command line.
#include "console_commands.h"
#include "com_owners.h"
#include "text_conversion.h"

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    using namespace quenby;
    ComInit com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.hr())) {
        std::fputs("error: Failed to initialize COM runtime...terminating application.\n", stderr);
        return config::kExitFailed;
    }
    std::vector<std::wstring> args(argv + 1, argv + argc);
    std::wstring out, err;
    // A password comes as the first line of standard input, never on the command line.
    const int code = config::RunConsoleCommand(args, out, err, [](std::string& password) {
        char line[1024];
        if (!std::fgets(line, sizeof(line), stdin)) return false;
        password = line;
        SecureZeroMemory(line, sizeof(line));
        while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
            password.pop_back();
        return true;
    });
    std::fputs(WideToAnsi(out).c_str(), stdout);
    std::fputs(WideToAnsi(err).c_str(), stderr);
    return code;
}
