// Malformed text on many threads at once: the platform's parser corrupts its heap when two
// threads are in its error path together, so the DOM layer must take them one at a time.
#include "parse_gate.h"
#include "com_owners.h"
#include "text_conversion.h"
#include "xml_dom.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace quenby;

TEST(XmlParseGate, EightThreadsLoadingMalformedAndWellFormedTextStayCorrect) {
    const std::wstring malformed[] = {L"<a><b></a>", L"<<<",    L"<a b=1/>", L"<a>&x;</a>",
                                      L"<a>\x1</a>", L"<p:a/>", L"<a/><b/>"};
    const std::wstring wellFormed = L"<e:E xmlns:e=\"urn:e\"><e:B><m>1</m><n>x</n></e:B></e:E>";
    std::atomic<int> wrong{0}, done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            ComInit com;
            auto doc = xml::NewDocument();
            for (int i = 0; i < 400; ++i) {
                const bool bad = (i + t) % 4 != 0;
                const std::wstring& text = bad ? malformed[(i + t) % 7] : wellFormed;
                // an undeclared prefix is only a namespace error: the parser still loads it
                const bool expected = !bad || text == L"<p:a/>";
                if (xml::LoadText(doc.Get(), text) != expected) ++wrong;
                ++done;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(8 * 400, done.load());
    EXPECT_EQ(0, wrong.load());
}

TEST(XmlParseGate, EveryParseWaitsWhileAnotherHoldsTheGate) {
    ComInit com;
    for (const wchar_t* text : {L"<a><b></a>", L"<a><b/></a>"}) {
        std::atomic<bool> loaded{false};
        std::thread other;
        {
            xml::ParseGate alone;
            other = std::thread([&] {
                ComInit c;
                auto doc = xml::NewDocument();
                xml::LoadText(doc.Get(), text);
                loaded = true;
            });
            Sleep(300);
            EXPECT_FALSE(loaded.load()) << WideToAnsi(text);
        }
        other.join();
        EXPECT_TRUE(loaded.load());
    }
}
