// The extension inside the web server, called over real HTTP: the sample classes and the
// fixture class registered and catalogued as served in this prefix.
#include "served_identities.h"
#include "debug_output.h"
#include "http_client.h"
#include "invalid_request_fault.h"
#include "portico_host.h"
#include "response_reader.h"
#include "served_objects.h"
#include "soap_names.h"
#include "soap_request.h"
#include "com_owners.h"
#include "system_owners.h"
#include "text_conversion.h"

#include <gtest/gtest.h>

#include "process_gauge.h"

#include <atomic>
#include <map>
#include <thread>

using namespace quenby;
using namespace quenby::test;

namespace {

const unsigned short kPort = TestPort(0);
const std::string kFault = quenby::extension::InvalidRequestFault;

// The form is the IID, a number sign and the method name, as in "{...}#Add". Tests that need a
// mismatch between header and body pass the action of another request.
std::string Action(const RequestShape& s) { return s.iid + "#" + s.method; }

using Values = std::vector<std::pair<std::string, std::string>>;

// One host and one set of catalogued classes serve the whole suite. Tests here send requests meant
// to upset the host, so several of them check that it is still running afterwards. Setup registers
// and catalogues the classes first and starts the host last; teardown goes the other way.
class ExtensionOverHttp : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        com_ = new ComInit();
        served_ = new ServedObjects();
        const std::wstring samples = BinPath(L"SampleObjects.dll");
        ASSERT_EQ(0u, RegisterServer(samples));
        ASSERT_EQ(S_OK,
                  served_->Catalogue(AnsiToWide(kCalculator), AnsiToWide(kICalculator), samples));
        // The last argument catalogues the statistics interface for remote use only. The refusal
        // tests depend on this entry being present but not served.
        ASSERT_EQ(S_OK, served_->Catalogue(AnsiToWide(kCalculator), AnsiToWide(kIStatistics),
                                           samples, true));
        ASSERT_EQ(S_OK, served_->Catalogue(AnsiToWide(kShapes), AnsiToWide(kIShapes),
                                           FixtureTypeLibrary()));
        // All three interfaces belong to one class, so its count of live objects can be read
        // through one of them after a call through another.
        for (const char* iid : {kICountedDual, kICountedPlain, kICountedLeaf})
            ASSERT_EQ(S_OK, served_->Catalogue(AnsiToWide(kCounted), AnsiToWide(iid),
                                               FixtureTypeLibrary()));
        host_ = StartPorticoHost(kPort).release();
        ASSERT_TRUE(host_->Running()) << host_->Output();
    }
    static void TearDownTestSuite() {
        delete host_;
        delete served_;
        delete com_;
    }

    static HttpResponse Post(const std::string& body, const char* action,
                             const std::string& method = "POST",
                             const std::string& contentType = "text/xml; charset=utf-8") {
        // Each call opens a connection of its own, so nothing left over on an earlier connection
        // can affect it. A null `action` stands for a request without a SOAPAction header.
        HttpClient client(kPort);
        return client.Exchange(PorticoPost(body, action, method, contentType));
    }
    static HttpResponse Post(const RequestShape& s) {
        return Post(RequestText(s), Action(s).c_str());
    }

    static void ExpectFault(const HttpResponse& r, const char* what) {
        // Without a response the other checks would mean nothing, so this one leaves the helper.
        // It does not leave the calling test, which goes on with its next step.
        ASSERT_TRUE(r.received) << what;
        EXPECT_EQ(500, r.status) << what;
        EXPECT_EQ("text/xml; charset=utf-8", r.Header("content-type")) << what;
        EXPECT_EQ(kFault, r.body) << what;
    }
    // Checks what a served answer has in common, whatever the method, and returns its accessors in
    // order for the caller to compare. `element` is given without its prefix: "AddResponse" has to
    // appear as "m:AddResponse". The checks are not fatal, so after a fault the caller's
    // comparison fails too and shows what was missing.
    static Values Served(const HttpResponse& r, const std::string& element) {
        EXPECT_TRUE(r.received);
        EXPECT_EQ(200, r.status) << r.body;
        EXPECT_EQ("text/xml; charset=utf-8", r.Header("content-type"));
        EXPECT_EQ(std::to_string(r.body.size()), r.Header("content-length"));
        ResponseShape s = ReadResponse(r.body);
        EXPECT_TRUE(s.parsed) << r.body;
        EXPECT_EQ("SOAP-ENV:Envelope", s.envelopeName);
        EXPECT_EQ("m:" + element, s.elementName);
        return s.accessors;
    }

    static ComInit* com_;
    static ServedObjects* served_;
    static ServerProcess* host_;
};

ComInit* ExtensionOverHttp::com_ = nullptr;
ServedObjects* ExtensionOverHttp::served_ = nullptr;
ServerProcess* ExtensionOverHttp::host_ = nullptr;

}  // namespace

TEST_F(ExtensionOverHttp, CallsEveryKindOfParameter) {
    // Numbers are read leniently: "12abc" counts as 12 and "abc" as 0. A short keeps the low 16
    // bits, so 70000 becomes 4464 and the sum 4465. Split cuts 74565, hex 12345, into 1 and hex
    // 2345, which is 9029. Dividing by zero returns -2147352558, hex 80020012, and its outputs are
    // still written, as zeros. A failing HRESULT is an ordinary 200 answer with the code in
    // "return".
    struct Case {
        RequestShape request;
        const char* element;
        Values values;
    } cases[] = {
        {Call(kCalculator, kICalculator, "Add", {Value("a", "2"), Value("b", "3")}),
         "AddResponse",
         {{"return", "0"}, {"sum", "5"}}},
        {Call(kCalculator, kICalculator, "Add", {Value("a", "12abc"), Value("b", "abc")}),
         "AddResponse",
         {{"return", "0"}, {"sum", "12"}}},
        {Call(kCalculator, kICalculator, "Add", {Value("a", "-7"), Value("b", "0")}),
         "AddResponse",
         {{"return", "0"}, {"sum", "-7"}}},
        {Call(kCalculator, kICalculator, "AddShort", {Value("a", "70000"), Value("b", "1")}),
         "AddShortResponse",
         {{"return", "0"}, {"sum", "4465"}}},
        {Call(kCalculator, kICalculator, "AddShort", {Value("a", "-1"), Value("b", "0")}),
         "AddShortResponse",
         {{"return", "0"}, {"sum", "-1"}}},
        {Call(kCalculator, kICalculator, "AddInt", {Value("a", "40"), Value("b", "2")}),
         "AddIntResponse",
         {{"return", "0"}, {"sum", "42"}}},
        {Call(kCalculator, kICalculator, "Multiply", {Value("a", "2.5"), Value("b", "1")}),
         "MultiplyResponse",
         {{"return", "0"}, {"product", "2.5"}}},
        {Call(kCalculator, kICalculator, "Divide",
              {Value("dividend", "17"), Value("divisor", "5")}),
         "DivideResponse",
         {{"return", "0"}, {"quotient", "3"}, {"remainder", "2"}}},
        {Call(kCalculator, kICalculator, "Divide", {Value("dividend", "1"), Value("divisor", "0")}),
         "DivideResponse",
         {{"return", "-2147352558"}, {"quotient", "0"}, {"remainder", "0"}}},
        {Call(kCalculator, kICalculator, "Negate", {Ref("value", "9")}),
         "NegateResponse",
         {{"return", "0"}, {"negated", "-9"}}},
        {Call(kCalculator, kICalculator, "Increment", {Ref("value", "41")}),
         "IncrementResponse",
         {{"return", "0"}, {"value", "42"}}},
        {Call(kCalculator, kICalculator, "Swap", {Ref("a", "1"), Ref("b", "-2")}),
         "SwapResponse",
         {{"return", "0"}, {"a", "-2"}, {"b", "1"}}},
        {Call(kCalculator, kICalculator, "Scale", {Ref("value", "1.5"), Value("factor", "3")}),
         "ScaleResponse",
         {{"return", "0"}, {"value", "4.5"}}},
        // outputs ahead of inputs take no accessor
        {Call(kCalculator, kICalculator, "Split", {Value("value", "74565")}),
         "SplitResponse",
         {{"return", "0"}, {"high", "1"}, {"low", "9029"}}},
        {Call(kCalculator, kICalculator, "Twice", {Value("value", "21")}),
         "TwiceResponse",
         {{"return", "0"}, {"doubled", "42"}}},
        // a method without outputs, and failures returned as responses
        {Call(kCalculator, kICalculator, "Fail", {Value("hr", "-2147467259")}),
         "FailResponse",
         {{"return", "-2147467259"}}},
        {Call(kCalculator, kICalculator, "Fail", {Value("hr", "1")}),
         "FailResponse",
         {{"return", "1"}}},
        {Call(kCalculator, kICalculator, "Sleep", {Value("milliseconds", "1")}),
         "SleepResponse",
         {{"return", "0"}}},
        {Call(kCalculator, kICalculator, "Echo", {Ref("text", "a<b & c>", "string")}),
         "EchoResponse",
         {{"return", "0"}, {"echoed", "a<b & c>"}}},
        {Call(kCalculator, kICalculator, "Echo", {Ref("text", "", "string")}),
         "EchoResponse",
         {{"return", "0"}, {"echoed", ""}}},
        {Call(kCalculator, kICalculator, "Concat",
              {Ref("first", "caf\xc3\xa9 ", "string"), Ref("second", "\xe2\x82\xac&", "string")}),
         "ConcatResponse",
         {{"return", "0"}, {"joined", "caf\xc3\xa9 \xe2\x82\xac&"}}},
        {Call(kCalculator, kICalculator, "Append",
              {Ref("text", "<a", "string"), Ref("suffix", "b>", "string")}),
         "AppendResponse",
         {{"return", "0"}, {"text", "<ab>"}}},
        {Call(kCalculator, kICalculator, "Length", {Ref("text", "four", "string")}),
         "LengthResponse",
         {{"return", "0"}, {"Length", "4"}}},
        {Call(kCalculator, kICalculator, "Describe",
              {Value("s", "7"), Value("i", "-8"), Value("f", "0.25")}),
         "DescribeResponse",
         {{"return", "0"}, {"text", "short 7, int -8, float 0.25"}}},
        // case of the method name: the type library's spelling answers
        {Call(kCalculator, kICalculator, "add", {Value("a", "1"), Value("b", "1")}),
         "AddResponse",
         {{"return", "0"}, {"sum", "2"}}},
        {Call(kShapes, kIShapes, "Strings", {Ref("s", "x", "string"), Ref("both", "y", "string")}),
         "StringsResponse",
         {{"return", "0"}, {"both", "y+x"}, {"echoed", "x"}, {"none", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request.method + " " + RequestText(c.request));
        // The comparison covers order as well: "return" comes first and the outputs follow.
        EXPECT_EQ(c.values, Served(Post(c.request), c.element));
    }
}

TEST_F(ExtensionOverHttp, AHandWrittenSurrogateRequestGetsEveryValueBack) {
    // [in] BSTR, [in, out] long*, [out, retval] long*, written as the surrogate writes them
    const std::string body =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " xmlns:xsi=\"http://www.w3.org/1999/XMLSchema/instance\""
        " xmlns:COM=\"" +
        std::string(ComUri) +
        "\""
        " xmlns:m=\"{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A01}:Tally\""
        " SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<SOAP-ENV:Header><COM:CLSID SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:root=\"1\">"
        "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A03}</COM:CLSID></SOAP-ENV:Header>"
        "<SOAP-ENV:Body><m:Tally><text href=\"#ID007\" /><counter href=\"#ID008\" /></m:Tally>"
        "<m:text id=\"ID007\" xsi:type=\"string\"><![CDATA[seven]]></m:text>"
        "<m:counter id=\"ID008\" xsi:type=\"int\">35</m:counter>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // The body is written out by hand so that the test does not rest on RequestText. Its
    // parameters are references: href "#ID007" points to the element with id ID007 further down,
    // whose text stands in a CDATA section.
    HttpResponse r = Post(body, "{6C1D3A10-5B7E-4F21-9A3C-2E8B7D4F1A01}#Tally");
    // "seven" has 5 characters, and the counter goes from 35 to 40. The method returns 1, a
    // success code other than 0, which has to reach the caller unchanged.
    Values expected = {{"return", "1"}, {"counter", "40"}, {"length", "5"}};
    EXPECT_EQ(expected, Served(r, "TallyResponse"));
    ResponseShape s = ReadResponse(r.body);
    // The request's namespace is the IID followed by ":Tally", while the answer's is the bare IID.
    EXPECT_EQ(kIShapes, s.elementNamespace);
    EXPECT_EQ("http://schemas.xmlsoap.org/soap/encoding/", s.encodingStyle);
}

TEST_F(ExtensionOverHttp, RefusedRequestsGetTheFaultByteForByte) {
    RequestShape add = Call(kCalculator, kICalculator, "Add", {Value("a", "2"), Value("b", "3")});
    // A lower-case name is accepted when header and body agree on it, as the "add" case of
    // CallsEveryKindOfParameter shows. Here the body says "add" under an action that says "Add",
    // and that mismatch is what gets refused.
    RequestShape lower = Call(kCalculator, kICalculator, "add", {Value("a", "2"), Value("b", "3")});
    RequestShape statistics =
        Call(kCalculator, kIStatistics, "Maximum", {Value("a", "1"), Value("b", "2")});
    // Setup does not catalogue the greeter class, and this test relies on that. Cataloguing it for
    // another test would turn this case into a served call.
    RequestShape greeter = Call(kGreeter, kIGreeter, "Square", {Value("value", "3")});
    struct Case {
        const char* what;
        std::string body;
        std::string action;
    } cases[] = {
        {"not XML", "<<<", Action(add)},
        {"local name compared with case", RequestText(lower), Action(add)},
        {"interface catalogued only for remote use", RequestText(statistics), Action(statistics)},
        {"class not catalogued", RequestText(greeter), Action(greeter)},
        {"unsupported parameter type",
         RequestText(Call(kShapes, kIShapes, "TakesUnknown", {Value("p", "1")})),
         std::string(kIShapes) + "#TakesUnknown"},
    };
    // The five reasons for refusal must give the same bytes, so a caller cannot tell an unknown
    // class from a body that does not parse.
    for (const Case& c : cases) ExpectFault(Post(c.body, c.action.c_str()), c.what);
}

// Refused while VARIANT_BOOL was no kind the extension converted.
TEST_F(ExtensionOverHttp, ServesABooleanParameterInEachOfItsForms) {
    for (const char* text : {"true", "false", "1", "0"})
        EXPECT_EQ((Values{{"return", "0"}}),
                  Served(Post(Call(kShapes, kIShapes, "TakesBool", {Value("b", text)})),
                         "TakesBoolResponse"))
            << text;
}

// A request that leaves out trailing parameters with a [defaultvalue] gets what a local
// caller would; one that leaves out a parameter without one is refused.
TEST_F(ExtensionOverHttp, ParametersLeftOutTakeTheirDefaultValues) {
    // The method reports what it received: 7 and "x y" are the defaults of b and s. The last case
    // sends an empty s, which counts as given and shows as [] instead of the default.
    const struct {
        std::vector<Accessor> values;
        const char* seen;
    } cases[] = {
        {{Value("a", "1")}, "1 7 [x y]"},
        {{Value("a", "1"), Value("b", "-3")}, "1 -3 [x y]"},
        {{Value("a", "1"), Value("b", "-3"), Value("s", "")}, "1 -3 []"},
    };
    for (const auto& c : cases)
        EXPECT_EQ((Values{{"return", "0"}, {"seen", c.seen}}),
                  Served(Post(Call(kShapes, kIShapes, "Defaults", c.values)), "DefaultsResponse"))
            << c.seen;
    ExpectFault(Post(Call(kShapes, kIShapes, "Defaults", {})), "a has no default");
}

TEST_F(ExtensionOverHttp, NoRequestReachesASlotOfIUnknownOrIDispatch) {
    // Each request's object is the only one of its class alive while it runs, unless an
    // earlier request kept one (AddRef) or freed one early (Release, which ends the host).
    auto live = [](const char* iid) {
        return Served(Post(Call(kCounted, iid, "Live", {})), "LiveResponse");
    };
    // Live counts the object that answers it, so 1 means that no other is left. A single reference
    // kept by an earlier AddRef would make the next answer 2.
    const Values one = {{"return", "0"}, {"objects", "1"}};
    // Taken before any refused call, so that a wrong count further down can be put down to the
    // calls made in between.
    ASSERT_EQ(one, live(kICountedDual));
    ASSERT_EQ(one, live(kICountedPlain));
    // The three methods of IUnknown and the four that IDispatch adds. All seven names are tried on
    // the plain interface too, where they have to be refused just the same.
    const char* inherited[] = {"QueryInterface", "AddRef",        "Release", "GetTypeInfoCount",
                               "GetTypeInfo",    "GetIDsOfNames", "Invoke"};
    for (const char* iid : {kICountedDual, kICountedPlain}) {
        for (const char* name : inherited) {
            SCOPED_TRACE(std::string(iid) + " " + name);
            // Three tries let an effect on the reference count add up. The check that the host
            // runs and the count after them then tell a kept object from one freed too early.
            for (int i = 0; i < 3; ++i) ExpectFault(Post(Call(kCounted, iid, name, {})), name);
            ASSERT_TRUE(host_->Running()) << host_->Output();
            EXPECT_EQ(one, live(iid));
        }
    }
    // An interface derived from one of its own reaches its own methods at their slots and
    // its base's too; its slots 0 to 2 stay out of reach (refused until the vtable was read
    // with its bases).
    const struct {
        // Leaf is the derived interface's own method, and the others have to be found through its
        // bases. The calls are repeated and the count is read through another interface, to show
        // that they hit the right slots and left no object behind.
        RequestShape request;
        Values answer;
    } leaf[] = {{Call(kCounted, kICountedLeaf, "Leaf", {Value("a", "1"), Value("b", "2")}),
                 {{"return", "0"}}},
                {Call(kCounted, kICountedLeaf, "Second", {}), {{"return", "0"}}},
                {Call(kCounted, kICountedLeaf, "Third", {}), {{"return", "0"}}},
                {Call(kCounted, kICountedLeaf, "Live", {}), one}};
    for (const auto& c : leaf) {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c.answer, Served(Post(c.request), c.request.method + "Response"))
                << c.request.method;
        ASSERT_TRUE(host_->Running()) << host_->Output();
        EXPECT_EQ(one, live(kICountedPlain)) << c.request.method;
    }
    // The inherited names are tried again on the derived interface, since searching its bases for
    // methods must not bring these into reach.
    for (const char* name : inherited) {
        for (int i = 0; i < 3; ++i)
            ExpectFault(Post(Call(kCounted, kICountedLeaf, name, {})), name);
        ASSERT_TRUE(host_->Running()) << host_->Output();
    }
    // A dual method with an [out, retval] parameter: called by its vtable, which has it
    // (refused while the dispatch view, which folds it into the result, was read).
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(
            one, Served(Post(Call(kCounted, kICountedDual, "LiveValue", {})), "LiveValueResponse"));
    ASSERT_TRUE(host_->Running()) << host_->Output();
}

TEST_F(ExtensionOverHttp, EightClientsSendingMalformedXmlAtOnceLeaveTheHostServing) {
    RequestShape add = Call(kCalculator, kICalculator, "Add", {Value("a", "2"), Value("b", "3")});
    const std::string whole = RequestText(add);
    // The bodies fail at different points: cut off halfway, a tag closed out of order, text before
    // the root, a second root element, an attribute without quotes and an entity that was not
    // declared.
    const std::string bodies[] = {
        whole.substr(0, whole.size() / 2),
        "<SOAP-ENV:Envelope><SOAP-ENV:Body></SOAP-ENV:Envelope>",
        "<<<" + whole,
        whole + "<trailing/>",
        "<a b=1>",
        "<a>&undefined;</a>",
    };
    // The threads only count their failures, and the test thread checks the total once they have
    // all been joined.
    std::atomic<int> wrong{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < 8; ++c)
        clients.emplace_back([&, c] {
            HttpClient client(kPort);
            for (int i = 0; i < 250; ++i) {
                // The offset `c` starts the clients on different bodies, so that different parse
                // errors overlap in time. With six bodies, client 2 begins with the third and is
                // back at it six requests later. Together the clients send 2,000 requests.
                const std::string& body = bodies[(c + i) % (sizeof(bodies) / sizeof(bodies[0]))];
                HttpResponse r = client.Exchange(PorticoPost(body, Action(add).c_str()));
                if (!r.received || r.status != 500 || r.body != kFault) ++wrong;
            }
        });
    for (auto& t : clients) t.join();
    EXPECT_EQ(0, wrong.load());
    ASSERT_TRUE(host_->Running()) << host_->Output();
    // A host that is still running could yet have lost the ability to parse, so a good request has
    // to be answered after the bad ones.
    EXPECT_EQ((Values{{"return", "0"}, {"sum", "5"}}), Served(Post(add), "AddResponse"));
}

// Refused until SOAP 1.1 stacks' forms were accepted.
TEST_F(ExtensionOverHttp, AnswersAQuotedSoapActionAndAnotherEnvelopePrefix) {
    RequestShape add = Call(kCalculator, kICalculator, "Add", {Value("a", "2"), Value("b", "3")});
    RequestShape soap = add;
    soap.envelopePrefix = "soap";
    const Values sum = {{"return", "0"}, {"sum", "5"}};
    // The quotes belong to the header value itself, and the body stays as it was. The two
    // variations are tried apart, so that a failure names the form that is no longer accepted.
    EXPECT_EQ(sum,
              Served(Post(RequestText(add), ("\"" + Action(add) + "\"").c_str()), "AddResponse"))
        << "quoted SOAPAction";
    EXPECT_EQ(sum, Served(Post(RequestText(soap), Action(add).c_str()), "AddResponse"))
        << "another envelope prefix";
}

TEST_F(ExtensionOverHttp, RequestsRefusedByTheCatalogWriteItsDiagnosticLine) {
    DebugOutputCapture debug(GetProcessId(host_->Process()));
    ASSERT_TRUE(debug.Attached());
    const std::string line = ">>>ERROR>>> Catalog error 0x80070005\n";
    RequestShape served =
        Call(kCalculator, kICalculator, "Add", {Value("a", "2"), Value("b", "3")});
    // `expected` starts empty after this call, so a line written for a served request would make
    // the first comparison below fail.
    EXPECT_EQ((Values{{"return", "0"}, {"sum", "5"}}), Served(Post(served), "AddResponse"));
    struct Case {
        const char* what;
        RequestShape request;
    } cases[] = {
        {"class not catalogued", Call(kGreeter, kIGreeter, "Square", {Value("value", "3")})},
        {"interface catalogued only for remote use",
         Call(kCalculator, kIStatistics, "Maximum", {Value("a", "1"), Value("b", "2")})},
    };
    // Lines() is compared in full after each case, so the expected list grows along with it, by
    // two lines for each refusal.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        ExpectFault(Post(c.request), c.what);
        expected.push_back(line);
        expected.push_back("SOAP request refused: the class and interface are not served here\n");
        // The lines can arrive after the HTTP answer, so the test waits up to 2 seconds (100 times
        // 20 ms) for their number. The comparison after the wait then checks the text and catches
        // lines too many.
        for (int i = 0; i < 100 && debug.Lines().size() < expected.size(); ++i) Sleep(20);
        EXPECT_EQ(expected, debug.Lines()) << c.what;
    }
}

TEST_F(ExtensionOverHttp, RequestsThatAreNoSoapPostGetNoSoapReply) {
    RequestShape add = Call(kCalculator, kICalculator, "Add", {Value("a", "2"), Value("b", "3")});
    struct Case {
        const char* what;
        const char* method;
        // `withAction` false makes Post leave out the header. HTTP method names are compared with
        // case, so "post" is not POST.
        bool withAction;
    } cases[] = {
        {"GET", "GET", true}, {"lower-case post", "post", true}, {"no SOAPAction", "POST", false}};
    for (const Case& c : cases) {
        HttpResponse r =
            Post(RequestText(add), c.withAction ? Action(add).c_str() : nullptr, c.method);
        // The exact status is left open. What counts is that the reply is no success and holds no
        // envelope that a client could take for an answer.
        EXPECT_NE(200, r.status) << c.what;
        EXPECT_EQ(std::string::npos, r.body.find("Envelope")) << c.what << ": " << r.body;
    }
}

TEST_F(ExtensionOverHttp, ReadsABodyInItsDeclaredCharset) {
    // The byte E9 is an e with an acute accent in ISO-8859-1, but followed by "t" it is malformed
    // UTF-8. The answer is in UTF-8, where the letter takes the two bytes C3 A9, so both the
    // reading and the conversion are tested.
    RequestShape echo =
        Call(kCalculator, kICalculator, "Echo", {Ref("text", "\xe9t\xe9", "string")});
    HttpResponse r =
        Post(RequestText(echo), Action(echo).c_str(), "POST", "text/xml; charset=iso-8859-1");
    Values expected = {{"return", "0"}, {"echoed", "\xc3\xa9t\xc3\xa9"}};
    EXPECT_EQ(expected, Served(r, "EchoResponse"));
}

TEST_F(ExtensionOverHttp, MalformedUtf8IsRefusedBeforeAnyObjectIsMade) {
    DebugOutputCapture debug(GetProcessId(host_->Process()));
    ASSERT_TRUE(debug.Attached());
    auto echo = [](const std::string& text) {
        return Call(kCalculator, kICalculator, "Echo", {Ref("text", text, "string")});
    };
    // A well-formed accented letter is served first, to show that the refusals below are due to
    // the bad bytes and not to non-ASCII text as such.
    EXPECT_EQ((Values{{"return", "0"},
                      {"echoed",
                       "a\xc3\xa9"
                       "b"}}),
              Served(Post(echo("a\xc3\xa9"
                               "b")),
                     "EchoResponse"));
    // A lenient decoder would turn C0 AF into 2F, the slash, and ED A0 80 into the surrogate D800.
    // C3 announces a second byte, but the markup that closes the element comes instead.
    const struct {
        const char* what;
        std::string bytes;
    } forms[] = {
        {"a byte that starts no character",
         "a\xff"
         "b"},
        {"an overlong form of '/'", "\xc0\xaf"},
        {"an encoded surrogate", "\xed\xa0\x80"},
        {"a character cut short", "a\xc3"},
    };
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>";
    std::vector<std::string> expected;
    for (const auto& f : forms) {
        // The check has to hold both when the encoding is left to the Content-Type header and when
        // the document declares it itself.
        for (const std::string& start : {std::string(), declaration}) {
            SCOPED_TRACE(std::string(f.what) + (start.empty() ? "" : ", after a declaration"));
            const RequestShape request = echo(f.bytes);
            ExpectFault(Post(start + RequestText(request), Action(request).c_str()), f.what);
            // Refused where the envelope is looked for, before the class is even chosen.
            expected.push_back(
                "SOAP request refused: no envelope whose body starts with the SOAPAction's "
                "method\n");
            for (int i = 0; i < 100 && debug.Lines().size() < expected.size(); ++i) Sleep(20);
            EXPECT_EQ(expected, debug.Lines());
        }
    }
}

TEST_F(ExtensionOverHttp, ReadsALargeBodyInFull) {
    // The server reports the length it received, so a body read only in part could not give 200000
    // even if the request were answered.
    std::string text(200000, 'q');
    RequestShape length = Call(kCalculator, kICalculator, "Length", {Ref("text", text, "string")});
    Values expected = {{"return", "0"}, {"Length", "200000"}};
    EXPECT_EQ(expected, Served(Post(length), "LengthResponse"));
}

TEST_F(ExtensionOverHttp, EightClientsAtOnceWithoutGrowth) {
    // Runs eight clients at once and returns when all have finished. Client `c` adds its index to
    // c * 100000, and the index stays well below 100000, so no two calls in a round share a sum:
    // call 12 of client 3 must give 300012. An answer that reached the wrong client is therefore
    // counted as wrong.
    auto round = [](int callsPerClient, std::atomic<int>& wrong) {
        std::vector<std::thread> clients;
        for (int c = 0; c < 8; ++c)
            clients.emplace_back([c, callsPerClient, &wrong] {
                // The connection is opened once per thread and used for all its calls, so the
                // measurement covers requests and not the making of connections.
                HttpClient client(kPort);
                for (int i = 0; i < callsPerClient; ++i) {
                    RequestShape s = Call(
                        kCalculator, kICalculator, "Add",
                        {Value("a", std::to_string(c * 100000)), Value("b", std::to_string(i))});
                    HttpResponse r =
                        client.Exchange(PorticoPost(RequestText(s), Action(s).c_str()));
                    ResponseShape shape = ReadResponse(r.body);
                    if (r.status != 200 || shape.Value("sum") != std::to_string(c * 100000 + i) ||
                        shape.Value("return") != "0") {
                        // The counter is raised and tested in one atomic step, so just one thread
                        // sees 0 and prints, however many fail together.
                        if (wrong++ == 0)
                            std::printf("first wrong answer after %d: %d %s %s\n", i, r.status,
                                        r.statusLine.c_str(), r.body.c_str());
                    }
                }
            });
        for (auto& t : clients) t.join();
    };
    // The host's own command line: other builds on this machine run hosts of their own.
    const std::string hostCommand =
        WideToAnsi(BinPath(L"ExtensionHost.exe")) + " --port " + std::to_string(kPort);
    // Portico runs in the serving process that the host's supervising process starts.
    const DWORD servingId = ChildProcessId(GetProcessId(host_->Process()), L"ExtensionHost.exe");
    ASSERT_NE(0u, servingId);
    // Counting handles by type needs the right to duplicate them out of the other process, besides
    // the right to query it.
    Handle serving(OpenProcess(PROCESS_DUP_HANDLE | PROCESS_QUERY_INFORMATION, FALSE, servingId));
    ASSERT_TRUE(serving.Valid());
    struct Gauge {
        unsigned long long privateBytes;
        std::map<std::string, unsigned long> handles;
        unsigned long Handles() const {
            unsigned long n = 0;
            for (const auto& t : handles) n += t.second;
            return n;
        }
    };
    auto measure = [&]() {
        // Memory is looked up by command line, with --serving-process to tell the serving process
        // from the one that supervises it, while handles are counted through the handle opened
        // above. A reading of 0 would let the limits below pass unnoticed, hence the two checks
        // that follow.
        Gauge g{PrivateBytes(hostCommand, "--serving-process"), HandlesByType(serving.Get())};
        EXPECT_NE(0u, g.privateBytes);
        EXPECT_NE(0u, g.Handles());
        return g;
    };
    // Lists the handle types whose count changed, as in " Event 40->43", so that a failed limit
    // names the kind that grew. A type met for the first time counts from 0.
    auto growth = [](const Gauge& before, const Gauge& after) {
        std::string text;
        for (const auto& t : after.handles) {
            auto was = before.handles.find(t.first);
            unsigned long n = was == before.handles.end() ? 0 : was->second;
            if (t.second != n)
                text += " " + t.first + " " + std::to_string(n) + "->" + std::to_string(t.second);
        }
        return text;
    };

    std::atomic<int> wrong{0};
    // These 4,000 calls let the host make what it needs once, such as threads and caches, before
    // the first measurement. Without them that start-up cost would be taken for growth.
    round(500, wrong);  // 8 clients, 500 calls each, all at once
    EXPECT_EQ(0, wrong.load());
    ASSERT_TRUE(host_->Running()) << host_->Output();
    Gauge before = measure();
    round(1250, wrong);  // 10,000 more requests
    Gauge after = measure();
    EXPECT_EQ(0, wrong.load());
    ASSERT_TRUE(host_->Running());
    // A leak of one handle in 300 requests exceeds this; the platform makes a few handles on
    // first need (the wait objects of its locks), which is no growth per request.
    EXPECT_LE(after.Handles(), before.Handles() + 32) << growth(before, after);
    // One MiB over 10,000 requests leaves about 104 bytes for each, so even a small block lost per
    // call goes past it. The allowance is added to `before` and not taken from a difference,
    // because the counts are unsigned and a drop would wrap round.
    EXPECT_LE(after.privateBytes, before.privateBytes + 1024 * 1024);
    std::printf("host over 10,000 requests: private bytes %llu -> %llu, handles %lu -> %lu%s\n",
                before.privateBytes, after.privateBytes, before.Handles(), after.Handles(),
                growth(before, after).c_str());
}
