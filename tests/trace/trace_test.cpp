// The trace over one intercepted call: the surrogate in this process, the web server with
// Portico in another. Run twice by the harness: with QUENBY_TRACE unset (TraceOff) and with
// every channel on (TraceOn); the channels' value syntax is checked on its own.
#include "debug_output.h"
#include "http_client.h"
#include "intercepted_calculator.h"
#include "portico_host.h"
#include "soap_request.h"
#include "trace.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

const unsigned short kPort = TestPort(0);
const char kPrefix[] = "quenby:";

using Lines = std::vector<std::string>;

class TracedCall : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        com_ = new ComInit(COINIT_MULTITHREADED);
        served_ = new ServedObjects();
        ASSERT_TRUE(InterceptCalculatorAt(*served_, kPort));
        host_ = StartPorticoHost(kPort).release();
        ASSERT_TRUE(host_->Running()) << host_->Output();
        // A catalog changed this recently has no identity yet, and its parse would not be
        // kept (file_identity.h): the warm call is to find it kept.
        Sleep(2100);
    }
    static void TearDownTestSuite() {
        delete host_;
        delete served_;
        delete com_;
    }

    // The server's lines up to the one that ends `last`, or all of them after two seconds.
    static Lines ServerLinesUntil(DebugOutputCapture& server, const std::string& last) {
        for (int i = 0; i < 100; ++i) {
            for (const std::string& line : server.Lines())
                if (line.find(last) != std::string::npos) return server.Lines();
            Sleep(20);
        }
        return server.Lines();
    }
    static Lines Traced(const Lines& lines) {
        Lines traced;
        for (const std::string& line : lines)
            if (line.compare(0, sizeof(kPrefix) - 1, kPrefix) == 0) traced.push_back(line);
        return traced;
    }

    static ComInit* com_;
    static ServedObjects* served_;
    static ServerProcess* host_;
};

ComInit* TracedCall::com_ = nullptr;
ServedObjects* TracedCall::served_ = nullptr;
ServerProcess* TracedCall::host_ = nullptr;

void ExpectAdd(ICalculator* calc, const char* which) {
    LONG sum = 0;
    EXPECT_EQ(S_OK, calc->Add(2, 3, &sum)) << which;
    EXPECT_EQ(5, sum) << which;
}

// The steps of one channel in order: each line of the channel starts with the next step.
void ExpectSteps(const Lines& lines, const std::string& channel, const Lines& steps,
                 const char* which) {
    Lines seen;
    const std::string prefix = kPrefix + channel + ": ";
    for (const std::string& line : lines)
        if (line.compare(0, prefix.size(), prefix) == 0) seen.push_back(line);
    ASSERT_EQ(steps.size(), seen.size()) << which << " " << channel << "\n"
                                         << testing::PrintToString(seen);
    for (std::size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ(0u, seen[i].find(prefix + steps[i])) << which << ": " << seen[i];
}

// What the trace said of the kept result, once for each time it was looked for.
Lines Outcomes(const Lines& lines, const std::string& what) {
    Lines said;
    const std::string head = std::string(kPrefix) + "cache: " + what + " ";
    for (const std::string& line : lines)
        if (line.compare(0, head.size(), head) == 0 && line.back() == '\n')
            said.push_back(line.substr(head.size(), line.size() - head.size() - 1));
    return said;
}

const std::string kCalculatorClass = "{8F5C33CB-7935-411D-8B70-B104DDD372AF}";

TEST(TraceChannels, ValuesSwitchChannelsOnAndOffInOrder) {
    using trace::Channel;
    const unsigned portico = static_cast<unsigned>(Channel::portico),
                   callward = static_cast<unsigned>(Channel::callward),
                   cache = static_cast<unsigned>(Channel::cache);
    const struct {
        const char* value;
        unsigned on;
    } cases[] = {
        {nullptr, 0},
        {"", 0},
        {"portico", portico},
        {"portico,callward", portico | callward},
        {"+cache", cache},
        {"all", portico | callward | cache},
        {"all,-cache", portico | callward},
        {"-all,+callward", callward},
        {"cache,-cache", 0},
        {"CallWard", callward},
        {" portico , +cache ", portico | cache},
        {"porticos,cach,,+", 0},
        {"warn+portico", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.on, trace::ParseChannels(c.value)) << (c.value ? c.value : "(none)");
}

TEST_F(TracedCall, TraceOffWritesNoLine) {
    ASSERT_TRUE(Env(L"QUENBY_TRACE").empty()) << "run with QUENBY_TRACE unset";
    DebugOutputCapture client;
    DebugOutputCapture server(GetProcessId(host_->Process()));
    ASSERT_TRUE(server.Attached());
    ComPtr<ICalculator> calc = InterceptedCalculator();
    ASSERT_TRUE(calc);
    ExpectAdd(calc.Get(), "cold");
    ExpectAdd(calc.Get(), "warm");
    // Each capture sees the lines that are always written: a failed call's on this side, a
    // refused request's on the server's.
    EXPECT_EQ(E_ACCESSDENIED, calc->Fail(E_ACCESSDENIED));
    std::string action = CalculatorAddAction();
    action.replace(action.rfind('#') + 1, std::string::npos, "Subtract");
    HttpClient http(kPort);
    HttpResponse refused =
        http.Exchange(PorticoPost(RequestText(CalculatorAdd("2", "3")), action.c_str()));
    EXPECT_EQ(500, refused.status);
    const Lines serverLines = ServerLinesUntil(server, "SOAP request refused");
    EXPECT_TRUE(client.Contains(
        "Unexpected application error in serialization object while serializing\n"));
    EXPECT_EQ(Lines{}, Traced(client.Lines()));
    EXPECT_EQ(Lines{"SOAP request refused: no envelope whose body starts with the SOAPAction's "
                    "method\n"},
              serverLines);
}

TEST_F(TracedCall, TraceOnShowsEachStepAndWhetherEachKeptResultWasReused) {
    ASSERT_EQ(L"portico,callward,cache", Env(L"QUENBY_TRACE"));
    DebugOutputCapture client;
    DebugOutputCapture server(GetProcessId(host_->Process()));
    ASSERT_TRUE(server.Attached());
    ComPtr<ICalculator> calc = InterceptedCalculator();
    ASSERT_TRUE(calc);
    client.Clear();

    // Three calls: a held tree is reused from the third text of its shape on.
    struct Call {
        Lines client, server;
    } calls[3];
    const char* names[] = {"cold", "warm", "third"};
    for (int i = 0; i < 3; ++i) {
        ExpectAdd(calc.Get(), names[i]);
        calls[i].server = ServerLinesUntil(server, "quenby:portico: answered");
        calls[i].client = client.Lines();
        server.Clear();
        client.Clear();
    }

    const Lines clientSteps = {"call of slot ", "posting ", "answered 200, ",
                               "response decoded: 0x00000000"};
    const Lines serverSteps = {"POST of ",
                               "SOAPAction ",
                               "method Add of class " + kCalculatorClass,
                               "served here; type library loaded",
                               "object created",
                               "calling slot ",
                               "called: 0x00000000",
                               "response built, ",
                               "answered 200"};
    for (int i = 0; i < 3; ++i) {
        ExpectSteps(calls[i].client, "callward", clientSteps, names[i]);
        ExpectSteps(calls[i].server, "portico", serverSteps, names[i]);
        // Only trace lines: nothing failed.
        EXPECT_EQ(calls[i].client, Traced(calls[i].client)) << names[i];
        EXPECT_EQ(calls[i].server, Traced(calls[i].server)) << names[i];
    }

    // Each kept result, as each call found it: made on first use and used again after.
    const Lines once = {"rebuilt"}, again = {"reused"}, none = {};
    const struct {
        bool onServer;
        std::string what;
        Lines cold, warm, third;
    } kept[] = {
        {false, "Callward description", once, again, again},
        // Read before the request and again once the response is in.
        {false,
         "Callward settings",
         {"rebuilt", "reused"},
         {"reused", "reused"},
         {"reused", "reused"}},
        {false, "Callward connection", once, again, again},
        // A message of plain markup is sent as written: no document checks it.
        {false, "Callward request check document", none, none, none},
        {false, "Callward response document", once, again, again},
        {false, "Callward response tree", once, once, again},
        {true, "Portico request document", once, again, again},
        {true, "Portico request tree", once, once, again},
        {true, "Portico catalog object", once, again, again},
        {true, "Tallbook parsed catalog", once, again, again},
        {true, "Portico type library", once, again, again},
        {true, "Portico class object " + kCalculatorClass, once, again, again},
        {true, "Portico encoded description", once, again, again},
        {true, "Portico response check document", none, none, none},
    };
    for (const auto& k : kept) {
        const Lines* expected[] = {&k.cold, &k.warm, &k.third};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(*expected[i],
                      Outcomes(k.onServer ? calls[i].server : calls[i].client, k.what))
                << k.what << ", " << names[i] << " call";
    }
}

}  // namespace
