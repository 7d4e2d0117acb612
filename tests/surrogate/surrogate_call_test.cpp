// Calls through interface surrogates against a scripted SOAP server: the request on the
// wire, the results written back, and every way a call can fail.
#include "debug_output.h"
#include "http_request.h"
#include "scripted_server.h"
#include "surrogate_fixture.h"
#include "xml_dom.h"
#include "com_owners.h"
#include "system_owners.h"
#include "text_conversion.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <thread>

using namespace quenby;
using namespace quenby::test;

namespace {

// Calls interface surrogates of COM classes while a scripted server on a local port plays the
// remote side, and checks both what reached the wire and what the caller got. The fixture
// catalogues the interfaces with the server's address, a test starts a server with a handler, and
// the surrogate is then made and called like a local object. The tests share one port, so a server
// has to be gone before the next one starts. They also share the registry settings for the
// time-out and dump files, which the surrogate consults during its calls.
const unsigned short kPort = TestPort(0);
const std::wstring kEndpoint = LocalAddress(kPort) + L"/Calc";

// Both interfaces of the calculator point to one endpoint, so tests can reach either from the same
// surrogate.
class SurrogateCall : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        Catalogue(CLSID_Calculator, IID_ICalculator, kEndpoint);
        Catalogue(CLSID_Calculator, IID_IStatistics, kEndpoint);
    }
    // A failed creation is recorded but does not stop the test, and the pointer returned may then
    // be null.
    ComPtr<ICalculator> Calc() {
        ComPtr<ICalculator> c;
        EXPECT_EQ(S_OK, Delegate(CLSID_Calculator, c));
        return c;
    }
    // The calculator catalogued anew with this namespace string.
    void CatalogueNamespace(const wchar_t* ns) {
        // The assertions here end this function alone, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop with it.
        auto c = Catalog();
        ASSERT_TRUE(c);
        Bstr cl(Text(CLSID_Calculator)), ii(Text(IID_ICalculator)), text(ns);
        Bstr file(BinPath(L"SampleObjects.dll")), url(kEndpoint);
        Variant remote = Variant::FromBool(true);
        // The old entry goes first and the new one is filled in from nothing: file, endpoint, then
        // namespace. Surrogates are made after this call so that they see it.
        ASSERT_EQ(S_OK, c->Remove(cl.Get(), ii.Get(), *remote.Get()));
        ASSERT_EQ(S_OK, c->Add2(cl.Get(), ii.Get(), file.Get(), *remote.Get()));
        ASSERT_EQ(S_OK, c->PutEndpointURL(cl.Get(), ii.Get(), *remote.Get(), url.Get()));
        ASSERT_EQ(S_OK, c->PutNamespace(cl.Get(), ii.Get(), *remote.Get(), text.Get()));
    }
};

ScriptedAnswer Ok(const std::string& xml) { return {LengthResponse(200, xml)}; }

// Polls until the condition holds or the time is up; the final answer.
bool Eventually(const std::function<bool()>& condition, DWORD ms) {
    // The tick difference is unsigned, so it stays right when the counter wraps. After the time is
    // up the condition is asked once more, in case it came true during the last sleep.
    for (DWORD start = GetTickCount(); !condition();) {
        if (GetTickCount() - start > ms) return condition();
        Sleep(20);
    }
    return true;
}

// Follows one call from end to end: request line, headers and body as received, and the sum from
// the answer.
TEST_F(SurrogateCall, SendsTheEnvelopeWithItsHeadersAndReadsTheResult) {
    ScriptedServer server(kPort, [](const ReceivedRequest&) {
        return Ok(SoapResponse("Add", "<return>0</return><sum>5</sum>"));
    });
    auto calc = Calc();
    ASSERT_TRUE(calc);
    LONG sum = 0;
    EXPECT_EQ(S_OK, calc->Add(2, 3, &sum));
    EXPECT_EQ(5, sum);
    auto got = server.Requests();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(0u, got[0].head.find("POST /Calc HTTP/1.1\r\n")) << got[0].head;
    auto lines = HeaderLines(got[0].head);
    const std::string iid = WideToAnsi(Text(IID_ICalculator));
    EXPECT_NE(lines.end(),
              std::find(lines.begin(), lines.end(), "Host: " + WideToAnsi(LocalAddress(kPort))));
    EXPECT_NE(lines.end(),
              std::find(lines.begin(), lines.end(), "Content-Type: text/xml; charset=utf-8"));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "SOAPAction: " + iid + "#Add"));
    // The request line must not turn up among the headers, and the host header must not be sent a
    // second time in capitals.
    for (const auto& l : lines) {
        EXPECT_NE(0u, l.find("POST")) << l;
        EXPECT_NE(0u, l.find("HOST")) << l;
    }
    EXPECT_NE(std::string::npos, got[0].body.find("<a>2</a>")) << got[0].body;
}

// The value element's text that the request's body carries for a parameter.
std::wstring ValueOf(const std::string& body, const std::wstring& name) {
    // The server's handler calls this, so it sets COM up for itself and does not count on the
    // thread having done so.
    ComInit com;
    auto doc = xml::NewDocument();
    EXPECT_TRUE(xml::LoadText(doc.Get(), AnsiToWide(body, CP_UTF8))) << body;
    return xml::SelectText(doc.Get(), L"SOAP-ENV:Envelope/SOAP-ENV:Body/m:" + name)
        .value_or(L"<none>");
}

TEST_F(SurrogateCall, SuccessiveCallsShareOneConnection) {
    ScriptedServer server(kPort, [](const ReceivedRequest&) {
        return Ok(SoapResponse("Add", "<return>0</return><sum>5</sum>"));
    });
    auto calc = Calc();
    LONG sum = 0;
    // The loop stops at the first failure, because a broken call could account for a second
    // connection by itself.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(S_OK, calc->Add(2, 3, &sum));
    EXPECT_EQ(1, server.Connections());
}

TEST_F(SurrogateCall, EachMethodOfOneSurrogateIsSentAsItselfCallAfterCall) {
    // The SOAP action picks the answer, so a request sent under another method's name would get
    // elements its caller does not look for.
    ScriptedServer server(kPort, [](const ReceivedRequest& r) {
        if (r.head.find("#Negate") != std::string::npos)
            return Ok(SoapResponse("Negate", "<return>0</return><negated>-7</negated>"));
        if (r.head.find("#Increment") != std::string::npos)
            return Ok(SoapResponse("Increment", "<return>0</return><value>8</value>"));
        return Ok(SoapResponse("Add", "<return>0</return><sum>5</sum>"));
    });
    auto calc = Calc();
    // The second round would show anything a method's first call left behind for the next one.
    for (int round = 0; round < 2; ++round) {
        LONG sum = 0, value = 7, negated = 0;
        EXPECT_EQ(S_OK, calc->Add(2, 3, &sum));
        EXPECT_EQ(5, sum);
        // Negate takes value by pointer but for reading, so it is still 7 when Increment sends it.
        EXPECT_EQ(S_OK, calc->Negate(&value, &negated));
        EXPECT_EQ(-7, negated);
        EXPECT_EQ(S_OK, calc->Increment(&value));
        EXPECT_EQ(8, value);
    }
    const char* methods[] = {"Add", "Negate", "Increment"};
    auto got = server.Requests();
    ASSERT_EQ(6u, got.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string method = methods[i % 3];
        // The line end after the name makes the match exact, and the order of the six requests
        // repeats every three.
        EXPECT_NE(std::string::npos, got[i].head.find("#" + method + "\r\n")) << i;
        EXPECT_NE(std::string::npos, got[i].body.find(":" + method + ">")) << i;
    }
}

TEST_F(SurrogateCall, RequestTextTheDomRefusesFailsBeforeAnythingIsSent) {
    // One server stays up for the three prefixes, so the count at the end covers them together.
    ScriptedServer server(kPort, [](const ReceivedRequest&) {
        return Ok(SoapResponse("Add", "<return>0</return><sum>3</sum>"));
    });
    // A prefix no XML name can be: the method's namespace declaration does not parse.
    for (const wchar_t* ns : {L"m<x::Calc", L"a&b::Calc", L"p q::Calc"}) {
        ASSERT_NO_FATAL_FAILURE(CatalogueNamespace(ns));
        auto calc = Calc();
        LONG sum = 0;
        // The failure comes from checking the finished text, not from the server, which has an
        // answer ready.
        EXPECT_EQ(E_UNEXPECTED, calc->Add(1, 2, &sum)) << WideToAnsi(ns);
        EXPECT_EQ(0, sum);
    }
    EXPECT_EQ(0u, server.Requests().size());
}

// Prefixes no writer vouches for but the DOM takes: the DOM's check lets the request go.
TEST_F(SurrogateCall, RequestTextOfNamesLeftToTheDomIsSentWhenItTakesIt) {
    struct Case {
        const wchar_t* ns;
        std::string prefix;  // as sent, UTF-8
    };
    // The second prefix is written as two literals because a b directly after \xb7 would be read
    // as another hex digit.
    const Case cases[] = {{L"\u00e9t\u00e9::Calc", "\xc3\xa9t\xc3\xa9"},
                          {L"a\u00b7b::Calc",
                           "a\xc2\xb7"
                           "b"}};
    for (const Case& c : cases) {
        ScriptedServer server(kPort, [&](const ReceivedRequest&) {
            // The answer has to use the request's prefix; a surrogate does not accept a method
            // element under another one.
            return Ok(SoapResponse("Add", "<return>0</return><sum>3</sum>", c.prefix));
        });
        ASSERT_NO_FATAL_FAILURE(CatalogueNamespace(c.ns));
        auto calc = Calc();
        LONG sum = 0;
        EXPECT_EQ(S_OK, calc->Add(1, 2, &sum)) << c.prefix;
        EXPECT_EQ(3, sum) << c.prefix;
        auto got = server.Requests();
        ASSERT_EQ(1u, got.size()) << c.prefix;
        EXPECT_NE(std::string::npos, got[0].body.find("<" + c.prefix + ":Add>")) << got[0].body;
    }
}

TEST_F(SurrogateCall, DumpFilesHoldExactlyTheEnvelopeAndTheResponse) {
    // The note holds a character no ANSI code page has: the dump keeps the reply's UTF-8.
    const std::string response = SoapResponse(
        "Add", "<return>0</return><sum>-7</sum><note>\xe4\xb8\xad \xf0\x9f\x98\x80</note>");
    // The bytes sent are kept in one string, so the dump can be compared with exactly what went
    // out.
    ScriptedServer server(kPort, [&](const ReceivedRequest&) { return Ok(response); });
    SetDumpFiles(dir_.File(L"request.xml"), dir_.File(L"response.xml"));
    auto calc = Calc();
    LONG sum = 0;
    ASSERT_EQ(S_OK, calc->Add(-3, -4, &sum));
    EXPECT_EQ(-7, sum);
    const std::string iid = WideToAnsi(Text(IID_ICalculator));
    const std::string clsid = WideToAnsi(Text(CLSID_Calculator));
    // Written out in full, so a change in the order of attributes, in blanks or in a namespace
    // shows up here. The method's namespace is the interface id, a colon and the method name.
    const std::string expected =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/1999/XMLSchema/instance\" "
        "xmlns:COM=\"urn:schemas-quenby-com:COM\" xmlns:m=\"" +
        iid +
        ":Add\" SOAP-ENV:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\">"
        "<SOAP-ENV:Header><COM:CLSID SOAP-ENV:mustUnderstand=\"1\" SOAP-ENV:root=\"1\">" +
        clsid +
        "</COM:CLSID></SOAP-ENV:Header><SOAP-ENV:Body><m:Add><a>-3</a><b>-4</b></m:Add>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    EXPECT_EQ(expected, ReadFileBytes(dir_.File(L"request.xml")));
    // A dump that went through an ANSI code page would lose the two characters of the note.
    EXPECT_EQ(response, ReadFileBytes(dir_.File(L"response.xml")));
}

TEST_F(SurrogateCall, CarriesEveryKindOfArgumentAndResult) {
    // One row is one call: the lambda makes it and turns what came back into text, which is
    // compared with the expected text.
    struct Case {
        const char* method;
        std::function<HRESULT(ICalculator*, std::string&)> call;  // writes what came back
        std::string responseChildren;
        std::vector<std::string> requestHas;  // fragments of the request body
        std::string expected;
    };
    // The answers are scripted and need not be right: AddShort(-1, 2) is answered with -25536,
    // which can have come from the response alone.
    const Case cases[] = {
        {"AddShort",
         [](ICalculator* c, std::string& r) {
             SHORT s = 0;
             HRESULT hr = c->AddShort(-1, 2, &s);
             r = std::to_string(s);
             return hr;
         },
         "<return>0</return><sum>-25536</sum>",
         {"<a>-1</a><b>2</b>"},
         "-25536"},
        {"Multiply",
         [](ICalculator* c, std::string& r) {
             FLOAT f = 0;
             HRESULT hr = c->Multiply(2.5f, 0.1f, &f);
             r = std::to_string(f);
             return hr;
         },
         "<return>0</return><product>0.25</product>",
         {"<a>2.5</a><b>0.1</b>"},
         std::to_string(0.25f)},
        {"Divide",
         [](ICalculator* c, std::string& r) {
             // The answer lists the remainder first and the return value between the two results,
             // so they must be found by name and not by position.
             LONG q = 0, m = 0;
             HRESULT hr = c->Divide(17, 5, &q, &m);
             r = std::to_string(q) + " r " + std::to_string(m);
             return hr;
         },
         "<remainder>2</remainder><return>0</return><quotient>3</quotient>",
         {"<m:Divide><dividend>17</dividend><divisor>5</divisor></m:Divide>"},
         "3 r 2"},
        {"Increment",
         [](ICalculator* c, std::string& r) {
             // An in-out value travels as a separate value element in the request and is
             // overwritten from the answer.
             LONG v = 41;
             HRESULT hr = c->Increment(&v);
             r = std::to_string(v);
             return hr;
         },
         "<return>0</return><value>42</value>",
         {"xsi:type=\"int\">41</m:value>"},
         "42"},
        {"Swap",
         [](ICalculator* c, std::string& r) {
             // Two in-out values of one type show that each answer element goes back through its
             // own pointer.
             SHORT a = 1, b = -2;
             HRESULT hr = c->Swap(&a, &b);
             r = std::to_string(a) + "," + std::to_string(b);
             return hr;
         },
         "<return>0</return><a>-2</a><b>1</b>",
         {">1</m:a>", ">-2</m:b>"},
         "-2,1"},
        {"Scale",
         [](ICalculator* c, std::string& r) {
             // The factor is passed by value and stands inside the method element, while the value
             // behind the pointer gets an element of its own with a type.
             FLOAT v = 1.5f;
             HRESULT hr = c->Scale(&v, 3.0f);
             r = std::to_string(v);
             return hr;
         },
         "<return>0</return><value>4.5</value>",
         {"<factor>3</factor>", "xsi:type=\"number\">1.5</m:value>"},
         std::to_string(4.5f)},
        {"Split",
         [](ICalculator* c, std::string& r) {
             // An out parameter comes before the in parameter here, and the request must carry the
             // in parameter alone. 0x12345678 is 305419896; its halves 0x1234 and 0x5678 are 4660
             // and 22136.
             LONG h = 9, l = 9;
             HRESULT hr = c->Split(&h, 0x12345678, &l);
             r = std::to_string(h) + "," + std::to_string(l);
             return hr;
         },
         "<return>0</return><high>4660</high><low>22136</low>",
         {"<m:Split><value>305419896</value></m:Split>"},
         "4660,22136"},
        {"Negate",
         [](ICalculator* c, std::string& r) {
             // The value goes in through a pointer but is not an out parameter, so it must still
             // be 8 after the call.
             LONG v = 8, n = 0;
             HRESULT hr = c->Negate(&v, &n);
             r = std::to_string(n) + " " + std::to_string(v);
             return hr;
         },
         "<return>0</return><negated>-8</negated>",
         {"xsi:type=\"int\">8</m:value>"},
         "-8 8"},
        {"Echo",
         [](ICalculator* c, std::string& r) {
             // The text has ]] without a following >, which a CDATA section may hold, so it must
             // not be split.
             Bstr in(L"a[bcd]] <b>&amp;</b>"), out;
             HRESULT hr = c->Echo(in.Get(), out.Put());
             r = out.Ansi();
             return hr;
         },
         "<return>0</return><echoed><![CDATA[a[bcd]] <b>&amp;</b>]]></echoed>",
         {"<![CDATA[a[bcd]] <b>&amp;</b>]]>"},
         "a[bcd]] <b>&amp;</b>"},
        {"Append",
         [](ICalculator* c, std::string& r) {
             // A raw BSTR, because an in-out string may be freed and replaced during the call;
             // whatever the variable holds afterwards is owned and freed once.
             BSTR text = SysAllocString(L"left");
             Bstr suffix(L"right");
             HRESULT hr = c->Append(&text, suffix.Get());
             r = Bstr::Own(text).Ansi();
             return hr;
         },
         "<return>0</return><text>leftright</text>",
         {"<![CDATA[left]]>", "<![CDATA[right]]>"},
         "leftright"},
    };
    for (const auto& c : cases) {
        // The request is read back from the dump file, set again for each row.
        SetDumpFiles(dir_.File(L"request.xml"), dir_.File(L"response.xml"));
        ScriptedServer server(kPort, [&](const ReceivedRequest&) {
            return Ok(SoapResponse(c.method, c.responseChildren));
        });
        auto calc = Calc();
        std::string result;
        EXPECT_EQ(S_OK, c.call(calc.Get(), result)) << c.method;
        EXPECT_EQ(c.expected, result) << c.method;
        // A dump that was not written reads as empty, so the fragments are reported missing
        // instead of the test breaking off.
        const std::string body = ReadFileBytes(dir_.File(L"request.xml")).value_or("");
        for (const auto& f : c.requestHas)
            EXPECT_NE(std::string::npos, body.find(f)) << c.method << ": " << f << " in " << body;
    }
}

TEST_F(SurrogateCall, StringsReachTheServerAsTheyWere) {
    // The texts cover what CDATA can get wrong: markup, ]]> at different places and in a row, no
    // text, and characters beyond ASCII.
    const std::wstring texts[] = {
        L"plain",
        L"",
        L"<tag attr=\"1\">&amp; ' \"</tag>",
        L"ends]]>in the middle]]>and]]]]>twice",
        L"]]>",
        L"caf\u00e9 \u00fcber \u00c5 \u00df",
    };
    for (const auto& t : texts) {
        // Written by the handler before it answers, so it is complete once Echo has returned.
        std::wstring seen;
        ScriptedServer server(kPort, [&](const ReceivedRequest& r) {
            seen = ValueOf(r.body, L"text");
            return Ok(SoapResponse("Echo", "<return>0</return><echoed>x</echoed>"));
        });
        auto calc = Calc();
        Bstr in(t), out;
        EXPECT_EQ(S_OK, calc->Echo(in.Get(), out.Put()));
        EXPECT_EQ(t, seen);
    }
}

TEST_F(SurrogateCall, FaultsBecomeTheirHresultsAndLeaveOutParametersAlone) {
    struct Case {
        std::string code;
        std::string detail;
        HRESULT hr;
    };
    // An error code in the detail decides the result: -2147024891 is 0x80070005. Without one the
    // fault code does, whatever its case and with or without a prefix.
    const Case cases[] = {
        {"SOAP-ENV:Client.Something", "<detail><errorcode>-2147467259</errorcode></detail>",
         static_cast<HRESULT>(0x80004005)},
        {"SOAP-ENV:Server", "<detail><errorcode>-2147024891</errorcode></detail>",
         static_cast<HRESULT>(0x80070005)},
        {"SOAP-ENV:Server", "", E_FAIL},
        {"Client", "", static_cast<HRESULT>(0x80048000)},
        {"soap-env:versionmismatch", "", static_cast<HRESULT>(0x80040001)},
        {"SOAP-ENV:MustUnderstand", "", static_cast<HRESULT>(0x80040002)},
        // an indented fault: the blanks around the code are layout
        {"\r\n\t\tSOAP-ENV:Server\r\n\t", "<detail><errorcode>-2147024891</errorcode></detail>",
         static_cast<HRESULT>(0x80070005)},
    };
    for (const auto& c : cases) {
        ScriptedServer server(
            kPort, [&](const ReceivedRequest&) { return Ok(SoapFault(c.code, c.detail)); });
        auto calc = Calc();
        // Values no answer contains, so a write to either out parameter would be noticed.
        LONG q = 11, r = 12;
        DebugOutputCapture capture;
        EXPECT_EQ(c.hr, calc->Divide(1, 2, &q, &r)) << c.code;
        EXPECT_EQ(11, q);
        EXPECT_EQ(12, r);
        EXPECT_TRUE(capture.Contains(
            "COM error in serialization object while decoding SOAP packet 00000000\n"));
    }
}

TEST_F(SurrogateCall, RemoteResultIsReturnedAsIs) {
    struct Case {
        std::string text;
        HRESULT hr;
        bool line;
    };
    // A result is passed on whether it means success or failure, and the debug line is expected
    // for the failure alone; 1 is S_FALSE, a success.
    const Case cases[] = {
        {"-2147024891", static_cast<HRESULT>(0x80070005), true},
        {"1", S_FALSE, false},
        {"0", S_OK, false},
    };
    for (const auto& c : cases) {
        ScriptedServer server(kPort, [&](const ReceivedRequest&) {
            return Ok(SoapResponse("Fail", "<return>" + c.text + "</return>"));
        });
        auto calc = Calc();
        DebugOutputCapture capture;
        // The argument has no influence on the outcome, as the scripted answer supplies the
        // result.
        EXPECT_EQ(c.hr, calc->Fail(c.hr));
        EXPECT_EQ(c.line, capture.Contains("Unexpected application error in serialization object "
                                           "while serializing\n"))
            << c.text;
    }
}

TEST_F(SurrogateCall, ResponsesItCannotUseFailWithOutParametersKept) {
    struct Case {
        const char* name;
        ScriptedAnswer answer;
        HRESULT hr;
    };
    // An HTTP status other than success is added to 0x80040000: 500 is 0x1F4 and gives 0x800401F4,
    // 404 is 0x194 and gives 0x80040194.
    const Case cases[] = {
        {"status 500",
         {LengthResponse(500, SoapFault("SOAP-ENV:Server", ""))},
         static_cast<HRESULT>(0x800401F4)},
        {"status 404", {LengthResponse(404, "")}, static_cast<HRESULT>(0x80040194)},
        {"not xml", Ok("this is no envelope"), E_FAIL},
        {"other prefix", Ok(SoapResponse("Divide", "<return>0</return>", "n")), E_FAIL},
        {"missing out element",
         Ok(SoapResponse("Divide", "<return>0</return><quotient>1</quotient>")), E_FAIL},
    };
    for (const auto& c : cases) {
        ScriptedServer server(kPort, [&](const ReceivedRequest&) { return c.answer; });
        auto calc = Calc();
        LONG q = 11, r = 12;
        EXPECT_EQ(c.hr, calc->Divide(7, 2, &q, &r)) << c.name;
        // The last answer carries a quotient but no remainder, so r is the value that must be kept
        // in all the cases.
        EXPECT_EQ(12, r) << c.name;
    }
}

TEST_F(SurrogateCall, EmptyStringElementGivesTheEmptyString) {
    ScriptedServer server(kPort, [&](const ReceivedRequest&) {
        return Ok(SoapResponse("Echo", "<return>0</return><echoed/>"));
    });
    auto calc = Calc();
    Bstr in(L"");
    BSTR out = nullptr;
    EXPECT_EQ(S_OK, calc->Echo(in.Get(), &out));
    // A null BSTR also has length 0, so the pointer is checked before the length to tell the two
    // apart.
    ASSERT_NE(nullptr, out);
    EXPECT_EQ(0u, SysStringLen(out));
    SysFreeString(out);
}

// No server is started, so the port refuses the connection. The socket's error must come through
// as an HRESULT, without waiting for any time-out.
TEST_F(SurrogateCall, ServerThatIsNotRunningFailsAtOnce) {
    auto calc = Calc();
    LONG sum = 0;
    DWORD start = GetTickCount();
    HRESULT hr = calc->Add(1, 2, &sum);
    DWORD took = GetTickCount() - start;
    EXPECT_EQ(HRESULT_FROM_WIN32(WSAECONNREFUSED), hr);
    EXPECT_LT(took, 1000u);
}

TEST_F(SurrogateCall, TimeOutEndsTheCallAndTheLateAnswerReachesNothing) {
    ScriptedServer server(kPort, [](const ReceivedRequest& r) {
        ScriptedAnswer a = Ok(SoapResponse("Increment", "<return>0</return><value>99</value>"));
        // The first call sends 41 and is answered late; the later one sends 1 and is answered at
        // once.
        if (r.body.find("41") != std::string::npos) a.delayMs = 1000;
        return a;
    });
    // One millisecond against an answer that takes a second, so the first call is sure to run out
    // of time.
    SetTimeout(1);
    auto calc = Calc();
    LONG v = 41;
    DebugOutputCapture capture;
    EXPECT_EQ(CO_E_REMOTE_COMMUNICATION_FAILURE, calc->Increment(&v));
    EXPECT_EQ(41, v);
    EXPECT_TRUE(capture.Contains("COM error while streaming HTTP packet, 0x8000401d.\n"));
    // Sleeps past the server's 1000 ms delay. An answer still tied to the ended call would now
    // write 99 through the caller's pointer.
    Sleep(1300);  // the late answer arrives while nothing waits for it
    EXPECT_EQ(41, v);
    SetTimeout(5000);
    v = 1;
    // The same surrogate must work again, and the old answer must not be taken for the new call's.
    EXPECT_EQ(S_OK, calc->Increment(&v));
    EXPECT_EQ(99, v);
}

// No time-out is set in this test, so the call waits out the 300 ms delay, and the note must
// appear exactly once.
TEST_F(SurrogateCall, NoTimeOutValueMeansWaitingWithANote) {
    ScriptedServer server(kPort, [](const ReceivedRequest&) {
        ScriptedAnswer a = Ok(SoapResponse("Add", "<return>0</return><sum>3</sum>"));
        a.delayMs = 300;
        return a;
    });
    auto calc = Calc();
    LONG sum = 0;
    DebugOutputCapture capture;
    EXPECT_EQ(S_OK, calc->Add(1, 2, &sum));
    EXPECT_EQ(3, sum);
    auto lines = capture.Lines();
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(),
                            "NOTE: SOAP response timeout period not specified in Registry (using "
                            "INFINITE).\n"));
}

TEST_F(SurrogateCall, MissingResponseFileKeyFailsAfterTheExchange) {
    ScriptedServer server(kPort, [](const ReceivedRequest&) {
        return Ok(SoapResponse("Add", "<return>0</return><sum>3</sum>"));
    });
    // The response key is needed after the answer has arrived, so the server has seen the request
    // although the call fails and the sum stays 0.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::wstring(kSoapKey) + L"\\HttpResponseFile");
    auto calc = Calc();
    LONG sum = 0;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), calc->Add(1, 2, &sum));
    EXPECT_EQ(0, sum);
    EXPECT_EQ(1u, server.Requests().size());
    // The request key is needed before sending, so the count of requests stays at 1.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, std::wstring(kSoapKey) + L"\\HttpRequestFile");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), calc->Add(1, 2, &sum));
    EXPECT_EQ(1u, server.Requests().size());
}

// Values to be read through a pointer are needed for the request, so null fails the call while the
// request is still being made. The numbers and the string pointer are treated alike.
TEST_F(SurrogateCall, NullPointerForAnInParameterFailsBeforeSending) {
    ScriptedServer server(kPort, [](const ReceivedRequest&) {
        return Ok(SoapResponse("Negate", "<return>0</return><negated>1</negated>"));
    });
    auto calc = Calc();
    LONG n = 5;
    EXPECT_EQ(E_POINTER, calc->Negate(nullptr, &n));
    EXPECT_EQ(E_POINTER, calc->Increment(nullptr));
    EXPECT_EQ(E_POINTER, calc->Length(nullptr, &n));
    EXPECT_EQ(5, n);
    EXPECT_TRUE(server.Requests().empty());
    LONG v = 3;
    EXPECT_EQ(S_OK, calc->Negate(&v, nullptr));  // a null out-pointer is only not written
}

TEST_F(SurrogateCall, OneInterfaceTakesTurnsTwoInterfacesRunAtOnce) {
    // The server holds each answer until a second request arrives or 700 ms pass, and notes
    // whether one did.
    std::atomic<int> inside{0}, overlapped{0};
    // The handler has to serve two connections at the same time for this to show anything; the
    // counters are atomic for that reason.
    ScriptedServer server(kPort, [&](const ReceivedRequest& r) {
        // The second to arrive does the counting, so one overlap of two requests gives 1, not 2.
        if (++inside > 1) ++overlapped;
        // At most 35 rounds of 20 ms, the 700 ms from above; the wait ends early as soon as both
        // requests are inside.
        for (int i = 0; i < 35 && inside < 2; ++i) Sleep(20);
        // Longer than one 20 ms round, so the request that was waiting sees the other before that
        // one leaves.
        Sleep(30);
        --inside;
        if (r.head.find("#Average") != std::string::npos)
            return Ok(SoapResponse("Average", "<return>0</return><mean>1.5</mean>"));
        return Ok(SoapResponse("Add", "<return>0</return><sum>3</sum>"));
    });
    auto calc = Calc();
    ComPtr<IStatistics> stats;
    ComPtr<IUnknown> identity;
    // Asking the calculator's identity for the second interface makes both belong to one
    // surrogate, not to two that would be independent anyway.
    ASSERT_EQ(S_OK, calc->QueryInterface(IID_IUnknown, identity.PutVoid()));
    ASSERT_EQ(S_OK, identity->QueryInterface(IID_IStatistics, stats.PutVoid()));
    {
        HRESULT a = E_FAIL, b = E_FAIL;
        std::thread t1([&] {
            ComInit com;
            LONG s;
            a = calc->Add(1, 2, &s);
        });
        std::thread t2([&] {
            ComInit com;
            LONG s;
            b = calc->Add(1, 2, &s);
        });
        t1.join();
        t2.join();
        EXPECT_EQ(S_OK, a);
        EXPECT_EQ(S_OK, b);
        // Calls through one interface are sent one after the other, so the server waited in vain
        // for a second request both times.
        EXPECT_EQ(0, overlapped.load());
    }
    {
        HRESULT a = E_FAIL, b = E_FAIL;
        std::thread t1([&] {
            ComInit com;
            LONG s;
            a = calc->Add(1, 2, &s);
        });
        std::thread t2([&] {
            ComInit com;
            FLOAT m;
            b = stats->Average(1, 2, &m);
        });
        t1.join();
        t2.join();
        EXPECT_EQ(S_OK, a);
        EXPECT_EQ(S_OK, b);
        // Two interfaces of the same surrogate do not hold each other up, so their requests met at
        // the server.
        EXPECT_EQ(1, overlapped.load());
    }
}

}  // namespace

namespace {

TEST_F(SurrogateCall, ACallWhoseRequestTheServerDroppedRanOnceAndFails) {
    // The server counts each execution of the method and drops requests 2 and 3 unanswered:
    // the second on a kept connection, the third on a new one.
    std::atomic<int> executions{0};
    ScriptedServer server(kPort, [&](const ReceivedRequest&) {
        const int n = ++executions;
        // An empty answer with the drop flag set: the method has run, but its caller cannot learn
        // that.
        if (n == 2 || n == 3) return ScriptedAnswer{"", true};
        return Ok(SoapResponse("Add", "<return>0</return><sum>3</sum>"));
    });
    auto calc = Calc();
    const HRESULT expected[] = {S_OK, quenby::xml::kBadResponse, quenby::xml::kBadResponse, S_OK};
    for (int i = 0; i < 4; ++i) {
        LONG sum = 0;
        EXPECT_EQ(expected[i], calc->Add(1, 2, &sum)) << "call " << i + 1;
        // One execution per call shows that a dropped request is not sent again, which could run a
        // method twice.
        EXPECT_EQ(i + 1, executions.load()) << "call " << i + 1;
    }
    // Calls 1 and 2 share the first connection. Its loss gives call 3 a second one, and the loss
    // of that gives call 4 a third.
    EXPECT_EQ(3, server.Connections());
}

TEST_F(SurrogateCall, QueryInterfaceAndAccessorsDoNotWaitForACallInFlight) {
    // Both events are manual-reset, so a wait that starts after the event was set still passes.
    Handle arrived(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    Handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    ScriptedServer server(kPort, [&](const ReceivedRequest&) {
        SetEvent(arrived.Get());
        // Holds the answer until the test lets go. The 20 s limit is longer than the 10 s the test
        // waits for the other thread, so a blocked query fails the test before the call is
        // released.
        WaitForSingleObject(release.Get(), 20000);
        return Ok(SoapResponse("Add", "<return>0</return><sum>3</sum>"));
    });
    auto calc = Calc();
    ComPtr<IUnknown> identity;
    ASSERT_EQ(S_OK, calc->QueryInterface(IID_IUnknown, identity.PutVoid()));
    HRESULT call = E_FAIL;
    std::thread caller([&] {
        ComInit com;
        LONG sum = 0;
        call = calc->Add(1, 2, &sum);
    });
    // From here on the call is known to be at the server and not still on its way.
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(arrived.Get(), 10000));
    Handle answered(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    HRESULT same = E_FAIL, other = E_FAIL, url = E_FAIL, ns = E_FAIL;
    std::wstring urlText;
    std::thread asker([&] {
        ComInit com;
        ComPtr<ICalculator> again;
        ComPtr<IStatistics> stats;
        // Asks for the interface that is busy, then for one not used yet, then for the control
        // interface, as each could wait on a lock of its own.
        same = identity->QueryInterface(IID_ICalculator, again.PutVoid());
        other = identity->QueryInterface(IID_IStatistics, stats.PutVoid());
        ComPtr<ISoapControl> control;
        if (SUCCEEDED(identity->QueryInterface(IID_ISoapControl, control.PutVoid()))) {
            Bstr u, n;
            url = control->GetEndpointURL(u.Put());
            ns = control->GetNamespace(n.Put());
            urlText = u.Str();
        }
        SetEvent(answered.Get());
    });
    // The call is still held by the server while the other thread gets its answers.
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(answered.Get(), 10000));
    SetEvent(release.Get());
    // The results are plain variables written by the two threads, so they are read after both
    // joins.
    asker.join();
    caller.join();
    EXPECT_EQ(S_OK, same);
    EXPECT_EQ(S_OK, other);
    EXPECT_EQ(S_OK, url);
    EXPECT_EQ(S_OK, ns);
    EXPECT_EQ(kEndpoint, urlText);
    EXPECT_EQ(S_OK, call);
}

TEST_F(SurrogateCall, AServerThatNeverAnswersKeepsNoThreadOrSocketAfterTheTimeOut) {
    auto calc = Calc();
    {
        // A first call makes the threads that stay for later calls, so they are in the count taken
        // before the test. This server ends with the block and frees the port for the listener.
        ScriptedServer warm(kPort, [](const ReceivedRequest&) {
            return Ok(SoapResponse("Add", "<return>0</return><sum>3</sum>"));
        });
        LONG sum = 0;
        ASSERT_EQ(S_OK, calc->Add(1, 2, &sum));
    }
    // A listener that never accepts: the connection completes in its backlog and nothing
    // is ever read or answered.
    SOCKET listener = ListenOnLoopback(kPort, 4);
    SetTimeout(500);
    // Counted after the listener is made and before the call, so the difference belongs to the
    // call.
    const int threadsBefore = ThreadCount();
    const DWORD start = GetTickCount();
    LONG sum = 0;
    EXPECT_EQ(CO_E_REMOTE_COMMUNICATION_FAILURE, calc->Add(1, 2, &sum));
    const DWORD took = GetTickCount() - start;
    // A little below the 500 ms asked for, because the tick count moves in steps of several
    // milliseconds.
    EXPECT_GE(took, 450u);
    EXPECT_LT(took, 5000u);
    // Threads may need a moment to end after the call has returned, so the count is polled.
    EXPECT_TRUE(Eventually([&] { return ThreadCount() <= threadsBefore; }, 3000))
        << ThreadCount() << " threads, " << threadsBefore << " before the call";
    // The client's end is closed: past the request bytes the server reads the end.
    SOCKET s = accept(listener, nullptr, nullptr);
    ASSERT_NE(INVALID_SOCKET, s);
    std::string got;
    bool ended = false;
    for (DWORD t0 = GetTickCount(); !ended && GetTickCount() - t0 < 5000;) {
        // select changes the set it is given, so the set is filled again for each round.
        fd_set rd;
        FD_ZERO(&rd);
        FD_SET(s, &rd);
        timeval slice{0, 100000};
        // Waits in slices of 100 ms, so the loop can see its 5 s limit when the client keeps the
        // connection open.
        if (select(0, &rd, nullptr, nullptr, &slice) <= 0) continue;
        char buf[4096];
        int n = recv(s, buf, sizeof(buf), 0);
        // 0 is an orderly close and a negative number a reset; either way the client has let go.
        if (n <= 0)
            ended = true;
        else
            got.append(buf, static_cast<size_t>(n));
    }
    EXPECT_TRUE(ended) << "the client still holds the connection";
    // The request had been sent in good order, so the time-out fell while waiting for the answer
    // and not before.
    EXPECT_EQ(0u, got.find("POST /Calc HTTP/1.1\r\n"));
    closesocket(s);
    closesocket(listener);
}

TEST_F(SurrogateCall, KeptConnectionsCloseWhenTheModuleMayUnload) {
    ScriptedServer server(kPort, [](const ReceivedRequest&) {
        return Ok(SoapResponse("Add", "<return>0</return><sum>3</sum>"));
    });
    {
        auto calc = Calc();
        LONG sum = 0;
        ASSERT_EQ(S_OK, calc->Add(1, 2, &sum));
    }
    // The surrogate is released by now, yet its connection is still open: it is kept by the
    // module, not by the object.
    EXPECT_EQ(0, server.ClosedByClient());
    CoFreeUnusedLibraries();  // asks the module whether it can go
    // The server notices the close on its own time, so this is polled.
    EXPECT_TRUE(Eventually([&] { return server.ClosedByClient() == 1; }, 5000));
}

// Settings changed between two calls, by this process or another, rule the second call.
TEST_F(SurrogateCall, ATimeOutChangedBetweenCallsRulesTheNextCall) {
    ScriptedServer server(kPort, [](const ReceivedRequest&) {
        ScriptedAnswer a = Ok(SoapResponse("Add", "<return>0</return><sum>3</sum>"));
        // Between the two time-outs used below, 100 and 10000 ms, so the setting in force decides
        // whether the call succeeds.
        a.delayMs = 700;
        return a;
    });
    const std::wstring settings = std::wstring(kSoapKey) + L"\\Settings";
    const std::wstring byReg =
        L"reg.exe add HKLM\\" + settings + L" /v ResponseTimeout /t REG_DWORD /d ";
    struct Step {
        const char* what;
        std::function<void()> change;
        HRESULT hr;
        bool note;
    };
    // The steps build on one another and run on one surrogate, so each call has to notice what
    // changed since the call before.
    const Step steps[] = {
        {"10 s", [&] { SetTimeout(10000); }, S_OK, false},
        {"100 ms", [&] { SetTimeout(100); }, CO_E_REMOTE_COMMUNICATION_FAILURE, false},
        {"10 s again", [&] { SetTimeout(10000); }, S_OK, false},
        {"100 ms by another process", [&] { ASSERT_EQ(0u, RunProgram(byReg + L"100 /f")); },
         CO_E_REMOTE_COMMUNICATION_FAILURE, false},
        {"no value",
         [&] {
             // Removes the value and leaves its key, which brings back the endless wait and its
             // note.
             RegKey k;
             ASSERT_EQ(ERROR_SUCCESS, k.Open(HKEY_LOCAL_MACHINE, settings.c_str(), KEY_SET_VALUE));
             ASSERT_EQ(ERROR_SUCCESS, RegDeleteValueW(k.Get(), L"ResponseTimeout"));
         },
         S_OK, true},
        {"100 ms in a new key",
         [&] {
             // The key itself is replaced, so a handle still open on the old one would not show
             // the new value.
             DeleteRegistryTree(HKEY_LOCAL_MACHINE, settings);
             SetTimeout(100);
         },
         CO_E_REMOTE_COMMUNICATION_FAILURE, false},
    };
    auto calc = Calc();
    for (const auto& step : steps) {
        step.change();
        // A new capture for each step, so a note from an earlier one is not counted again.
        DebugOutputCapture capture;
        LONG sum = 0;
        EXPECT_EQ(step.hr, calc->Add(1, 2, &sum)) << step.what;
        EXPECT_EQ(step.note, capture.Contains("NOTE: SOAP response timeout period not "
                                              "specified in Registry (using INFINITE).\n"))
            << step.what;
    }
}

TEST_F(SurrogateCall, DumpFilesChangedBetweenCallsRuleTheNextCall) {
    ScriptedServer server(kPort, [](const ReceivedRequest& r) {
        // The sum repeats the first argument, which lets the response files of different calls be
        // told apart.
        const std::string sum = r.body.find("<a>2</a>") != std::string::npos ? "2" : "1";
        return Ok(SoapResponse("Add", "<return>0</return><sum>" + sum + "</sum>"));
    });
    const std::wstring soap = kSoapKey;
    const std::wstring req1 = dir_.File(L"req1.xml"), req2 = dir_.File(L"req2.xml");
    const std::wstring res1 = dir_.File(L"res1.xml"), res2 = dir_.File(L"res2.xml");
    // A file that does not exist counts as not holding the text.
    auto has = [](const std::wstring& file, const char* text) {
        return ReadFileBytes(file).value_or("").find(text) != std::string::npos;
    };
    auto calc = Calc();
    LONG sum = 0;
    SetDumpFiles(req1, res1);
    ASSERT_EQ(S_OK, calc->Add(1, 0, &sum));
    EXPECT_TRUE(has(req1, "<a>1</a>"));
    EXPECT_TRUE(has(res1, "<sum>1</sum>"));

    SetDumpFiles(req2, res2);
    ASSERT_EQ(S_OK, calc->Add(2, 0, &sum));
    EXPECT_TRUE(has(req2, "<a>2</a>"));
    EXPECT_TRUE(has(res2, "<sum>2</sum>"));
    EXPECT_TRUE(has(req1, "<a>1</a>")) << "the old request file was written again";
    EXPECT_TRUE(has(res1, "<sum>1</sum>")) << "the old response file was written again";

    // No path: no dump.
    DeleteFileW(req2.c_str());
    // Both files are removed first, so finding one afterwards means the next call wrote it.
    DeleteFileW(res2.c_str());
    SetDumpFiles(L"", L"");
    ASSERT_EQ(S_OK, calc->Add(1, 0, &sum));
    EXPECT_FALSE(FileExists(req2));
    EXPECT_FALSE(FileExists(res2));

    // A path set again by another process.
    ASSERT_EQ(0u, RunProgram(L"reg.exe add HKLM\\" + soap + L"\\HttpRequestFile /ve /d \"" + req2 +
                             L"\" /f"));
    ASSERT_EQ(S_OK, calc->Add(2, 0, &sum));
    EXPECT_TRUE(has(req2, "<a>2</a>"));

    // A key taken away fails the next call before anything is sent; put back, calls work.
    const size_t sent = server.Requests().size();
    // With the key gone the call must fail, whereas the empty path before meant no dump and a
    // working call.
    DeleteRegistryTree(HKEY_LOCAL_MACHINE, soap + L"\\HttpRequestFile");
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), calc->Add(1, 0, &sum));
    EXPECT_EQ(sent, server.Requests().size());
    // Names the first file again, which still holds the call with 1, so finding 2 in it proves a
    // new write.
    SetRegistryDefault(HKEY_LOCAL_MACHINE, soap + L"\\HttpRequestFile", req1);
    ASSERT_EQ(S_OK, calc->Add(2, 0, &sum));
    EXPECT_TRUE(has(req1, "<a>2</a>"));
}

TEST_F(SurrogateCall, ResponseSettingsChangedWhileTheServerWorksRuleThatCall) {
    // The server changes them after the request came and before it answers, so the call's
    // response must see the change.
    const std::wstring soap = kSoapKey;
    const std::wstring req = dir_.File(L"req.xml");
    const std::wstring res1 = dir_.File(L"res1.xml"), res2 = dir_.File(L"res2.xml");
    struct Step {
        const char* what;
        std::function<void()> change;
        HRESULT hr;
        std::wstring written;  // the response file that holds the answer, if any
    };
    // These changes fall between request and answer. A missing response key fails the call, and
    // one removed and made again must not.
    const Step steps[] = {
        {"unchanged", [] {}, S_OK, res1},
        {"response file named anew", [&] { SetDumpFiles(req, res2); }, S_OK, res2},
        {"response file key taken away",
         [&] { DeleteRegistryTree(HKEY_LOCAL_MACHINE, soap + L"\\HttpResponseFile"); },
         HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), L""},
        {"response file key taken away and made again",
         [&] {
             DeleteRegistryTree(HKEY_LOCAL_MACHINE, soap + L"\\HttpResponseFile");
             SetDumpFiles(req, res2);
         },
         S_OK, res2},
    };
    // Tells the handler which step is running; it is set before the call, so the handler does not
    // find it null.
    const Step* current = nullptr;
    ScriptedServer server(kPort, [&](const ReceivedRequest&) {
        current->change();
        return Ok(SoapResponse("Add", "<return>0</return><sum>3</sum>"));
    });
    auto calc = Calc();
    for (const auto& step : steps) {
        // Puts both settings back, including a key the step before took away, and clears the files
        // so that old answers are not found.
        SetDumpFiles(req, res1);
        DeleteFileW(res1.c_str());
        DeleteFileW(res2.c_str());
        current = &step;
        LONG sum = 0;
        EXPECT_EQ(step.hr, calc->Add(1, 2, &sum)) << step.what;
        // The answer must be in the file the step names and not in the other; an empty name
        // matches neither, so then both must lack it.
        for (const std::wstring& file : {res1, res2})
            EXPECT_EQ(file == step.written,
                      ReadFileBytes(file).value_or("").find("<sum>3</sum>") != std::string::npos)
                << step.what;
    }
}

}  // namespace

// The callee's nulls come back as the answer's empty elements; a failed call must not turn
// them into values the caller would never free.
TEST_F(SurrogateCall, FailedCallHandsBackNoOutValue) {
    // The elements declare these prefixes themselves, because the types of VARIANT and array
    // values are named with them.
    const std::string ns =
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\""
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\""
        " xmlns:SOAP-ENC=\"http://schemas.xmlsoap.org/soap/encoding/\"";
    // -2147024809 is 0x80070057, E_INVALIDARG, the result each of the calls must hand on.
    const std::string failed = "<return>-2147024809</return>";
    Catalogue(CLSID_Tabulator, IID_ITabulator, kEndpoint);
    struct Case {
        const char* name;
        const char* method;
        std::string children;
        std::function<HRESULT(ITabulator*)> call;
    };
    // The answers carry a failure together with out elements, the last two with real values that
    // would have to be freed if they reached the caller.
    const Case cases[] = {
        {"[out] string", "Spell", failed + "<spelled />",
         [](ITabulator* t) {
             BSTR s = nullptr;
             Variant in = Variant::FromBstr(L"x");
             const HRESULT hr = t->Spell(*in.Get(), &s);
             EXPECT_EQ(nullptr, s);
             // The check above does not stop the test, so a string handed back in error is still
             // freed; null is allowed here.
             SysFreeString(s);
             return hr;
         }},
        {"[out] VARIANT", "Kind",
         failed + "<Kind>8</Kind><same" + ns + " xsi:type=\"xsd:string\">x</same>",
         [](ITabulator* t) {
             Variant in = Variant::FromBstr(L"x");
             VARIANT same;
             // The caller's VARIANT is made empty first, so VT_EMPTY afterwards shows that nothing
             // was stored in it.
             VariantInit(&same);
             LONG kind = 0;
             const HRESULT hr = t->Kind(*in.Get(), &kind, &same);
             EXPECT_EQ(VT_EMPTY, same.vt);
             VariantClear(&same);
             return hr;
         }},
        {"[out] array", "Row",
         failed + "<Row" + ns +
             " xsi:type=\"SOAP-ENC:Array\" SOAP-ENC:arrayType=\"xsd:anyType[1]\">"
             "<item xsi:type=\"xsd:string\">x</item></Row>",
         [](ITabulator* t) {
             SAFEARRAY* row = nullptr;
             const HRESULT hr = t->Row(&row);
             EXPECT_EQ(nullptr, row);
             if (row) SafeArrayDestroy(row);
             return hr;
         }},
    };
    for (const auto& c : cases) {
        ScriptedServer server(
            kPort, [&](const ReceivedRequest&) { return Ok(SoapResponse(c.method, c.children)); });
        ComPtr<ITabulator> t;
        ASSERT_EQ(S_OK, Delegate(CLSID_Tabulator, t)) << c.name;
        EXPECT_EQ(E_INVALIDARG, c.call(t.Get())) << c.name;
    }
}
