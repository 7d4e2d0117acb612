// Requests in the forms other SOAP 1.1 stacks write: any envelope prefix, a quoted
// SOAPAction, the class in the URL's query or left to the catalog. The surrogate's form is
// read as before; every other refusal stays the same fault.
#include "invalid_request_fault.h"
#include "response_reader.h"
#include "soap_request.h"
#include "wsdl_machine.h"

#include <cstring>

using namespace quenby;
using namespace quenby::test;

namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

const std::string kEnvelopeUri = "http://schemas.xmlsoap.org/soap/envelope/";

// A SOAP stack's request: no CLSID header entry, the envelope under the prefix given.
std::string StackRequest(const std::string& prefix, const std::string& method,
                         const std::string& accessors, const std::string& header = "",
                         const std::string& envelopeUri = kEnvelopeUri) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + prefix + ":Envelope xmlns:" + prefix +
           "=\"" + envelopeUri + "\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">" +
           header + "<" + prefix + ":Body><ns1:" + method + " xmlns:ns1=\"" + kIShapes + "\">" +
           accessors + "</ns1:" + method + "></" + prefix + ":Body></" + prefix + ":Envelope>";
}

// The method element of a request in another namespace.
std::string InNamespace(std::string request, const std::string& ns) {
    const std::string from = std::string("xmlns:ns1=\"") + kIShapes + "\"";
    request.replace(request.find(from), from.size(), "xmlns:ns1=\"" + ns + "\"");
    return request;
}

std::string Quoted(const std::string& method) {
    return "\"" + std::string(kIShapes) + "#" + method + "\"";
}

std::string Bare(const char* iid, const std::string& method) {
    return std::string(iid) + "#" + method;
}

const char kUndirected[] = "<a xsi:type=\"xsd:int\">21</a>";
const Values kTwice = {{"return", "0"}, {"twice", "42"}};

Values Answer(const ExtensionResult& r, const char* what) {
    EXPECT_EQ(static_cast<DWORD>(HSE_STATUS_SUCCESS), r.status) << what;
    EXPECT_EQ("200 OK", r.httpStatus) << what << ": " << r.written;
    ResponseShape s = ReadResponse(r.written);
    EXPECT_TRUE(s.parsed) << what << ": " << r.written;
    EXPECT_EQ("m:UndirectedResponse", s.elementName) << what;
    EXPECT_EQ(kIShapes, s.elementNamespace) << what;
    return s.accessors;
}

void ExpectFault(const ExtensionResult& r, const char* what) {
    EXPECT_EQ(static_cast<DWORD>(HSE_STATUS_SUCCESS), r.status) << what;
    EXPECT_EQ("500 Internal Server Error", r.httpStatus) << what;
    EXPECT_EQ(std::string(extension::InvalidRequestFault), r.written) << what;
}

}  // namespace

TEST_F(WsdlMachine, AnswersSoapStackRequestsWhoseClassIsKnown) {
    const std::string shapes = std::string("class=") + kShapes;
    const std::string header = "<e:Header><COM:CLSID xmlns:COM=\"urn:schemas-quenby-com:COM\">" +
                               std::string(kShapes) + "</COM:CLSID></e:Header>";
    struct Case {
        const char* what;
        std::string body;
        std::string action;
        std::string query;
    } cases[] = {
        {"the class in the query", StackRequest("soap", "Undirected", kUndirected),
         Quoted("Undirected"), shapes},
        {"the class percent-encoded in the query", StackRequest("e", "Undirected", kUndirected),
         Quoted("Undirected"), "class=%7B6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A03%7D"},
        {"the only class serving the interface",
         StackRequest("SOAP-ENV", "Undirected", kUndirected), Quoted("Undirected"), ""},
        {"a bare SOAPAction", StackRequest("soap", "Undirected", kUndirected),
         Bare(kIShapes, "Undirected"), shapes},
        {"a CLSID header entry under another envelope prefix",
         StackRequest("e", "Undirected", kUndirected, header), Quoted("Undirected"), ""},
        {"the envelope namespace declared as the default",
         "<Envelope xmlns=\"" + kEnvelopeUri +
             "\"><Body><m:Undirected xmlns:m=\"x\">"
             "<a xmlns=\"\">21</a></m:Undirected></Body></Envelope>",
         Quoted("Undirected"), shapes},
        {"a query asking for the description", StackRequest("soap", "Undirected", kUndirected),
         Quoted("Undirected"), "wsdl&" + shapes},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kTwice, Answer(Post(c.body, c.action, c.query), c.what)) << c.what;
}

TEST_F(WsdlMachine, AnswersARequestInTheDocumentsNamespaceInItAndAnyOtherInTheIids) {
    const ExtensionResult description = Get(std::string("wsdl&class=") + kShapes);
    const std::size_t at = description.written.find("targetNamespace=\"");
    ASSERT_NE(std::string::npos, at) << description.written;
    const std::size_t from = at + std::strlen("targetNamespace=\"");
    const std::string documentNamespace =
        description.written.substr(from, description.written.find('"', from) - from);
    const struct {
        const char* what;
        std::string requestNamespace;
        std::string answerNamespace;
    } cases[] = {
        {"the document's namespace", documentNamespace, documentNamespace},
        {"the IID text", kIShapes, kIShapes},
        {"the surrogate's, the IID text and the method", std::string(kIShapes) + ":Undirected",
         kIShapes},
        {"the document's in lower case", "urn:uuid:6c1d3a10-5b7e-4f21-9a3c-2e8b7d4f1a01", kIShapes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ExtensionResult r =
            Post(InNamespace(StackRequest("soap", "Undirected", kUndirected), c.requestNamespace),
                 Quoted("Undirected"), std::string("class=") + kShapes);
        ASSERT_EQ("200 OK", r.httpStatus) << r.written;
        const ResponseShape s = ReadResponse(r.written);
        EXPECT_EQ(c.answerNamespace, s.elementNamespace) << r.written;
        EXPECT_EQ(kTwice, s.accessors);
    }
}

TEST_F(WsdlMachine, TheHeaderEntryGoesAheadOfTheQuery) {
    RequestShape surrogate;
    surrogate.clsid = kShapes;
    surrogate.iid = kIShapes;
    surrogate.method = "Undirected";
    surrogate.accessors = {{"a", "21"}};
    EXPECT_EQ(kTwice, Answer(Post(RequestText(surrogate), Bare(kIShapes, "Undirected"),
                                  std::string("class=") + kCalculator),
                             "the surrogate's request"));
    surrogate.clsid = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1AFF}";
    ExpectFault(
        Post(RequestText(surrogate), Bare(kIShapes, "Undirected"), std::string("class=") + kShapes),
        "an uncatalogued class in the header");
}

TEST_F(WsdlMachine, RefusesSoapStackRequestsAsBefore) {
    const std::string statistics = "<soap:Envelope xmlns:soap=\"" + kEnvelopeUri +
                                   "\"><soap:Body><m:Maximum xmlns:m=\"" + kIStatistics +
                                   "\"><a>1</a><b>2</b></m:Maximum></soap:Body></soap:Envelope>";
    struct Case {
        const char* what;
        std::string body;
        std::string action;
        std::string query;
    } cases[] = {
        {"no class: the interface is served by two classes", statistics,
         "\"" + Bare(kIStatistics, "Maximum") + "\"", ""},
        {"an uncatalogued class in the query", StackRequest("soap", "Undirected", kUndirected),
         Quoted("Undirected"), "class={6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1AFF}"},
        {"a class of the query that is no GUID", StackRequest("soap", "Undirected", kUndirected),
         Quoted("Undirected"), "class=Shapes"},
        {"another namespace than SOAP 1.1's",
         StackRequest("soap", "Undirected", kUndirected, "",
                      "http://www.w3.org/2003/05/soap-envelope"),
         Quoted("Undirected"), std::string("class=") + kShapes},
        {"the SOAPAction's method in another case", StackRequest("soap", "Undirected", kUndirected),
         Quoted("undirected"), std::string("class=") + kShapes},
        {"one quotation mark only", StackRequest("soap", "Undirected", kUndirected),
         "\"" + Bare(kIShapes, "Undirected"), std::string("class=") + kShapes},
        {"too many accessors",
         StackRequest("soap", "Undirected", std::string(kUndirected) + kUndirected),
         Quoted("Undirected"), std::string("class=") + kShapes},
    };
    for (const Case& c : cases) ExpectFault(Post(c.body, c.action, c.query), c.what);
}
