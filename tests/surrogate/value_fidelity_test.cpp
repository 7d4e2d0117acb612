// Every value through the whole remote call, both ways: this client prefix, Callward, the web
// server with Portico in the server prefix, and the value probe, which reports what it received
// and gives it back as [in, out] and [out] values.
#include "bit_patterns.h"
#include "probe_hash.h"
#include "surrogate_fixture.h"
#include "value_probe.h"
#include "com_owners.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

// Sends strings, floating-point numbers and integers through a remote probe object and checks each
// in two stages: what the object saw on arrival, and what came back. The fixture catalogues the
// probe class at this endpoint and asks for it, so calls on probe_ travel over HTTP. What the
// object saw returns as lengths and hashes or as bit patterns in LONGs, so damage on the way in
// shows apart from damage on the way back. One test does the reverse and expects a text to be
// refused with no request made.
const std::wstring kProbeEndpoint = L"http://" + LocalAddress(TestPort(0)) + L"/Probe";

// Each test gets a probe of its own. The base SetUp runs first, then the class is catalogued, and
// only then is it asked for.
class ValueFidelity : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        Catalogue(CLSID_ValueProbe, IID_IValueProbe, kProbeEndpoint, true,
                  BinPath(L"ValueProbe.dll"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use probe_
        // without checking it for null.
        ASSERT_EQ(S_OK, Delegate(CLSID_ValueProbe, probe_));
    }
    ComPtr<IValueProbe> probe_;
};

// The length comes from SysStringLen and not from a terminator. Null and empty both give an empty
// string, so a comparison through this helper cannot tell them apart.
std::wstring Units(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

// Printable form of a string for failure messages: its first units in hexadecimal.
std::string Shown(const std::wstring& s) {
    // The count is that of the whole string, so a reader can see when the list of at most 24 units
    // has been cut short.
    std::string out = std::to_string(s.size()) + " units:";
    for (size_t i = 0; i < s.size() && i < 24; ++i) {
        // A blank, four digits and the terminator take 6 bytes; a Windows wchar_t has 16 bits and
        // never needs a fifth digit.
        char buf[8];
        std::snprintf(buf, sizeof(buf), " %04x", static_cast<unsigned>(s[i]));
        out += buf;
    }
    return out;
}

// Every character XML 1.0 carries in the basic plane, and surrogate pairs from each end of
// the planes above it.
std::wstring EveryCarriedCharacter() {
    // Tab, LF and CR are the only characters below 0x20 that XML 1.0 allows.
    std::wstring s = L"\t\n\r";
    // Stops before the surrogates, which are valid only in pairs and are added as such below.
    for (wchar_t c = 0x20; c < 0xD800; ++c) s += c;
    for (unsigned c = 0xE000; c <= 0xFFFD; ++c) s += static_cast<wchar_t>(c);
    // The pairs are U+10000, U+1F600 and U+10FFFF: the first and last code points above the basic
    // plane and one between them.
    s += L"\xD800\xDC00\xD83D\xDE00\xDBFF\xDFFF";
    return s;
}

// 100 KB of UTF-16 made of everything that tends to change on the way.
std::wstring LargeMixedText() {
    // The literal is broken after the DE00 escape because a hexadecimal escape takes in every hex
    // digit that follows, and the next letter is an e.
    const std::wstring piece =
        L"  lead\r\nCR\rLF\ntab\t]]><a href=\"x\">&amp;</a>\u4E2D\u6587\xD83D\xDE00"
        L"e\u0301 ";
    // 51200 units of 2 bytes are 100 KB. Whole pieces are appended, so the text ends at or just
    // past that size and never inside a surrogate pair.
    std::wstring s;
    while (s.size() < 51200) s += piece;
    return s;
}

// Null and empty are separate inputs, although the test expects length 0 and the same hash from
// both.
struct StringCase {
    const char* label;
    std::optional<std::wstring> text;  // empty optional: a null BSTR
};

// Sends the same text as [in] and as [in, out], so one expected length and hash serve for both
// arrivals and one expected text for both returns.
TEST_F(ValueFidelity, StringsArriveAndComeBackUnchangedInEveryDirection) {
    const StringCase cases[] = {
        {"one blank", L" "},
        {"blanks only", L"     "},
        {"leading and trailing blanks", L"  two  spaces  "},
        {"CR", L"a\rb"},
        {"CR alone", L"\r"},
        {"CRLF", L"a\r\nb"},
        {"LF and CRLF at the ends", L"\r\nmiddle\n"},
        {"tab", L"\t"},
        {"tab inside", L"a\tb"},
        {"surrogate pairs", L"\xD83D\xDE00 \xD800\xDC00 \xDBFF\xDFFF"},
        {"CJK", L"\u4E2D\u6587\u65E5\u672C\u8A9E"},
        {"combining marks", L"e\u0301 a\u030A n\u0303"},
        {"mixed scripts", L"\u03A9\u4E2D-\u00E9"},
        {"CDATA end", L"]]>"},
        {"CDATA ends in a row", L"a]]]]>>b]]>]]>"},
        {"markup", L"<a href=\"x\">&amp; &lt;</a>"},
        {"empty", L""},
        {"null", std::nullopt},
        {"every character XML carries", EveryCarriedCharacter()},
        {"100 KB", LargeMixedText()},
    };
    for (const StringCase& c : cases) {
        SCOPED_TRACE(c.label);
        const std::wstring expected = c.text.value_or(std::wstring());
        Bstr in = c.text ? Bstr(*c.text) : Bstr();
        // SysAllocStringLen gives a non-null BSTR even for length 0, which keeps the empty case
        // apart from the null one. It must be a real BSTR, since a call may free and replace an
        // [in, out] string.
        BSTR io =
            c.text ? SysAllocStringLen(c.text->data(), static_cast<UINT>(c.text->size())) : nullptr;
        BSTR echoed = nullptr;
        // No string has length -1, so an output that was never written fails even where 0 is
        // expected.
        LONG length = -1, hash = 0, ioLength = -1, ioHash = 0;
        // S_OK: the [out] string reached the object as null.
        EXPECT_EQ(S_OK, probe_->String(in.Get(), &io, &echoed, &length, &hash, &ioLength, &ioHash));
        // After the call both strings belong to the caller, so they are handed to owners that free
        // them.
        Bstr ioBack = Bstr::Own(io), echoedBack = Bstr::Own(echoed);
        // For null and empty the loop in ProbeHash does not run, and the result is its start value
        // 2166136261, which is -2128831035 as a signed 32-bit number.
        const LONG expectedHash = ProbeHash(expected.data(), expected.size());
        EXPECT_EQ(static_cast<LONG>(expected.size()), length);
        EXPECT_EQ(expectedHash, hash);
        EXPECT_EQ(static_cast<LONG>(expected.size()), ioLength);
        EXPECT_EQ(expectedHash, ioHash);
        // Comparing inside EXPECT_TRUE keeps the 100 KB text out of a failure message; Shown
        // prints only its beginning.
        EXPECT_TRUE(Units(ioBack.Get()) == expected) << Shown(Units(ioBack.Get()));
        EXPECT_TRUE(Units(echoedBack.Get()) == expected) << Shown(Units(echoedBack.Get()));
    }
}

TEST_F(ValueFidelity, CharactersXmlCannotCarryAreRefusedBeforeAnythingIsSent) {
    SetDumpFiles(dir_.File(L"request.xml"), dir_.File(L"response.xml"));
    // Besides control characters and the two noncharacters, these are broken surrogates: a high
    // one alone, a low one with nothing high before it, and a high one followed by a complete
    // pair. 0x7F itself is legal in XML 1.0; the 0x0B after it is what must be refused.
    const wchar_t* texts[] = {L"\x01",
                              L"a\x1F"
                              L"b",
                              L"\x7F\x0B",
                              L"\xD800",
                              L"x\xDC00",
                              L"\xDBFF\xDBFF\xDC00",
                              L"\xFFFE",
                              L"\xFFFF"};
    for (const wchar_t* t : texts) {
        Bstr in(t);
        BSTR io = nullptr, echoed = nullptr;
        LONG length = 0, hash = 0, ioLength = 0, ioHash = 0;
        EXPECT_EQ(E_INVALIDARG,
                  probe_->String(in.Get(), &io, &echoed, &length, &hash, &ioLength, &ioHash))
            << Shown(t);
        // The request dump is the witness: it must still be absent after each refused call.
        EXPECT_FALSE(ReadFileBytes(dir_.File(L"request.xml"))) << Shown(t);
    }
}

TEST_F(ValueFidelity, DoublesArriveBitExact) {
    std::vector<unsigned long long> patterns = {
        0x0000000000000000ull,  // 0
        0x8000000000000000ull,  // -0
        0x0000000000000001ull,  // the smallest subnormal
        0x000FFFFFFFFFFFFFull,  // the largest subnormal
        0x0010000000000000ull,  // the smallest normal
        0x7FEFFFFFFFFFFFFFull,  // the largest finite
        0xFFEFFFFFFFFFFFFFull,  // the most negative finite
        0x3FB999999999999Aull,  // 0.1
        0x3FD5555555555555ull,  // 1/3
        0x3E80C6F7A0B5ED8Dull,  // 1.25e-7
        0x4341C37937E08000ull,  // 1e16
        0x7FF0000000000000ull,  // INF
        0xFFF0000000000000ull,  // -INF
    };
    PatternGenerator g;
    while (patterns.size() < 120) {
        unsigned long long p = g.Next();
        if (!std::isnan(FromBits<double>(p))) patterns.push_back(p);
    }
    // NaNs of each sign, quiet and signalling, with payloads at each end.
    patterns.insert(patterns.end(), {
                                        0x7FF8000000000000ull,  // the quiet NaN
                                        0xFFF8000000000000ull,  // the quiet NaN, negative
                                        0x7FF8000000000001ull,  // quiet, the smallest payload
                                        0x7FFFFFFFFFFFFFFFull,  // quiet, every payload bit
                                        0xFFFC0000DEADBEEFull,  // quiet, negative, a payload
                                        0x7FF0000000000001ull,  // signalling, the smallest
                                        0x7FF4000000000000ull,  // signalling
                                        0xFFF0000000000001ull,  // signalling, negative
                                        0x7FF7FFFFFFFFFFFFull,  // signalling, the largest
                                    });
    for (unsigned long long p : patterns) {
        // Copied as bytes: a load onto the x87 stack would quiet a signalling NaN.
        double v, io, echoed = 1.0;
        std::memcpy(&v, &p, sizeof(v));
        std::memcpy(&io, &p, sizeof(io));
        SCOPED_TRACE(testing::Message() << std::hex << p);
        LONG low = 0, high = 0, ioLow = 0, ioHigh = 0;
        ASSERT_EQ(S_OK, probe_->Double(v, &io, &echoed, &low, &high, &ioLow, &ioHigh));
        const unsigned long long got =
            static_cast<ULONG>(low) | static_cast<unsigned long long>(static_cast<ULONG>(high))
                                          << 32;
        const unsigned long long ioGot =
            static_cast<ULONG>(ioLow) | static_cast<unsigned long long>(static_cast<ULONG>(ioHigh))
                                            << 32;
        EXPECT_EQ(p, got);
        EXPECT_EQ(p, ioGot);
        EXPECT_EQ(p, BitsOf<unsigned long long>(io));
        EXPECT_EQ(p, BitsOf<unsigned long long>(echoed));
    }
}

TEST_F(ValueFidelity, FloatsArriveBitExact) {
    std::vector<ULONG> patterns = {
        0x00000000,  // 0
        0x80000000,  // -0
        0x00000001,  // the smallest subnormal
        0x007FFFFF,  // the largest subnormal
        0x00800000,  // the smallest normal
        0x7F7FFFFF,  // the largest finite
        0xFF7FFFFF,  // the most negative finite
        0x3DCCCCCD,  // 0.1
        0x3EAAAAAB,  // 1/3
        0x34063F07,  // 1.25e-7
        0x4B800001,  // 16777218, beyond the integers a float holds one by one
        0x7F800000,  // INF
        0xFF800000,  // -INF
    };
    PatternGenerator g;
    while (patterns.size() < 120) {
        ULONG p = static_cast<ULONG>(g.Next());
        if (!std::isnan(FromBits<float>(p))) patterns.push_back(p);
    }
    // NaNs of each sign, quiet and signalling, with payloads at each end.
    patterns.insert(patterns.end(), {
                                        0x7FC00000,  // the quiet NaN
                                        0xFFC00000,  // the quiet NaN, negative
                                        0x7FC00001,  // quiet, the smallest payload
                                        0x7FFFFFFF,  // quiet, every payload bit
                                        0xFFE01234,  // quiet, negative, a payload
                                        0x7F800001,  // signalling, the smallest
                                        0x7FA00000,  // signalling
                                        0xFF800001,  // signalling, negative
                                        0x7FBFFFFF,  // signalling, the largest
                                    });
    for (ULONG p : patterns) {
        float v, io, echoed = 1.0f;
        std::memcpy(&v, &p, sizeof(v));
        std::memcpy(&io, &p, sizeof(io));
        SCOPED_TRACE(testing::Message() << std::hex << p);
        LONG bits = 0, ioBits = 0;
        ASSERT_EQ(S_OK, probe_->Float(v, &io, &echoed, &bits, &ioBits));
        EXPECT_EQ(p, static_cast<ULONG>(bits));
        EXPECT_EQ(p, static_cast<ULONG>(ioBits));
        EXPECT_EQ(p, BitsOf<ULONG>(io));
        EXPECT_EQ(p, BitsOf<ULONG>(echoed));
    }
}

// Asks only that a NaN stays a NaN. The XML Schema text for it is plain NaN, which carries no
// payload, so the bits are not compared.
TEST_F(ValueFidelity, NaNArrivesAsNaN) {
    const double d = std::numeric_limits<double>::quiet_NaN();
    // echoed starts as a number, so an output that was never written fails the isnan check.
    double io = d, echoed = 0;
    LONG low = 0, high = 0, ioLow = 0, ioHigh = 0;
    ASSERT_EQ(S_OK, probe_->Double(d, &io, &echoed, &low, &high, &ioLow, &ioHigh));
    const unsigned long long got =
        static_cast<ULONG>(low) | static_cast<unsigned long long>(static_cast<ULONG>(high)) << 32;
    EXPECT_TRUE(std::isnan(FromBits<double>(got)));
    EXPECT_TRUE(std::isnan(io));
    EXPECT_TRUE(std::isnan(echoed));
    const float f = std::numeric_limits<float>::quiet_NaN();
    float fio = f, fechoed = 0;
    LONG bits = 0, ioBits = 0;
    ASSERT_EQ(S_OK, probe_->Float(f, &fio, &fechoed, &bits, &ioBits));
    EXPECT_TRUE(std::isnan(FromBits<float>(static_cast<ULONG>(bits))));
    EXPECT_TRUE(std::isnan(fio));
    EXPECT_TRUE(std::isnan(fechoed));
}

// One integer kind at its limits: what the object saw (sign-extended from the kind's width),
// what came back in and out, and what came back out only.
template <class T, class Method>
void CarryIntegers(IValueProbe* probe, Method method, std::initializer_list<T> values) {
    // The integer methods of the probe differ only in their type, so a pointer to member selects
    // the one to call.
    for (T v : values) {
        SCOPED_TRACE(testing::Message() << "value " << static_cast<long long>(v));
        T io = v, echoed = static_cast<T>(v + 1);
        LONG bits = 0, ioBits = 0;
        ASSERT_EQ(S_OK, (probe->*method)(v, &io, &echoed, &bits, &ioBits));
        // Mirrors Bits in the probe: USHORT 65535 is expected as -1 and 32768 as -32768. The
        // 32-bit kinds keep their bits, so UINT 0xFFFFFFFF is also expected as -1.
        const LONG expected =
            sizeof(T) == 2 ? static_cast<LONG>(static_cast<SHORT>(v)) : static_cast<LONG>(v);
        EXPECT_EQ(expected, bits);
        EXPECT_EQ(expected, ioBits);
        EXPECT_EQ(v, io);
        EXPECT_EQ(v, echoed);
    }
}

TEST_F(ValueFidelity, EveryIntegerKindArrivesExactAtItsLimits) {
    IValueProbe* p = probe_.Get();
    // T is named so that the braced constants take the kind's own type; one that did not fit would
    // be a narrowing error at compile time. The unsigned lists step across the sign bit, as from
    // 32767 to 32768.
    CarryIntegers<SHORT>(p, &IValueProbe::Short, {-32768, -1, 0, 1, 32767});
    CarryIntegers<USHORT>(p, &IValueProbe::UShort, {0, 1, 32767, 32768, 65535});
    CarryIntegers<INT>(p, &IValueProbe::Int, {INT_MIN, -1, 0, 1, INT_MAX});
    CarryIntegers<UINT>(p, &IValueProbe::UInt, {0u, 1u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu});
    CarryIntegers<LONG>(p, &IValueProbe::Long, {LONG_MIN, -1, 0, 1, LONG_MAX});
    CarryIntegers<ULONG>(p, &IValueProbe::ULong,
                         {0ul, 1ul, 0x7FFFFFFFul, 0x80000000ul, 0xFFFFFFFFul});
}

}  // namespace
