// The gauge the load test relies on must see real figures: handles and memory that this
// process takes on must show in what it reports.
#include "process_gauge.h"

#include "system_owners.h"
#include "text_conversion.h"
#include "wine_test.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace quenby;
using namespace quenby::test;

TEST(ProcessGauge, CountsHandlesAsTheyAreOpenedAndClosed) {
    const unsigned long start = HandleCount(GetCurrentProcessId());
    ASSERT_NE(0u, start);
    const unsigned long events = HandlesByType(GetCurrentProcess())["Event"];
    std::vector<Handle> opened;
    for (int i = 0; i < 100; ++i) opened.emplace_back(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_EQ(start + 100, HandleCount(GetCurrentProcessId()));
    EXPECT_EQ(events + 100, HandlesByType(GetCurrentProcess())["Event"]);
    opened.clear();
    EXPECT_EQ(start, HandleCount(GetCurrentProcessId()));
}

TEST(ProcessGauge, FindsAnotherProcessAndItsPrivateMemory) {
    // Each holder is told apart by its command line, as the load test tells the host.
    auto hold = [](int mib) {
        const std::string tail = std::to_string(mib) + " gauge-check";
        auto p = std::make_unique<ServerProcess>(L"\"" + BinPath(L"memory_holder.exe") + L"\" " +
                                                 AnsiToWide(tail));
        for (int i = 0; i < 200 && p->Output().find("holding") == std::string::npos; ++i) Sleep(50);
        EXPECT_NE(std::string::npos, p->Output().find("holding"));
        return std::make_pair(std::move(p), PrivateBytes("memory_holder.exe " + tail));
    };
    auto small = hold(0);
    auto large = hold(48);
    ASSERT_NE(0u, small.second);
    EXPECT_GE(large.second, small.second + (46u << 20)) << small.second << " " << large.second;
    EXPECT_LT(large.second, small.second + (56u << 20)) << small.second << " " << large.second;
    EXPECT_EQ(0u, PrivateBytes("no such program --port 0"));
}
