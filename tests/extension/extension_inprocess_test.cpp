// The extension called in this process with a control block of the test's own: exactly what
// it sends for each request, and its debugger output.
#include "debug_output.h"
#include "inprocess_extension.h"
#include "invalid_request_fault.h"
#include "response_reader.h"
#include "served_objects.h"
#include "soap_names.h"
#include "soap_request.h"
#include "com_owners.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

using namespace quenby;
using namespace quenby::test;

namespace {

// The digits stay in upper case because the class lookup tells case apart: the same CLSID in lower
// case gets the fault in AnswersEveryUnservableRequestWithTheSameFault.
const char kClsid[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A03}";
const char kIid[] = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A01}";
// Taken from the extension's own constant, so the tests check that this text is sent whole and
// unaltered, not how it is worded.
const std::string kFault = quenby::extension::InvalidRequestFault;

// googletest builds a new fixture object for each test, so the COM set-up, the catalogue and the
// loaded extension live in static members shared by the whole suite. A test that changes them
// changes what later tests see.
class ExtensionInProcess : public testing::Test {
  protected:
    // COM comes first, and the catalogue entry exists before the extension is loaded. An ASSERT
    // that fails here returns from this function at once, so extension_ may still be null.
    static void SetUpTestSuite() {
        com_ = new ComInit();
        served_ = new ServedObjects();
        // The last argument decides how the entry may be used: false has it served here, while
        // ServesOnlyInterfacesCataloguedAsServed passes true and gets the fault.
        ASSERT_EQ(S_OK, served_->Catalogue(AnsiToWide(kClsid), AnsiToWide(kIid),
                                           FixtureTypeLibrary(), false));
        extension_ = new InProcessExtension();
        ASSERT_TRUE(extension_->Loaded());
    }
    // Released in the reverse order of set-up, so COM outlasts what was made after it. Deleting a
    // null pointer does nothing, which covers a set-up that stopped early.
    static void TearDownTestSuite() {
        delete extension_;
        delete served_;
        delete com_;
    }

    static std::string Action(const std::string& method) {
        return std::string(kIid) + "#" + method;
    }

    // Sends the body as given, so a test can pass text that a RequestShape could not describe,
    // such as a body that is not XML.
    static ExtensionResult SendText(const std::string& body, const std::string& action) {
        ExtensionCall call;
        call.soapAction = action;
        call.body = body;
        return extension_->Call(call);
    }
    static ExtensionResult Send(const RequestShape& shape, const std::string& action) {
        ExtensionCall call;
        call.soapAction = action;
        call.body = RequestText(shape);
        return extension_->Call(call);
    }
    // Uses the shape's method for both the SOAPAction and the body, so the two agree in case too.
    // A test of a mismatch has to pass its own action.
    static ExtensionResult Send(const RequestShape& shape) {
        return Send(shape, Action(shape.method));
    }
    static RequestShape Shape(const std::string& method, std::vector<Accessor> accessors) {
        RequestShape s;
        s.clsid = kClsid;
        s.iid = kIid;
        s.method = method;
        s.accessors = std::move(accessors);
        return s;
    }

    // The status is HSE_STATUS_SUCCESS although the HTTP status is 500: as far as the server is
    // concerned the request was dealt with. The length is worked out from kFault and not from what
    // was written, so header and body are each held to the expected text.
    static void ExpectFault(const ExtensionResult& r, const char* what) {
        EXPECT_EQ(static_cast<DWORD>(HSE_STATUS_SUCCESS), r.status) << what;
        EXPECT_EQ("500 Internal Server Error", r.httpStatus) << what;
        EXPECT_EQ("Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                      std::to_string(kFault.size()) + "\r\n\r\n",
                  r.header)
            << what;
        EXPECT_EQ(kFault, r.written) << what;
        EXPECT_FALSE(r.writtenBeforeHeader) << what;
    }

    // Uses EXPECT only, since the ASSERT macros need a function that returns void; after a failure
    // the test goes on with whatever ReadResponse made of the text. Content-Length must count
    // bytes, which are more than the characters once a value holds non-ASCII text.
    static ResponseShape ExpectResponse(const ExtensionResult& r) {
        EXPECT_EQ(static_cast<DWORD>(HSE_STATUS_SUCCESS), r.status);
        EXPECT_EQ("200 OK", r.httpStatus) << r.written;
        EXPECT_EQ("Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
                      std::to_string(r.written.size()) + "\r\n\r\n",
                  r.header);
        EXPECT_FALSE(r.writtenBeforeHeader);
        ResponseShape s = ReadResponse(r.written);
        EXPECT_TRUE(s.parsed) << r.written;
        return s;
    }

    static ComInit* com_;
    static ServedObjects* served_;
    static InProcessExtension* extension_;
};

ComInit* ExtensionInProcess::com_ = nullptr;
ServedObjects* ExtensionInProcess::served_ = nullptr;
InProcessExtension* ExtensionInProcess::extension_ = nullptr;

}  // namespace

TEST_F(ExtensionInProcess, ReportsItsVersionAndTerminates) {
    HSE_VERSION_INFO info;
    // Fills the structure with a non-zero pattern, so a field that GetVersion leaves alone cannot
    // pass by chance. The description has no terminating null unless the extension writes one.
    memset(&info, 0x55, sizeof(info));
    ASSERT_TRUE(extension_->GetVersion(&info));
    // The major version is in the high word and the minor in the low word, so this is 4.0.
    EXPECT_EQ(0x00040000u, info.dwExtensionVersion);
    EXPECT_STREQ("Portico", info.lpszExtensionDesc);
    // The advisory form asks whether the extension may be unloaded, and TRUE agrees. extension_ is
    // not deleted here, so tests that follow still call through it.
    EXPECT_TRUE(extension_->Terminate(HSE_TERM_ADVISORY_UNLOAD));
}

TEST_F(ExtensionInProcess, RefusesWithoutReplyWhatIsNoSoapPost) {
    // This body is servable with the right method and action, so each refusal below is down to the
    // HTTP method or the SOAPAction.
    const std::string body = RequestText(Shape("Undirected", {Value("a", "1")}));
    struct Case {
        const char* what;
        const char* method;
        std::optional<std::string> action;
    } cases[] = {
        {"GET", "GET", Action("Undirected")},
        {"lower-case post", "post", Action("Undirected")},
        {"no SOAPAction", "POST", std::nullopt},
        {"SOAPAction without #", "POST", std::string(kIid) + "Undirected"},
        {"SOAPAction of 1024 bytes", "POST", Action("Undirected") + std::string(1024, 'x')}};
    for (const Case& c : cases) {
        ExtensionCall call;
        call.method = c.method;
        call.soapAction = c.action;
        call.body = body;
        ExtensionResult r = extension_->Call(call);
        // An error status with no header and no write leaves the reply to the server, unlike the
        // SOAP fault, which the extension writes itself and reports as success.
        EXPECT_EQ(static_cast<DWORD>(HSE_STATUS_ERROR), r.status) << c.what;
        EXPECT_FALSE(r.headerSent) << c.what;
        EXPECT_EQ(0, r.writes) << c.what;
    }
}

TEST_F(ExtensionInProcess, AnswersEveryUnservableRequestWithTheSameFault) {
    RequestShape noClass = Shape("Undirected", {Value("a", "1")});
    noClass.clsid = "not a guid";
    RequestShape unknownClass = Shape("Undirected", {Value("a", "1")});
    unknownClass.clsid = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1AFF}";
    RequestShape lowerCaseClass = Shape("Undirected", {Value("a", "1")});
    lowerCaseClass.clsid = "{6c1d3a10-5b7e-4f21-9a3c-2e8b7d4f1a03}";

    struct Case {
        const char* what;
        std::string body;
        std::string action;
    } cases[] = {
        {"body not XML", "this is not <xml", Action("Undirected")},
        {"empty body", "", Action("Undirected")},
        {"local name differs in case", RequestText(Shape("undirected", {Value("a", "1")})),
         Action("Undirected")},
        {"CLSID not a GUID", RequestText(noClass), Action("Undirected")},
        {"class not catalogued", RequestText(unknownClass), Action("Undirected")},
        {"CLSID in another case", RequestText(lowerCaseClass), Action("Undirected")},
        {"IID not a GUID", RequestText(Shape("Undirected", {Value("a", "1")})),
         "IShapes#Undirected"},
        {"no such method", RequestText(Shape("Missing", {})), Action("Missing")},
        {"too many accessors", RequestText(Shape("Undirected", {Value("a", "1"), Value("b", "2")})),
         Action("Undirected")},
        {"too few accessors", RequestText(Shape("OutFirst", {Value("a", "1")})),
         Action("OutFirst")},
        {"accessor for an out parameter",
         RequestText(Shape("OutFirst", {Value("total", "0"), Value("a", "1"), Value("b", "2")})),
         Action("OutFirst")},
        {"interface pointer parameter", RequestText(Shape("TakesUnknown", {Value("p", "1")})),
         Action("TakesUnknown")},
        {"href naming no element",
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'"
         " xmlns:COM='" +
             std::string(ComUri) + "'><SOAP-ENV:Header><COM:CLSID>" + std::string(kClsid) +
             "</COM:CLSID></SOAP-ENV:Header><SOAP-ENV:Body><m:Undirected xmlns:m='x'>"
             "<a href='#ID999'/></m:Undirected></SOAP-ENV:Body></SOAP-ENV:Envelope>",
         Action("Undirected")},
    };
    for (const Case& c : cases) {
        ExtensionCall call;
        call.soapAction = c.action;
        call.body = c.body;
        ExpectFault(extension_->Call(call), c.what);
    }

    ExtensionCall unknownCharset;
    unknownCharset.soapAction = Action("Undirected");
    unknownCharset.body = RequestText(Shape("Undirected", {Value("a", "1")}));
    unknownCharset.contentType = "text/xml; charset=x-unheard-of";
    ExpectFault(extension_->Call(unknownCharset), "unknown charset");
}

// Refused until SOAP 1.1 stacks' forms were accepted; the answer is the one the
// surrogate's form gets.
TEST_F(ExtensionInProcess, AnswersTheFormsOfOtherSoapStacks) {
    RequestShape otherPrefix = Shape("Undirected", {Value("a", "1")});
    otherPrefix.envelopePrefix = "soap";
    struct Case {
        const char* what;
        std::string body;
        std::string action;
    } cases[] = {
        {"quoted SOAPAction", RequestText(Shape("Undirected", {Value("a", "1")})),
         "\"" + Action("Undirected") + "\""},
        {"another envelope prefix", RequestText(otherPrefix), Action("Undirected")},
        {"no CLSID header, the only class serving the interface",
         "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'>"
         "<SOAP-ENV:Body><m:Undirected xmlns:m='x'><a>1</a></m:Undirected></SOAP-ENV:Body>"
         "</SOAP-ENV:Envelope>",
         Action("Undirected")},
    };
    for (const Case& c : cases) {
        ExtensionCall call;
        call.soapAction = c.action;
        call.body = c.body;
        ResponseShape s = ExpectResponse(extension_->Call(call));
        EXPECT_EQ("m:UndirectedResponse", s.elementName) << c.what;
        EXPECT_EQ(
            (std::vector<std::pair<std::string, std::string>>{{"return", "0"}, {"twice", "2"}}),
            s.accessors)
            << c.what;
    }
}

TEST_F(ExtensionInProcess, WritesTheCatalogDiagnosticForUnservedClasses) {
    DebugOutputCapture capture;
    RequestShape unknownClass = Shape("Undirected", {Value("a", "1")});
    unknownClass.clsid = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1AFF}";
    ExpectFault(Send(unknownClass), "class not catalogued");
    // The catalogue's own error comes first, where 0x80070005 is E_ACCESSDENIED, and the reason
    // for the refusal second. Comparing the whole list also rules out further lines.
    EXPECT_EQ((std::vector<std::string>{
                  ">>>ERROR>>> Catalog error 0x80070005\n",
                  "SOAP request refused: the class and interface are not served here\n"}),
              capture.Lines());

    // The lines of the refused request must go first, or the check that a served request writes
    // nothing would see them.
    capture.Clear();
    ExpectResponse(Send(Shape("Undirected", {Value("a", "1")})));
    EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(ExtensionInProcess, WritesTheReasonOfEachRefusalAsOneLine) {
    RequestShape noClass = Shape("Undirected", {Value("a", "1")});
    noClass.clsid = "not a guid";
    struct Case {
        const char* what;
        std::string body;
        std::string action;
        const char* line;
    } cases[] = {
        {"body not XML", "this is not <xml", Action("Undirected"),
         "SOAP request refused: no envelope whose body starts with the SOAPAction's method\n"},
        {"CLSID not a GUID", RequestText(noClass), Action("Undirected"),
         "SOAP request refused: the CLSID or the IID is not a GUID\n"},
        {"no such method", RequestText(Shape("Missing", {})), Action("Missing"),
         "SOAP request refused: the encoder does not describe the method\n"},
        {"too many accessors", RequestText(Shape("Undirected", {Value("a", "1"), Value("b", "2")})),
         Action("Undirected"),
         "SOAP request refused: the accessors do not pair with the in and in/out parameters\n"},
        {"interface pointer parameter", RequestText(Shape("TakesUnknown", {Value("p", "1")})),
         Action("TakesUnknown"),
         "SOAP request refused: a parameter of a type that is not served\n"},
    };
    for (const Case& c : cases) {
        DebugOutputCapture capture;
        ExpectFault(SendText(c.body, c.action), c.what);
        EXPECT_EQ(std::vector<std::string>{c.line}, capture.Lines()) << c.what;
    }
}

TEST_F(ExtensionInProcess, ServesOnlyInterfacesCataloguedAsServed) {
    // A second class entry, catalogued for use through an endpoint only.
    const std::string remoteOnlyClsid = "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A0E}";
    // Has the same IID as the suite's own class, so the refusal is down to the flag and not to an
    // unknown interface. The test does not take the entry out again, and served_ is shared with
    // the tests that follow.
    ASSERT_EQ(S_OK, served_->Catalogue(AnsiToWide(remoteOnlyClsid), AnsiToWide(kIid),
                                       FixtureTypeLibrary(), true));
    DebugOutputCapture capture;
    RequestShape s = Shape("Undirected", {Value("a", "1")});
    s.clsid = remoteOnlyClsid;
    ExpectFault(Send(s), "interface catalogued only for remote use");
    EXPECT_TRUE(capture.Contains(">>>ERROR>>> Catalog error 0x80070005\n"));
}

TEST_F(ExtensionInProcess, AnswersACallWithItsResultAndOutputs) {
    // The total depends on the order of the inputs: 4 and 7 give 47, as 1 and 2 give 12 in
    // ReadsTheWholeBody, so exchanged arguments would be noticed.
    ResponseShape r = ExpectResponse(Send(Shape("OutFirst", {Value("a", "4"), Value("b", "7")})));
    EXPECT_EQ("SOAP-ENV:Envelope", r.envelopeName);
    EXPECT_EQ("http://schemas.xmlsoap.org/soap/encoding/", r.encodingStyle);
    EXPECT_FALSE(r.hasHeader);
    EXPECT_EQ("m:OutFirstResponse", r.elementName);
    EXPECT_EQ(kIid, r.elementNamespace);
    // the output ahead of the inputs pairs with no accessor
    std::vector<std::pair<std::string, std::string>> expected = {{"return", "0"}, {"total", "47"}};
    EXPECT_EQ(expected, r.accessors);
}

TEST_F(ExtensionInProcess, ConvertsAndRendersEveryKind) {
    // s is 16 bits wide: 70000 wraps to 70000 - 65536 = 4464, and one less is 4463. Reading i
    // stops at the first character that is no digit, so 12abc counts as 12 and comes back as 13. f
    // is doubled, and the 5 is written without a decimal point.
    ResponseShape r = ExpectResponse(
        Send(Shape("Numbers", {Value("f", "2.5"), Value("s", "70000"), Value("i", "12abc")})));
    std::vector<std::pair<std::string, std::string>> expected = {
        {"return", "0"}, {"f2", "5"}, {"s2", "4463"}, {"i2", "13"}};
    EXPECT_EQ(expected, r.accessors);

    // Text that does not start with a number counts as 0 and brings no fault, so abc doubles to 0.
    // Negative values keep their sign: -7 - 1 = -8 and -7 + 1 = -6.
    r = ExpectResponse(
        Send(Shape("Numbers", {Value("f", "abc"), Value("s", "-7"), Value("i", "-7")})));
    expected = {{"return", "0"}, {"f2", "0"}, {"s2", "-8"}, {"i2", "-6"}};
    EXPECT_EQ(expected, r.accessors);
}

TEST_F(ExtensionInProcess, MethodNameCaseFollowsTheTypeLibrary) {
    // Send puts the lower-case name in both the action and the body, so the two agree; the
    // response takes its spelling from the type library.
    ResponseShape r = ExpectResponse(Send(Shape("undirected", {Value("a", "21")})));
    EXPECT_EQ("m:UndirectedResponse", r.elementName);
    // a parameter without direction is passed in
    EXPECT_EQ("42", r.Value("twice"));
}

TEST_F(ExtensionInProcess, AFailingMethodStillGetsAResponse) {
    ResponseShape r = ExpectResponse(Send(Shape("Nothing", {})));
    EXPECT_EQ("m:NothingResponse", r.elementName);
    // This is 0x80004005, E_FAIL, as a signed decimal. The method was called, so its HRESULT
    // travels in the return accessor with a 200 and not as a fault.
    std::vector<std::pair<std::string, std::string>> expected = {{"return", "-2147467259"}};
    EXPECT_EQ(expected, r.accessors);
}

TEST_F(ExtensionInProcess, FollowsHrefsToTheirValueElements) {
    // the shape the surrogate writes: strings and by-reference values as multi-reference values
    ResponseShape r = ExpectResponse(
        Send(Shape("Tally", {Ref("text", "h\xc3\xa9llo <&>", "string"), Ref("counter", "100")})));
    // The length counts characters: the accented letter takes two bytes in UTF-8 but counts once,
    // and <&> counts as three, which makes 9. The counter goes from 100 to 100 + 9 = 109. A return
    // of 1 is S_FALSE, passed on as it is.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"return", "1"}, {"counter", "109"}, {"length", "9"}};
    EXPECT_EQ(expected, r.accessors);
}

TEST_F(ExtensionInProcess, StringsComeBackUnchanged) {
    ResponseShape r = ExpectResponse(Send(Shape(
        "Strings", {Ref("s", "a<b&c>d \xe2\x82\xac", "string"), Ref("both", "x&y", "string")})));
    // both goes in as x&y and comes out with a + and s appended, so it proves the in/out string in
    // both directions. none is expected as an empty accessor, not left out.
    std::vector<std::pair<std::string, std::string>> expected = {
        {"return", "0"},
        {"both", "x&y+a<b&c>d \xe2\x82\xac"},
        {"echoed", "a<b&c>d \xe2\x82\xac"},
        {"none", ""}};
    EXPECT_EQ(expected, r.accessors);
}

TEST_F(ExtensionInProcess, AnIndentedRequestKeepsTheBlanksOfItsValues) {
    ExtensionCall call;
    call.soapAction = Action("Strings");
    // Line breaks and tabs around the CLSID and between elements have to be ignored, while blanks
    // inside a value count. The value of both is a single blank, which a parser that drops
    // blank-only text would lose; it comes back as that blank, a + and then s with its outer
    // blanks.
    call.body =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV='http://schemas.xmlsoap.org/soap/envelope/'"
        " xmlns:COM='" +
        std::string(ComUri) + "' xmlns:m='" + kIid +
        ":Strings'>\r\n"
        "\t<SOAP-ENV:Header>\r\n\t\t<COM:CLSID>\r\n\t\t\t" +
        kClsid +
        "\r\n\t\t</COM:CLSID>\r\n\t</SOAP-ENV:Header>\r\n"
        "\t<SOAP-ENV:Body>\r\n\t\t<m:Strings>\r\n\t\t\t<s href='#ID1'/>\r\n"
        "\t\t\t<both href='#ID2'/>\r\n\t\t</m:Strings>\r\n"
        "\t\t<m:s id='ID1'>  two  spaces  </m:s>\r\n\t\t<m:both id='ID2'> </m:both>\r\n"
        "\t</SOAP-ENV:Body>\r\n</SOAP-ENV:Envelope>\r\n";
    ResponseShape r = ExpectResponse(extension_->Call(call));
    std::vector<std::pair<std::string, std::string>> expected = {{"return", "0"},
                                                                 {"both", " +  two  spaces  "},
                                                                 {"echoed", "  two  spaces  "},
                                                                 {"none", ""}};
    EXPECT_EQ(expected, r.accessors);
}

TEST_F(ExtensionInProcess, ReadsTheWholeBody) {
    ExtensionCall call;
    call.soapAction = Action("OutFirst");
    call.body = RequestText(Shape("OutFirst", {Value("a", "1"), Value("b", "2")}));
    // Ten bytes are no complete XML document, so the extension has to read the rest before it
    // parses, or the answer would be the fault.
    call.delivered = 10;  // the server delivered only the start of it
    ResponseShape r = ExpectResponse(extension_->Call(call));
    EXPECT_EQ("12", r.Value("total"));
}

TEST_F(ExtensionInProcess, ReadsTheBodyInItsDeclaredCharset) {
    ExtensionCall call;
    call.soapAction = Action("Strings");
    // The single byte E9 is an accented e in ISO-8859-1 but not valid UTF-8 on its own, so the
    // request can be read only by the charset in its content type.
    call.body =
        RequestText(Shape("Strings", {Ref("s", "caf\xe9", "string"), Ref("both", "", "string")}));
    call.contentType = "text/xml; charset=ISO-8859-1";
    ResponseShape r = ExpectResponse(extension_->Call(call));
    // The response is in UTF-8 whatever the request used, so the one byte E9 returns as the two
    // bytes C3 A9.
    EXPECT_EQ("caf\xc3\xa9", r.Value("echoed"));
}
