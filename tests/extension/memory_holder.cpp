// Takes the given number of MiB of private memory from its heap, touches every page, says
// "holding" and keeps it until it is ended: something of known size for the memory gauge to
// find in another process.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::size_t size = static_cast<std::size_t>(std::atoi(argv[1])) << 20;
    void* block = size ? HeapAlloc(GetProcessHeap(), 0, size) : nullptr;
    if (size && !block) return 1;
    if (block) std::memset(block, 1, size);
    std::printf("holding\n");
    std::fflush(stdout);
    Sleep(INFINITE);
    return 0;
}
