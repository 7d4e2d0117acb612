// Bench: builds the sample SOAP request with the packet library and saves the HTTP request
// text to the file the registry names.
#include "request_file.h"
#include "sample_request.h"

#include <iostream>
#include <new>
#include <string>

int main() {
    std::cout << "Testing HTTP/SOAP Packet Objects" << std::endl;
    std::cout << "+------------------------------+" << std::endl;

    std::string request;
    try {
        if (const char* failure = quenby::bench::WriteSampleRequest(request)) {
            std::cout << failure << std::endl;
            return -1;
        }
    } catch (const std::bad_alloc&) {
        return -1;
    }

    HRESULT hr = quenby::bench::SaveToRequestFile(request);
    if (FAILED(hr)) return static_cast<int>(hr);
    std::cout << "Complete." << std::endl;
    return 0;
}
