// A plain HTTP/1.1 client over one kept-alive Winsock connection on 127.0.0.1.
#pragma once

#include <winsock2.h>

#include <map>
#include <string>

namespace quenby::test {

struct HttpReply {
    bool received = false;  // false when the connection ended before a whole reply
    int status = 0;
    std::string statusLine;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    // A header's value, empty when absent.
    std::string Header(const std::string& lowerCaseName) const {
        auto it = headers.find(lowerCaseName);
        return it == headers.end() ? std::string() : it->second;
    }
};

class HttpClient {
  public:
    explicit HttpClient(unsigned short port);
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    ~HttpClient();

    // Sends the request text as it is and reads one reply; reconnects when the server had
    // closed the connection.
    HttpReply Exchange(const std::string& request);

    // A POST of a SOAP body with the SOAPAction header given as written (none when null).
    static std::string Post(const std::string& body, const char* soapAction,
                            const std::string& method = "POST",
                            const std::string& contentType = "text/xml; charset=utf-8");

  private:
    bool Connect();
    void Close();

    unsigned short port_;
    SOCKET socket_ = INVALID_SOCKET;
    std::string pending_;
};

}  // namespace quenby::test
