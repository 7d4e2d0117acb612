// A plain COM client of the sample ledger: it creates the class by CLSID, calls its
// methods, its property and its base's method, and prints what came back.
#include "com_owners.h"
#include "sample_objects.h"

#include <cstdio>
#include <string>

using namespace quenby;

namespace {

void Line(const char* call, HRESULT hr, const std::string& result) {
    std::printf("%s -> hr=0x%08lx %s\n", call, static_cast<unsigned long>(hr), result.c_str());
}

std::string Bool(VARIANT_BOOL b) { return b == VARIANT_TRUE ? "true" : b ? "?" : "false"; }

// A currency value's own text, from its count of ten-thousandths.
std::string Money(CY c) {
    const bool negative = c.int64 < 0;
    const unsigned long long m = negative ? 0ULL - static_cast<unsigned long long>(c.int64)
                                          : static_cast<unsigned long long>(c.int64);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%04u", static_cast<unsigned>(m % 10000));
    return (negative ? "-" : "") + std::to_string(m / 10000) + fraction;
}

std::string Decimal(const DECIMAL& d) {
    char buf[80];
    std::snprintf(buf, sizeof buf, "sign=%u scale=%u hi=0x%08lx lo=0x%08lx%08lx",
                  static_cast<unsigned>(d.sign), static_cast<unsigned>(d.scale),
                  static_cast<unsigned long>(d.Hi32), static_cast<unsigned long>(d.Lo64 >> 32),
                  static_cast<unsigned long>(d.Lo64 & 0xFFFFFFFF));
    return buf;
}

CY Cy(long long tenThousandths) {
    CY c;
    c.int64 = tenThousandths;
    return c;
}

}  // namespace

int main() {
    ComInit com(COINIT_APARTMENTTHREADED);
    ComPtr<ILedger> ledger;
    HRESULT hr = CoCreateInstance(CLSID_Ledger, nullptr, CLSCTX_INPROC_SERVER, IID_ILedger,
                                  ledger.PutVoid());
    if (FAILED(hr)) {
        std::printf("CoCreateInstance(Ledger) -> hr=0x%08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }
    VARIANT_BOOL b = VARIANT_FALSE;
    hr = ledger->IsCredit(Cy(-1), &b);
    Line("IsCredit(-0.0001)", hr, Bool(b));
    CY sum = Cy(0);
    hr = ledger->AddMoney(Cy(922337203685477LL * 10000), Cy(5807), &sum);
    Line("AddMoney(922337203685477, 0.5807)", hr, Money(sum));
    hr = ledger->AddMoney(Cy(INT64_MAX), Cy(1), &sum);
    Line("AddMoney(max, 0.0001)", hr, Money(sum));
    DECIMAL d{}, negated{};
    d.scale = 28;
    d.Hi32 = 0xFFFFFFFF;
    d.Lo64 = ~0ULL;
    hr = ledger->Negate(d, &negated);
    Line("Negate(7.9228162514264337593543950335)", hr, Decimal(negated));
    hyper shifted = 0;
    hr = ledger->Shift(1, 63, &shifted);
    Line("Shift(1, 63)", hr, std::to_string(shifted));
    MIDL_uhyper counter = 1;
    hr = ledger->Wrap(&counter, -2);
    Line("Wrap(1, -2)", hr, std::to_string(counter));
    hr = ledger->Failed(E_FAIL, &b);
    Line("Failed(E_FAIL)", hr, Bool(b));
    DATE next = 0;
    hr = ledger->NextDay(36526.75, &next);  // 2000-01-01 18:00
    char day[32];
    std::snprintf(day, sizeof day, "%.17g", next);
    Line("NextDay(2000-01-01 18:00)", hr, day);
    Bstr owner(L"Ada Lovelace");
    hr = ledger->put_Owner(owner.Get());
    Line("put_Owner(\"Ada Lovelace\")", hr, "");
    Bstr got;
    hr = ledger->get_Owner(got.Put());
    Line("get_Owner()", hr, "\"" + got.Ansi() + "\"");
    return 0;
}
