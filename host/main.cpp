// ExtensionHost: a small web server that loads one extension and hands it every request.
// The process started from the command line supervises; a child of it serves.
#include "line_queue.h"
#include "options.h"
#include "serving_process.h"
#include "supervisor.h"

#include <shellapi.h>

#include <cstdio>

using namespace quenby;
using namespace quenby::host;

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    Options options;
    std::string error;
    bool parsed = argv && ParseOptions(argc - 1, argv + 1, options, error);
    if (argv) LocalFree(argv);
    if (!parsed) {
        std::fprintf(stderr, "ExtensionHost: %s\n%s", error.c_str(), Usage());
        return 2;
    }
    if (options.servingHandles.empty()) return Supervise(options);
    ServingHandles handles;
    if (!ParseServingHandles(options.servingHandles, handles)) {
        std::fprintf(stderr, "ExtensionHost: bad --serving-process handles %s\n",
                     options.servingHandles.c_str());
        return 2;
    }
    return RunServingProcess(options, handles);
}
