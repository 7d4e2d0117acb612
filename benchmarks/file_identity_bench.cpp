// What a look at a file's identity costs once its path is kept (file_identity.h), for paths
// one to eight folders below a temporary folder, and what one that has to open the file costs.
// Prints microseconds per look; asserts nothing.
#include "file_identity.h"
#include "microseconds_each.h"
#include "wine_test.h"

#include <cstdio>
#include <string>

using namespace quenby;
using namespace quenby::test;

int main() {
    TempDir dir;
    std::wstring folder = dir.Path();
    std::printf("file identity, microseconds per look (%ls is the base)\n", folder.c_str());
    std::wstring deepest;
    for (int depth = 1; depth <= 8; ++depth) {
        folder += L"\\f" + std::to_wstring(depth);
        CreateDirectoryW(folder.c_str(), nullptr);
        WriteFileBytes(folder + L"\\catalog.xml", "<Catalog/>");
        deepest = folder;
    }
    // Nothing is kept from a file or folder changed less than two seconds ago.
    Sleep(2500);
    folder = dir.Path();
    for (int depth = 1; depth <= 8; ++depth) {
        folder += L"\\f" + std::to_wstring(depth);
        const std::wstring file = folder + L"\\catalog.xml";
        FileIdentity::Of(file);
        const unsigned long long opened = FileIdentity::OpenedLooks();
        const double kept = MicrosecondsEach(200000, [&] { FileIdentity::Of(file); });
        std::printf("  %d folders below the base, kept path:  %6.2f us%s\n", depth, kept,
                    FileIdentity::OpenedLooks() == opened ? "" : " (opened, not kept)");
    }
    // A file just written has moved its stamps: every look opens it until the change settles.
    const std::wstring file = deepest + L"\\catalog.xml";
    const unsigned long long before = FileIdentity::OpenedLooks();
    long writes = 0;
    const double opened = MicrosecondsEach(2000, [&] {
        WriteFileBytes(file, "<Catalog/>");
        FileIdentity::Of(file);
        ++writes;
    });
    std::printf(
        "  8 folders below the base, the file just written (a write and a look): %.1f us, "
        "%llu of %ld looks opened it\n",
        opened, FileIdentity::OpenedLooks() - before, writes);
    return 0;
}
