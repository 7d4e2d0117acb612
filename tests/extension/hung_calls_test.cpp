// Calls that sleep in the object, more of them than the web server's threads, beside other
// requests: the others are served meanwhile, and past the bound of calls in the extension a
// request is told to come back. The host here has 2 threads and room for 6 calls.
#include "served_identities.h"
#include "http_client.h"
#include "portico_host.h"
#include "response_reader.h"
#include "served_objects.h"
#include "soap_request.h"
#include "com_owners.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

const unsigned short kPort = TestPort(2);
constexpr int kMaxCalls = 6;

std::string SleepPost(int ms) {
    RequestShape s =
        Call(kCalculator, kICalculator, "Sleep", {Value("milliseconds", std::to_string(ms))});
    return PorticoPost(RequestText(s), (std::string(kICalculator) + "#Sleep").c_str());
}

HttpResponse Add(int a) {
    HttpClient client(kPort);
    return client.Exchange(PorticoPost(RequestText(CalculatorAdd(std::to_string(a), "1")),
                                       CalculatorAddAction().c_str()));
}

}  // namespace

TEST(HungCalls, OthersAreServedMeanwhileAndPastTheBoundToldToComeBack) {
    ComInit com;
    ServedObjects served;
    ASSERT_EQ(S_OK, served.ServeSampleCalculator());
    auto host = StartPorticoHost(kPort, L"--threads 2 --max-calls " + std::to_wstring(kMaxCalls));
    ASSERT_TRUE(host->Running()) << host->Output();

    // Long enough that none of them can have answered while the rest of the test runs.
    constexpr int kSleepMs = 10000;
    std::atomic<int> answered{0};
    std::vector<int> statuses(kMaxCalls - 1, 0);
    std::vector<std::thread> sleepers;
    auto startSleeper = [&](int i) {
        sleepers.emplace_back([&, i] {
            HttpClient client(kPort);
            statuses[static_cast<size_t>(i)] = client.Exchange(SleepPost(kSleepMs)).status;
            ++answered;
        });
    };
    for (int i = 0; i < kMaxCalls - 1; ++i) startSleeper(i);
    Sleep(1000);  // lets them reach the object

    // Five calls hang on two threads; these are answered before any of them.
    for (int i = 0; i < 3; ++i) {
        HttpResponse r = Add(i);
        EXPECT_EQ(200, r.status) << r.statusLine;
        EXPECT_EQ(std::to_string(i + 1), ReadResponse(r.body).Value("sum")) << r.body;
    }
    EXPECT_EQ(0, answered.load()) << "a request waited for the hung calls";

    // With the bound's last call in, the next request is refused at once, not queued.
    HttpClient last;
    ASSERT_TRUE(last.Connect(kPort));
    ASSERT_TRUE(last.Send(SleepPost(kSleepMs)));
    Sleep(500);  // lets it reach the object before the requests below
    HttpResponse refused;
    for (int i = 0; i < 40 && refused.status != 503; ++i) {
        refused = Add(i);
        if (refused.status != 503) {
            EXPECT_EQ(200, refused.status) << refused.statusLine;
            Sleep(100);
        }
    }
    EXPECT_EQ(503, refused.status) << refused.statusLine;
    EXPECT_EQ("1", refused.Header("Retry-After"));
    EXPECT_EQ("close", refused.Header("Connection"));
    EXPECT_EQ(0, answered.load());

    for (auto& t : sleepers) t.join();
    for (int status : statuses) EXPECT_EQ(200, status);
    EXPECT_EQ(200, last.Read().status);
    HttpResponse after = Add(41);
    EXPECT_EQ(200, after.status) << after.statusLine;
    EXPECT_EQ("42", ReadResponse(after.body).Value("sum"));
    EXPECT_TRUE(host->Running()) << host->Output();
}
