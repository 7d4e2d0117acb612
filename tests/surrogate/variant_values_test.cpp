// VARIANTs and SAFEARRAYs through the whole remote call, both ways: this client prefix,
// Callward, the web server with Portico in the server prefix, and the VARIANT probe, which
// describes what reached it (variant_description.h) and gives it back as [in, out] and [out]
// values.
#include "http_client.h"
#include "surrogate_fixture.h"
#include "value_probe.h"
#include "variant_description.h"

#include <climits>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace quenby;
using namespace quenby::test;

namespace {

// PostOptional sends its raw requests to this same port and path, so both ways in reach one
// endpoint.
const std::wstring kProbeEndpoint = L"http://" + LocalAddress(TestPort(0)) + L"/Probe";

// Each test gets its own probe_, obtained after the class has been catalogued at the endpoint, and
// calls it as it would a local object. Expected texts come from the same Describe functions the
// probe uses, so a difference between two texts is a difference in the values.
class VariantValues : public SurrogateTest {
  protected:
    void SetUp() override {
        SurrogateTest::SetUp();
        Catalogue(CLSID_VariantProbe, IID_IVariantProbe, kProbeEndpoint, true,
                  BinPath(L"ValueProbe.dll"));
        // A fatal failure in SetUp makes the framework skip the test body, so the tests use probe_
        // without checking it.
        ASSERT_EQ(S_OK, Delegate(CLSID_VariantProbe, probe_));
    }
    ComPtr<IVariantProbe> probe_;
};

// A VARIANT the table owns.
struct Value {
    std::string label;
    // A plain VARIANT frees nothing by itself, and a copy of a Value shares its string or array.
    // The table's contents must therefore be released once, by Clear.
    VARIANT v;
};

// Copies the value's bytes without converting them, so T must have the width of the kind. This
// lets a ULONG holding a bit pattern become a VT_R4.
template <class T>
VARIANT Scalar(VARTYPE vt, T value) {
    VARIANT v;
    VariantInit(&v);
    // A DECIMAL covers the whole VARIANT, including the type field, so it is copied to decVal and
    // not to the payload that other kinds use.
    if (vt == VT_DECIMAL)
        std::memcpy(&v.decVal, &value, sizeof(DECIMAL));
    else
        std::memcpy(&v.llVal, &value, sizeof(T));
    // Has to follow the copy: a DECIMAL's reserved word lies over vt and would overwrite a type
    // set earlier.
    v.vt = vt;
    return v;
}

// The length is explicit, so the string may hold any UTF-16 unit, even one XML has no way to
// carry. The VARIANT owns the BSTR.
VARIANT String(const std::wstring& s) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return v;
}

// For kinds whose type says everything, such as VT_EMPTY and VT_NULL. The payload is not set here.
VARIANT Of(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}

// The value is the 96-bit integer made of `high` and `low`, divided by ten to the power of
// `scale`: Dec(false, 2, 0, 150) is 1.50. The scale is not checked, which the refusal test uses to
// build one of 29.
DECIMAL Dec(bool negative, BYTE scale, ULONG high, ULONGLONG low) {
    DECIMAL d{};
    d.sign = negative ? DECIMAL_NEG : 0;
    d.scale = scale;
    d.Hi32 = high;
    d.Lo64 = low;
    return d;
}

// An array of the kind with these (lower bound, count) dimensions, the first leftmost; each
// element set by `fill` from its place in memory (the first index fastest).
SAFEARRAY* Array(VARTYPE kind, std::vector<std::pair<LONG, ULONG>> dims,
                 const std::function<void(void*, std::size_t)>& fill) {
    std::vector<SAFEARRAYBOUND> bounds;
    // The pairs hold the lower bound first, while SAFEARRAYBOUND holds the count first, so the two
    // are swapped here.
    for (auto& d : dims) bounds.push_back({d.second, d.first});
    SAFEARRAY* a = SafeArrayCreate(kind, static_cast<UINT>(bounds.size()), bounds.data());
    if (!a) return nullptr;
    // The element count is the product of the dimensions, 24 for 2x3x4. One empty dimension makes
    // it 0, and then `fill` is not called.
    std::size_t total = 1;
    for (auto& d : dims) total *= d.second;
    void* data = nullptr;
    SafeArrayAccessData(a, &data);
    // Elements are written straight into the array's memory, each one cbElements after the last,
    // so `fill` must store exactly one element of the kind.
    for (std::size_t i = 0; i < total; ++i)
        fill(static_cast<unsigned char*>(data) + i * a->cbElements, i);
    // Gives back the lock taken by SafeArrayAccessData; a locked array cannot be destroyed.
    SafeArrayUnaccessData(a);
    return a;
}

// The VARIANT takes over the array, and VariantClear later destroys it. A null array is allowed,
// and its kind then lives in vt alone.
VARIANT InVariant(VARTYPE kind, SAFEARRAY* a) {
    VARIANT v;
    VariantInit(&v);
    v.vt = static_cast<VARTYPE>(VT_ARRAY | kind);
    v.parray = a;
    return v;
}

// Repeats the values for as long as the array runs, so the list must not be empty if there are
// elements to fill. T must be as wide as one element. The lambda holds its own copy of the list
// and may outlive the argument.
template <class T>
std::function<void(void*, std::size_t)> Cycle(std::vector<T> values) {
    return
        [values](void* p, std::size_t i) { std::memcpy(p, &values[i % values.size()], sizeof(T)); };
}

// Each element gets a BSTR of its own, stored without a further copy, so destroying the array
// frees it.
std::function<void(void*, std::size_t)> Strings(std::vector<std::wstring> values) {
    return [values](void* p, std::size_t i) {
        const std::wstring& s = values[i % values.size()];
        *static_cast<BSTR*>(p) = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    };
}

// The VARIANT that `make` returns is stored bit for bit, and whatever it owns passes to the array.
// It must not be cleared separately.
std::function<void(void*, std::size_t)> Variants(std::function<VARIANT(std::size_t)> make) {
    return [make](void* p, std::size_t i) { *static_cast<VARIANT*>(p) = make(i); };
}

// Equal to 0.0 when compared as a number and different in its sign bit alone, so the byte
// descriptions can tell whether the sign survived.
const double kNegZero = -0.0;

// The rows favour the edges of each kind: extremes, signed zeros, NaN payloads, and strings XML
// treats specially. The order matters a little, since the main test pairs each row with the one
// after it.
std::vector<Value> Table() {
    std::vector<Value> t;
    auto add = [&](std::string label, VARIANT v) { t.push_back({std::move(label), v}); };
    add("VT_EMPTY", Of(VT_EMPTY));
    add("VT_NULL", Of(VT_NULL));
    // This error code is how Automation marks an optional argument that was left out, so it has to
    // survive as a VT_ERROR and not turn into an empty value.
    add("VT_ERROR DISP_E_PARAMNOTFOUND", Scalar(VT_ERROR, LONG(DISP_E_PARAMNOTFOUND)));
    add("VT_ERROR 0", Scalar(VT_ERROR, LONG(0)));
    add("VT_I1 min", Scalar(VT_I1, CHAR(-128)));
    add("VT_I1 max", Scalar(VT_I1, CHAR(127)));
    add("VT_UI1 max", Scalar(VT_UI1, BYTE(255)));
    add("VT_I2 min", Scalar(VT_I2, SHORT(SHRT_MIN)));
    add("VT_UI2 max", Scalar(VT_UI2, USHORT(USHRT_MAX)));
    add("VT_I4 min", Scalar(VT_I4, LONG(INT_MIN)));
    add("VT_I4 max", Scalar(VT_I4, LONG(INT_MAX)));
    add("VT_UI4 max", Scalar(VT_UI4, ULONG(UINT_MAX)));
    add("VT_INT min", Scalar(VT_INT, INT(INT_MIN)));
    add("VT_UINT max", Scalar(VT_UINT, UINT(UINT_MAX)));
    add("VT_I8 min", Scalar(VT_I8, LONGLONG(INT64_MIN)));
    add("VT_I8 max", Scalar(VT_I8, LONGLONG(INT64_MAX)));
    add("VT_UI8 max", Scalar(VT_UI8, ULONGLONG(UINT64_MAX)));
    add("VT_R4 denormal", Scalar(VT_R4, std::numeric_limits<float>::denorm_min()));
    add("VT_R4 -inf", Scalar(VT_R4, -std::numeric_limits<float>::infinity()));
    add("VT_R8 -0", Scalar(VT_R8, kNegZero));
    add("VT_R8 max", Scalar(VT_R8, std::numeric_limits<double>::max()));
    add("VT_R8 0.1", Scalar(VT_R8, 0.1));
    // NaNs built from their bits, never loaded as numbers on the way.
    for (ULONG bits : {0x7FC00000u, 0xFFC00000u, 0x7FC00001u, 0xFFE01234u, 0x7F800001u, 0xFF800001u,
                       0x7FBFFFFFu})
        add("VT_R4 NaN " + std::to_string(bits), Scalar(VT_R4, bits));
    // The top mantissa bit separates quiet from signalling: 0x7FF8000000000000 is quiet,
    // 0x7FF0000000000001 is signalling. Loading the second as a number may set that bit, which is
    // why it is passed as an integer.
    for (ULONGLONG bits : {0x7FF8000000000000ull, 0xFFF8000000000000ull, 0x7FF8000000000001ull,
                           0xFFFC0000DEADBEEFull, 0x7FF0000000000001ull, 0xFFF0000000000001ull,
                           0x7FF7FFFFFFFFFFFFull})
        add("VT_R8 NaN " + std::to_string(bits), Scalar(VT_R8, bits));
    add("VT_BOOL true", Scalar(VT_BOOL, VARIANT_BOOL(VARIANT_TRUE)));
    add("VT_BOOL false", Scalar(VT_BOOL, VARIANT_BOOL(VARIANT_FALSE)));
    // Markup characters, a carriage return that XML line-end handling would drop, a surrogate
    // pair, and "]]>", which may not stand unescaped in XML text.
    add("VT_BSTR", String(L"a <b> & \"c\"\r\n\x4E2D\xD83D\xDE00 ]]>"));
    add("VT_BSTR empty", String(L""));
    // Nothing but blanks, which a whitespace-trimming reader would turn into an empty string.
    add("VT_BSTR blanks", String(L"  "));
    // A currency is a 64-bit integer counting ten-thousandths, so its extremes are given as
    // integers and no rounding comes in.
    add("VT_CY min", Scalar(VT_CY, LONGLONG(INT64_MIN)));
    add("VT_CY max", Scalar(VT_CY, LONGLONG(INT64_MAX)));
    add("VT_DECIMAL max", Scalar(VT_DECIMAL, Dec(false, 0, 0xFFFFFFFF, ~0ULL)));
    // Zero in value, yet its sign and its scale must both come back.
    add("VT_DECIMAL -0 scale 28", Scalar(VT_DECIMAL, Dec(true, 28, 0, 0)));
    add("VT_DECIMAL 1.50", Scalar(VT_DECIMAL, Dec(false, 2, 0, 150)));
    // The whole part counts days from 30 December 1899 and the fraction is added as time of day
    // even when the number is negative, so -1.25 is 29 December at 06:00.
    add("VT_DATE before 1900", Scalar(VT_DATE, -1.25));
    // The next double after noon on day 45000, less than a microsecond later. A date text cut to
    // whole seconds or milliseconds would lose it.
    add("VT_DATE fraction of a second", Scalar(VT_DATE, std::nextafter(45000.5, 1e9)));
    // One second before the end of the year 9999.
    add("VT_DATE max", Scalar(VT_DATE, 2958465.999988426));

    // Arrays of every element kind, with edge values.
    add("VT_ARRAY|VT_I1", InVariant(VT_I1, Array(VT_I1, {{0, 3}}, Cycle<CHAR>({-128, 127, 0}))));
    add("VT_ARRAY|VT_UI1", InVariant(VT_UI1, Array(VT_UI1, {{0, 3}}, Cycle<BYTE>({0, 255, 1}))));
    add("VT_ARRAY|VT_I2",
        InVariant(VT_I2, Array(VT_I2, {{0, 2}}, Cycle<SHORT>({SHRT_MIN, SHRT_MAX}))));
    add("VT_ARRAY|VT_UI2", InVariant(VT_UI2, Array(VT_UI2, {{0, 2}}, Cycle<USHORT>({0, 65535}))));
    add("VT_ARRAY|VT_I4",
        InVariant(VT_I4, Array(VT_I4, {{0, 2}}, Cycle<LONG>({INT_MIN, INT_MAX}))));
    add("VT_ARRAY|VT_UI4", InVariant(VT_UI4, Array(VT_UI4, {{0, 2}}, Cycle<ULONG>({0, UINT_MAX}))));
    add("VT_ARRAY|VT_INT", InVariant(VT_INT, Array(VT_INT, {{0, 2}}, Cycle<INT>({INT_MIN, -1}))));
    add("VT_ARRAY|VT_UINT", InVariant(VT_UINT, Array(VT_UINT, {{0, 1}}, Cycle<UINT>({UINT_MAX}))));
    add("VT_ARRAY|VT_I8",
        InVariant(VT_I8, Array(VT_I8, {{0, 2}}, Cycle<LONGLONG>({INT64_MIN, INT64_MAX}))));
    add("VT_ARRAY|VT_UI8",
        InVariant(VT_UI8, Array(VT_UI8, {{0, 1}}, Cycle<ULONGLONG>({UINT64_MAX}))));
    add("VT_ARRAY|VT_R4",
        InVariant(VT_R4, Array(VT_R4, {{0, 3}},
                               Cycle<float>({std::numeric_limits<float>::max(), -0.0f,
                                             std::numeric_limits<float>::infinity()}))));
    add("VT_ARRAY|VT_R8",
        InVariant(VT_R8, Array(VT_R8, {{0, 3}},
                               Cycle<double>({std::numeric_limits<double>::denorm_min(), kNegZero,
                                              1.0 / 3}))));
    // The last pattern, 0x3F800000, is an ordinary 1.0, so the array mixes numbers with NaNs.
    add("VT_ARRAY|VT_R4 NaNs",
        InVariant(VT_R4,
                  Array(VT_R4, {{0, 4}},
                        Cycle<ULONG>({0x7FC00000u, 0xFF800001u, 0x7FC00001u, 0x3F800000u}))));
    add("VT_ARRAY|VT_R8 NaNs",
        InVariant(VT_R8, Array(VT_R8, {{1, 4}},
                               Cycle<ULONGLONG>({0xFFF8000000000000ull, 0x7FF0000000000001ull,
                                                 0x3FF0000000000000ull, 0x7FF8000000000000ull}))));
    // The NaNs sit inside element VARIANTs of different kinds, so each element must carry its own
    // type as well as its exact bits.
    add("VT_ARRAY|VT_VARIANT NaNs",
        InVariant(VT_VARIANT, Array(VT_VARIANT, {{0, 2}}, Variants([](std::size_t i) {
                                        return i ? Scalar(VT_R8, ULONGLONG(0xFFF0000000000001ull))
                                                 : Scalar(VT_R4, ULONG(0x7FA00000u));
                                    }))));
    add("VT_ARRAY|VT_BOOL",
        InVariant(VT_BOOL, Array(VT_BOOL, {{0, 2}}, Cycle<VARIANT_BOOL>({VARIANT_TRUE, 0}))));
    add("VT_ARRAY|VT_ERROR",
        InVariant(VT_ERROR, Array(VT_ERROR, {{0, 2}}, Cycle<LONG>({E_FAIL, S_OK}))));
    add("VT_ARRAY|VT_CY",
        InVariant(VT_CY, Array(VT_CY, {{0, 2}}, Cycle<LONGLONG>({INT64_MIN, 50000}))));
    // -657434 is 1 January of the year 100, the earliest date an Automation DATE can hold.
    add("VT_ARRAY|VT_DATE",
        InVariant(VT_DATE, Array(VT_DATE, {{0, 2}}, Cycle<double>({-657434.0, 0.1}))));
    add("VT_ARRAY|VT_DECIMAL",
        InVariant(VT_DECIMAL,
                  Array(VT_DECIMAL, {{0, 2}},
                        Cycle<DECIMAL>({Dec(true, 28, 0xFFFFFFFF, ~0ULL), Dec(false, 1, 0, 15)}))));
    add("VT_ARRAY|VT_BSTR",
        InVariant(VT_BSTR, Array(VT_BSTR, {{0, 3}}, Strings({L"", L"x&y", L" \r\n "}))));

    // Shapes: empty, two and three dimensions, bounds other than 0, not square.
    add("empty", InVariant(VT_R8, Array(VT_R8, {{0, 0}}, Cycle<double>({0}))));
    // The lower bound of 5 must survive although there is no element to carry it.
    add("empty with a lower bound", InVariant(VT_I4, Array(VT_I4, {{5, 0}}, Cycle<LONG>({0}))));
    // Two by zero gives no elements, but both dimensions must come back: the description reads
    // "array 3 [0:2,1:0]".
    add("empty second dimension",
        InVariant(VT_I4, Array(VT_I4, {{0, 2}, {1, 0}}, Cycle<LONG>({0}))));
    // Filled in memory order, first index fastest: 100 is at (1,-2), 101 at (2,-2), 102 at (1,-1).
    // Swapping the dimensions would change which index holds which number.
    add("2x3 from (1,-2)",
        InVariant(VT_I4, Array(VT_I4, {{1, 2}, {-2, 3}}, [](void* p, std::size_t i) {
                      *static_cast<LONG*>(p) = static_cast<LONG>(100 + i);
                  })));
    add("2x3x4 from (-1,0,7)",
        InVariant(VT_R8, Array(VT_R8, {{-1, 2}, {0, 3}, {7, 4}}, [](void* p, std::size_t i) {
                      *static_cast<double*>(p) = static_cast<double>(i) + 0.25;
                  })));

    // With no array to ask, the element kind is left in vt alone, and the description is "null 6".
    add("a null array keeps its kind", InVariant(VT_CY, nullptr));
    add("a null array of VARIANTs", InVariant(VT_VARIANT, nullptr));

    // VARIANTs holding arrays, arrays of VARIANTs holding arrays.
    add("VT_ARRAY|VT_VARIANT of every kind",
        InVariant(VT_VARIANT,
                  Array(VT_VARIANT, {{1, 8}}, Variants([](std::size_t i) -> VARIANT {
                            // i is the place in memory, 0 to 7, although the array's own indices
                            // run from 1 to 8.
                            switch (i) {
                                case 0:
                                    return Of(VT_EMPTY);
                                case 1:
                                    return Of(VT_NULL);
                                case 2:
                                    return Scalar(VT_CY, LONGLONG(-1));
                                case 3:
                                    return String(L"s");
                                case 4:
                                    return Scalar(VT_ERROR, LONG(DISP_E_PARAMNOTFOUND));
                                case 5:
                                    return Scalar(VT_UINT, UINT(7));
                                case 6:
                                    return Scalar(VT_DECIMAL, Dec(false, 3, 0, 1));
                                default:
                                    // The eighth element nests two levels further: an array of two
                                    // VARIANTs, each holding a 2x1 string array with "deep" at
                                    // (3,0) and the number j at (4,0).
                                    return InVariant(
                                        VT_VARIANT,
                                        Array(VT_VARIANT, {{0, 2}}, Variants([](std::size_t j) {
                                                  return InVariant(
                                                      VT_BSTR,
                                                      Array(
                                                          VT_BSTR, {{3, 2}, {0, 1}},
                                                          Strings({L"deep", std::to_wstring(j)})));
                                              })));
                            }
                        }))));
    // Even places hold strings and odd ones 64-bit integers, so neighbouring elements differ in
    // kind.
    add("2x2 VARIANTs",
        InVariant(VT_VARIANT,
                  Array(VT_VARIANT, {{0, 2}, {10, 2}}, Variants([](std::size_t i) -> VARIANT {
                            return i % 2 ? Scalar(VT_I8, LONGLONG(i)) : String(std::to_wstring(i));
                        }))));
    return t;
}

// VariantClear also frees strings and arrays, down through nested VARIANTs.
void Clear(std::vector<Value>& t) {
    for (Value& v : t) VariantClear(&v.v);
}

// Cuts each unit to one char, which loses nothing here: the descriptions hold string contents as
// hex digits, so their text is plain ASCII.
std::string Narrow(const std::wstring& s) { return std::string(s.begin(), s.end()); }

// Every row travels as [in] while the following row travels as [in, out], the last being paired
// with the first. The two values in a call are therefore different, and a mix-up between the
// parameters would show.
TEST_F(VariantValues, EveryKindAndShapeArrivesAndComesBackExactInEveryDirection) {
    std::vector<Value> table = Table();
    for (std::size_t i = 0; i < table.size(); ++i) {
        SCOPED_TRACE(table[i].label);
        const VARIANT& v = table[i].v;
        const Value& next = table[(i + 1) % table.size()];
        VARIANT io;
        VariantInit(&io);
        // The call may free and replace an [in, out] value, so it gets a copy. The table's row
        // stays intact for the comparison and for its own turn as [in].
        ASSERT_EQ(S_OK, VariantCopy(&io, const_cast<VARIANT*>(&next.v)));
        VARIANT echoed;
        VariantInit(&echoed);
        Bstr seen;
        ASSERT_EQ(S_OK, probe_->Variant(v, &io, &echoed, seen.Put()));
        // Checks the outward trip by the text the probe made on its side. The checks after it
        // cover the way back.
        EXPECT_EQ(Narrow(DescribeVariant(v) + L"/" + DescribeVariant(next.v)), Narrow(seen.Str()))
            << "what the object received";
        EXPECT_EQ(Narrow(DescribeVariant(v)), Narrow(DescribeVariant(echoed))) << "[out]";
        EXPECT_EQ(Narrow(DescribeVariant(next.v)), Narrow(DescribeVariant(io))) << "[in, out]";
        VARIANT result;
        VariantInit(&result);
        // Echo returns the value as its result, a separate path from the [out] parameter of
        // Variant.
        ASSERT_EQ(S_OK, probe_->Echo(const_cast<VARIANT*>(&v), &result));
        EXPECT_EQ(Narrow(DescribeVariant(v)), Narrow(DescribeVariant(result))) << "[out, retval]";
        VariantClear(&io);
        VariantClear(&echoed);
        VariantClear(&result);
    }
    Clear(table);
}

// The three references point at locals and own nothing, so the locals are freed at the end and
// refs is not cleared.
TEST_F(VariantValues, AReferenceVariantTravelsAsWhatItRefersTo) {
    LONG number = -7;
    VARIANT inner = String(L"inner");
    SAFEARRAY* array = Array(VT_I2, {{2, 2}}, Cycle<SHORT>({-1, 1}));
    VARIANT refs[3];
    VariantInit(&refs[0]);
    refs[0].vt = VT_BYREF | VT_I4;
    refs[0].plVal = &number;
    VariantInit(&refs[1]);
    refs[1].vt = VT_BYREF | VT_VARIANT;
    refs[1].pvarVal = &inner;
    VariantInit(&refs[2]);
    refs[2].vt = VT_BYREF | VT_ARRAY | VT_I2;
    refs[2].pparray = &array;
    // Kind, then bytes in memory order: -7 is 0xFFFFFFF9 and reads f9ffffff under kind 3. The
    // array keeps its lower bound of 2, so its elements are described at (2) and (3).
    const wchar_t* expected[] = {L"3:f9ffffff", L"8:\"69006e006e0065007200\"",
                                 L"array 2 [2:2] (2)=ffff (3)=0100"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        VARIANT echoed;
        VariantInit(&echoed);
        ASSERT_EQ(S_OK, probe_->Echo(&refs[i], &echoed));
        // The caller must get the value itself, not a reference.
        EXPECT_EQ(0, echoed.vt & VT_BYREF);
        EXPECT_EQ(Narrow(expected[i]), Narrow(DescribeVariant(echoed)));
        VariantClear(&echoed);
    }
    VariantClear(&inner);
    SafeArrayDestroy(array);
}

// The typed SAFEARRAY parameters, each [in], [in, out] and [out], with the null array.
TEST_F(VariantValues, TypedArraysArriveAndComeBackWithTheirBounds) {
    using Method =
        HRESULT (STDMETHODCALLTYPE IVariantProbe::*)(SAFEARRAY*, SAFEARRAY**, SAFEARRAY**, BSTR*);
    // Each row names the method to call and owns the two arrays it passes. Between them the rows
    // cover null on either side, several dimensions, NaN bits and VARIANT elements.
    struct Case {
        const char* label;
        Method method;
        VARTYPE kind;
        SAFEARRAY* in;
        SAFEARRAY* io;
    } cases[] = {
        {"doubles 1000", &IVariantProbe::Doubles, VT_R8,
         Array(VT_R8, {{0, 1000}},
               [](void* p, std::size_t i) {
                   *static_cast<double*>(p) =
                       std::ldexp(static_cast<double>(i) + 0.1, int(i % 60) - 30);
               }),
         Array(VT_R8, {{-3, 2}, {4, 3}}, Cycle<double>({kNegZero, 1e308, 5e-324}))},
        {"doubles NaN", &IVariantProbe::Doubles, VT_R8,
         Array(VT_R8, {{0, 3}},
               Cycle<ULONGLONG>(
                   {0x7FF0000000000001ull, 0xFFFC0000DEADBEEFull, 0x7FF8000000000000ull})),
         Array(VT_R8, {{2, 2}}, Cycle<ULONGLONG>({0xFFF8000000000000ull, 0x7FF4000000000000ull}))},
        {"doubles null", &IVariantProbe::Doubles, VT_R8, nullptr,
         Array(VT_R8, {{0, 0}}, Cycle<double>({0}))},
        {"strings", &IVariantProbe::Strings, VT_BSTR,
         Array(VT_BSTR, {{1, 3}}, Strings({L"", L"<&>", L"\xD800\xDC00"})), nullptr},
        {"bytes 3 dimensions", &IVariantProbe::Bytes, VT_UI1,
         Array(VT_UI1, {{0, 2}, {1, 3}, {2, 2}},
               [](void* p, std::size_t i) { *static_cast<BYTE*>(p) = static_cast<BYTE>(250 + i); }),
         Array(VT_UI1, {{0, 1}}, Cycle<BYTE>({0}))},
        {"variants 16 mixed", &IVariantProbe::Variants, VT_VARIANT,
         Array(VT_VARIANT, {{0, 16}}, Variants([](std::size_t i) -> VARIANT {
                   // Four kinds take turns over the 16 elements: 0 is a double, 1 the string "v1",
                   // 2 a true, 3 the LONG -3.
                   switch (i % 4) {
                       case 0:
                           return Scalar(VT_R8, static_cast<double>(i));
                       case 1:
                           return String(L"v" + std::to_wstring(i));
                       case 2:
                           return Scalar(VT_BOOL, VARIANT_BOOL(VARIANT_TRUE));
                       default:
                           return Scalar(VT_I4, LONG(-static_cast<LONG>(i)));
                   }
               })),
         Array(VT_VARIANT, {{1, 1}}, Variants([](std::size_t) { return Of(VT_NULL); }))},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Both texts are made before the call, because the array behind c.io may be gone
        // afterwards.
        const std::wstring inText = DescribeArray(c.in, c.kind);
        const std::wstring ioText = DescribeArray(c.io, c.kind);
        // The call gets a copy of the pointer and may replace it. From then on `io` is the one to
        // free, not c.io.
        SAFEARRAY* io = c.io;
        SAFEARRAY* echoed = reinterpret_cast<SAFEARRAY*>(1);  // [out]: never read
        Bstr seen;
        // The method is picked from the row through a pointer to member, so one loop serves all
        // four typed methods.
        ASSERT_EQ(S_OK, (probe_.Get()->*c.method)(c.in, &io, &echoed, seen.Put()));
        EXPECT_EQ(Narrow(inText + L"/" + ioText), Narrow(seen.Str()));
        EXPECT_EQ(Narrow(inText), Narrow(DescribeArray(echoed, c.kind))) << "[out]";
        EXPECT_EQ(Narrow(ioText), Narrow(DescribeArray(io, c.kind))) << "[in, out]";
        if (c.in) SafeArrayDestroy(c.in);
        if (io) SafeArrayDestroy(io);  // the callee's, the caller's own let go by the call
        // A null [in] array comes back as a null echo, which leaves nothing to destroy.
        if (echoed) SafeArrayDestroy(echoed);
    }
}

TEST_F(VariantValues, ACalleesReplacedInOutValuesReachTheCaller) {
    VARIANT io = String(L"the caller's");
    // Two dimensions from 0 go in and one dimension from 1 comes back, so bounds, shape and values
    // must all be taken from the callee.
    SAFEARRAY* array = Array(VT_I4, {{0, 2}, {0, 2}}, Cycle<LONG>({1, 2, 3, 4}));
    ASSERT_EQ(S_OK, probe_->Replace(&io, &array));
    // "replaced" has eight UTF-16 units, hence 16 bytes without the terminator.
    EXPECT_EQ(Narrow(L"8:\"" + DescribeBytes(L"replaced", 16) + L"\""),
              Narrow(DescribeVariant(io)));
    // Kind 3, lower bound 1, count 3; 7 is described as 07000000 because the low byte comes first.
    EXPECT_EQ("array 3 [1:3] (1)=07000000 (2)=08000000 (3)=09000000",
              Narrow(DescribeArray(array, VT_I4)));
    VariantClear(&io);
    SafeArrayDestroy(array);
}

// Each row holds a well-formed VARIANT kind with contents the call must turn down, and the caller
// has to get E_INVALIDARG with an untouched result.
TEST_F(VariantValues, AValueTheWireCannotCarryIsRefusedBeforeAnythingIsSent) {
    struct Case {
        const char* label;
        VARIANT v;
    } cases[] = {
        {"an interface pointer", Of(VT_UNKNOWN)},
        {"a string XML cannot carry", String(std::wstring(1, L'\x01'))},
        {"a DATE that is not finite", Scalar(VT_DATE, std::numeric_limits<double>::infinity())},
        {"a DECIMAL of scale 29", Scalar(VT_DECIMAL, Dec(false, 29, 0, 1))},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.label);
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(E_INVALIDARG, probe_->Echo(&c.v, &result));
        // The result was initialised to VT_EMPTY and must still be that after the refusal.
        EXPECT_EQ(VT_EMPTY, result.vt);
        // `Of` set the type without giving it an interface pointer, so there is nothing for
        // VariantClear to release in that row.
        if (c.v.vt != VT_UNKNOWN) VariantClear(&c.v);
    }
}

// A request straight to the server, as a SOAP library sends it: the probe's Optional with
// these accessors.
HttpResponse PostOptional(HttpClient& client, const std::string& accessors) {
    // The CLSID travels in the SOAP header and names the class; the method is the element inside
    // the body. The accessors are inserted as they are, so a test can send malformed ones.
    const std::string body =
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\">"
        "<SOAP-ENV:Header><COM:CLSID xmlns:COM=\"urn:schemas-quenby-com:COM\">" +
        Narrow(Text(CLSID_VariantProbe)) +
        "</COM:CLSID></SOAP-ENV:Header><SOAP-ENV:Body><m:Optional xmlns:m=\"urn:probe\">" +
        accessors + "</m:Optional></SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // The SOAPAction is the interface's IID, "#" and the method name. Content-Length counts the
    // bytes of the finished body, so the body must be built first.
    return client.Exchange(
        "POST /Probe HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n"
        "SOAPAction: \"" +
        Narrow(Text(IID_IVariantProbe)) +
        "#Optional\"\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
}

// Binds the schema-instance namespace to "i" instead of the usual "xsi", so a reader that matches
// prefixes rather than namespaces would miss it. The trailing space lets the next attribute follow
// directly.
const char kInstance[] = "xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" ";

// The optional VARIANT left out, or typed only by xsi:type in the namespaces of a SOAP
// library's own choosing.
TEST_F(VariantValues, AnOptionalVariantLeftOutArrivesAsALocalCallerWouldPassIt) {
    // `seen` is n, a slash and the description: "4/10:04000280" is kind 10 with 0x80020004 low
    // byte first, "5/8:\"7800\"" is the string x, and "6/1" is VT_NULL.
    const struct {
        std::string accessors;
        const char* seen;
    } cases[] = {
        {"<n>4</n>", "4/10:04000280"},  // VT_ERROR, DISP_E_PARAMNOTFOUND
        {std::string("<n>5</n><v ") + kInstance +
             "xmlns:s=\"http://www.w3.org/2001/XMLSchema\" i:type=\"s:string\">x</v>",
         "5/8:\"7800\""},
        {std::string("<n>6</n><v ") + kInstance + "i:nil=\"true\"/>", "6/1"},
    };
    HttpClient client(TestPort(0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accessors);
        const HttpResponse r = PostOptional(client, c.accessors);
        ASSERT_EQ(200, r.status) << r.body;
        // Searching with the tags on both sides matches the whole text, not just its beginning.
        EXPECT_NE(std::string::npos, r.body.find(std::string("<seen>") + c.seen + "</seen>"))
            << r.body;
    }
}

// A value whose form the bridge does not read never reaches the object: the fixed fault.
TEST_F(VariantValues, AVariantTheBridgeDoesNotReadGetsTheFault) {
    // In order: a type named QName, a dateTime whose text is no date, a child element where a
    // value belongs, and an array that declares two items and carries one.
    const std::string cases[] = {
        std::string("<n>1</n><v ") + kInstance + "i:type=\"xsd:QName\">a:b</v>",
        std::string("<n>2</n><v ") + kInstance + "i:type=\"xsd:dateTime\">soon</v>",
        std::string("<n>3</n><v><inner/></v>"),
        std::string("<n>4</n><v xmlns:e=\"http://schemas.xmlsoap.org/soap/encoding/\" ") +
            kInstance + "i:type=\"e:Array\" e:arrayType=\"xsd:int[2]\"><item>1</item></v>",
    };
    HttpClient client(TestPort(0));
    for (const std::string& accessors : cases) {
        SCOPED_TRACE(accessors);
        const HttpResponse r = PostOptional(client, accessors);
        EXPECT_EQ(500, r.status) << r.body;
        EXPECT_NE(std::string::npos, r.body.find("Client.InvalidRequest")) << r.body;
        // A <seen> element would mean that the probe's Optional had run and answered.
        EXPECT_EQ(std::string::npos, r.body.find("<seen>")) << r.body;
    }
}

}  // namespace
