// Every Automation kind beyond 16- and 32-bit numbers and strings through the whole remote
// call, both ways: this client prefix, Callward, the web server with Portico in the server
// prefix, and the Automation probe, which reports the bytes that reached it and gives them
// back as [in, out] and [out] values. Some kinds are its base interface's, one is a property.
#include "surrogate_fixture.h"
#include "value_probe.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

const std::wstring kProbeEndpoint = L"http://" + LocalAddress(TestPort(0)) + L"/Probe";

class AutomationValues : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        Catalogue(CLSID_AutomationProbe, IID_IAutomationProbe, kProbeEndpoint, true,
                  BinPath(L"ValueProbe.dll"));
        ASSERT_EQ(S_OK, Delegate(CLSID_AutomationProbe, probe_));
    }
    ComPtr<IAutomationProbe> probe_;
};

template <class T>
std::wstring HexOf(const T& v) {
    std::wstring out;
    const auto* b = reinterpret_cast<const unsigned char*>(&v);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        wchar_t two[3];
        std::swprintf(two, 3, L"%02x", b[i]);
        out += two;
    }
    return out;
}

// Each value goes [in] and comes back [out]; the next one goes [in, out]. What the probe saw
// and what came back must be the very bytes sent.
template <class T, class Method>
void RoundTrips(IAutomationProbe* probe, Method method, const std::vector<T>& values,
                const char* kind) {
    for (std::size_t i = 0; i < values.size(); ++i) {
        SCOPED_TRACE(std::string(kind) + " case " + std::to_string(i));
        const T v = values[i];
        const T before = values[(i + 1) % values.size()];
        T io = before;
        T echoed;
        std::memset(&echoed, 0x5A, sizeof(echoed));
        Bstr seen;
        ASSERT_EQ(S_OK, (probe->*method)(v, &io, &echoed, seen.Put()));
        EXPECT_EQ(HexOf(v) + L"/" + HexOf(before), seen.Str()) << "what the object received";
        EXPECT_EQ(HexOf(v), HexOf(echoed)) << "[out]";
        EXPECT_EQ(HexOf(before), HexOf(io)) << "[in, out]";
    }
}

CY Cy(std::int64_t v) {
    CY c;
    c.int64 = v;
    return c;
}

DECIMAL Dec(bool negative, BYTE scale, ULONG high, ULONGLONG low) {
    DECIMAL d{};
    d.sign = negative ? DECIMAL_NEG : 0;
    d.scale = scale;
    d.Hi32 = high;
    d.Lo64 = low;
    return d;
}

TEST_F(AutomationValues, EveryKindArrivesAndComesBackBitExactInEveryDirection) {
    RoundTrips<VARIANT_BOOL>(probe_.Get(), &IAutomationProbe::Bool,
                             {VARIANT_TRUE, VARIANT_FALSE, VARIANT_FALSE}, "VARIANT_BOOL");
    RoundTrips<CHAR>(probe_.Get(), &IAutomationProbe::Char,
                     {CHAR(-128), CHAR(127), CHAR(0), CHAR(-1), CHAR(1)}, "char");
    RoundTrips<BYTE>(probe_.Get(), &IAutomationProbe::UChar, {0, 255, 128, 127, 1},
                     "unsigned char");
    RoundTrips<hyper>(probe_.Get(), &IAutomationProbe::Hyper,
                      {INT64_MIN, INT64_MAX, 0, -1, 1, 0x0123456789ABCDEFLL, -4294967296LL},
                      "hyper");
    RoundTrips<MIDL_uhyper>(probe_.Get(), &IAutomationProbe::UHyper,
                            {0, UINT64_MAX, 0x8000000000000000ULL, 1, 4294967296ULL},
                            "unsigned hyper");
    RoundTrips<CY>(
        probe_.Get(), &IAutomationProbe::Currency,
        {Cy(INT64_MIN), Cy(INT64_MAX), Cy(0), Cy(-1), Cy(1), Cy(10000), Cy(-123456789), Cy(50000)},
        "CY");
    RoundTrips<DECIMAL>(
        probe_.Get(), &IAutomationProbe::Decimal,
        {Dec(false, 0, 0xFFFFFFFF, ~0ULL), Dec(true, 0, 0xFFFFFFFF, ~0ULL),
         Dec(false, 28, 0xFFFFFFFF, ~0ULL), Dec(true, 28, 0, 1), Dec(true, 0, 0, 0),
         Dec(false, 28, 0, 0), Dec(false, 2, 0, 150), Dec(false, 1, 0, 15), Dec(false, 0, 1, 0)},
        "DECIMAL");
    RoundTrips<DATE>(probe_.Get(), &IAutomationProbe::Date,
                     {0.0, 1.0, -1.25,  // 1899-12-29 06:00, before 1900
                      36526.5, 2958465.999988426, -657434.0, 45000.123456789,
                      1.0 / 86400 / 1000,  // a millisecond after the epoch
                      std::nextafter(45000.5, 1e9), std::nextafter(-700000.75, 0.0), 0.1, 1e-300},
                     "DATE");
    RoundTrips<SCODE>(probe_.Get(), &IAutomationProbe::Scode,
                      {E_FAIL, S_OK, INT_MAX, INT_MIN, DISP_E_PARAMNOTFOUND, S_FALSE}, "SCODE");
    RoundTrips<ProbeHue>(
        probe_.Get(), &IAutomationProbe::Hue,
        {ProbeRed, ProbeBlue, static_cast<ProbeHue>(INT_MIN), static_cast<ProbeHue>(INT_MAX)},
        "enum");
}

TEST_F(AutomationValues, APropertysSetterAndGetterAreTwoOperations) {
    for (LONG v : {LONG(7), LONG(INT_MIN), LONG(INT_MAX), LONG(0)}) {
        ASSERT_EQ(S_OK, probe_->put_Level(v));
        LONG got = v ^ 0x5A5A;
        ASSERT_EQ(S_OK, probe_->get_Level(&got));
        EXPECT_EQ(v, got);
    }
}

}  // namespace
