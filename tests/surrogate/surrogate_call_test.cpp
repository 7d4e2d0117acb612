// Calls through interface surrogates against a scripted SOAP server: the request on the
// wire, the results written back, and every way a call can fail.
#include "scripted_server.h"
#include "surrogate_fixture.h"

#include <atomic>
#include <thread>

using namespace quenby;
using namespace quenby::test;

namespace {

constexpr unsigned short kPort = 18230;
const std::wstring kEndpoint = L"127.0.0.1:18230/Calc";

class SurrogateCall : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        Catalogue(CLSID_Calculator, IID_ICalculator, kEndpoint);
        Catalogue(CLSID_Calculator, IID_IStatistics, kEndpoint);
    }
    ComPtr<ICalculator> Calc() {
        ComPtr<ICalculator> c;
        EXPECT_EQ(S_OK, Delegate(CLSID_Calculator, c));
        return c;
    }
};

ScriptedAnswer Ok(const std::string& xml) { return {LengthResponse(200, xml)}; }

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
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "Host: 127.0.0.1:18230"));
    EXPECT_NE(lines.end(),
              std::find(lines.begin(), lines.end(), "Content-Type: text/xml; charset=utf-8"));
    EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), "SOAPAction: " + iid + "#Add"));
    for (const auto& l : lines) {
        EXPECT_NE(0u, l.find("POST")) << l;
        EXPECT_NE(0u, l.find("HOST")) << l;
    }
    EXPECT_NE(std::string::npos, got[0].body.find("<a>2</a>")) << got[0].body;
}

}  // namespace
