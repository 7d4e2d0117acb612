// The host's command line.
#pragma once

#include <windows.h>

#include <string>

namespace quenby::host {

struct Options {
    std::wstring extension;  // path of the extension library
    std::string address = "127.0.0.1";
    unsigned short port = 8080;
    unsigned threads = 32;                     // connections served at once
    unsigned long long maxBody = 16ull << 20;  // larger bodies get 413
    DWORD idleTimeoutMs = 15000;               // wait for the next request on a connection
    DWORD readTimeoutMs = 30000;  // a request head, or one body read, must arrive in this
    std::string root;             // folder behind PATH_TRANSLATED
};

// Fills options from the arguments after the program name; false with a message on error.
bool ParseOptions(int argc, wchar_t** argv, Options& options, std::string& error);

const char* Usage();

}  // namespace quenby::host
