// SteerageCmd: the configuration utility's actions from the command line.
#include "console_commands.h"
#include "com_owners.h"
#include "text_conversion.h"

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
    using namespace quenby;
    ComInit com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.hr())) {
        std::fputs("error: Failed to initialize COM runtime...terminating application.\n", stderr);
        return config::kExitFailed;
    }
    std::vector<std::wstring> args(argv + 1, argv + argc);
    std::wstring out, err;
    const int code = config::RunConsoleCommand(args, out, err);
    std::fputs(WideToAnsi(out).c_str(), stdout);
    std::fputs(WideToAnsi(err).c_str(), stderr);
    return code;
}
