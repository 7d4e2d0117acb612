// The host's command line.
#pragma once

#include <windows.h>

#include <string>

namespace quenby::host {

struct Options {
    std::wstring extension;  // path of the extension library
    std::string address = "127.0.0.1";
    unsigned short port = 8080;
    unsigned threads = 32;                     // threads the pool keeps at the least
    unsigned maxCalls = 1024;                  // calls in the extension at once; more get 503
    unsigned maxConnections = 15000;           // open at once; further ones get 503
    unsigned long long maxBody = 16ull << 20;  // larger bodies get 413
    DWORD idleTimeoutMs = 15000;               // wait for the next request on a connection
    DWORD readTimeoutMs = 30000;  // a request head, or one body read, must arrive in this
    std::string root;             // folder behind PATH_TRANSLATED
    // Set only in a serving process: the handles its supervisor handed down.
    std::string servingHandles;
};

// Fills options from the arguments after the program name; false with a message on error.
bool ParseOptions(int argc, wchar_t** argv, Options& options, std::string& error);

const char* Usage();

}  // namespace quenby::host
