// A gSOAP client of the served sample ledger: its proxy is what wsdl2h and soapcpp2 made of
// the WSDL that Portico served, used with gSOAP's defaults. Prints one line per check and
// exits non-zero when any fails.
#include "soapILedgerBindingProxy.h"
#include "ILedgerBinding.nsmap"

#include <cstdio>
#include <string>

namespace {

int failures = 0;

std::string Shown(const std::string& v) { return "\"" + v + "\""; }
std::string Shown(long long v) { return std::to_string(v); }
std::string Shown(unsigned long long v) { return std::to_string(v); }
std::string Shown(int v) { return std::to_string(v); }
std::string Shown(bool v) { return v ? "true" : "false"; }

// Both values must deduce the same T, which is why the calls below wrap literals in std::string
// and cast the 64-bit results.
template <class T>
void Expect(const char* what, const T& expected, const T& actual) {
    if (expected == actual) {
        std::printf("ok   %s\n", what);
        return;
    }
    ++failures;
    std::printf("FAIL %s: expected %s, got %s\n", what, Shown(expected).c_str(),
                Shown(actual).c_str());
}

// A failed call is counted but does not stop the run, so the checks after it still look at the
// response.
void ExpectCall(const char* what, ILedgerBindingProxy& proxy, int result) {
    if (result != SOAP_OK) {
        std::printf("FAIL %s: ", what);
        proxy.soap_print_fault(stdout);
        ++failures;
    }
}

}  // namespace

int main() {
    ILedgerBindingProxy ledger;

    ns1__AddMoneyResponse sum;
    // The sum has 19 significant digits, more than a double can hold, so a detour through floating
    // point would show in the last ones.
    ExpectCall("AddMoney", ledger, ledger.AddMoney("922337203685477", "0.5807", sum));
    Expect("AddMoney returns S_OK", 0, sum.return_);
    Expect("AddMoney's sum to its last digit", std::string("922337203685477.5807"), sum.sum);

    ns1__IsCreditResponse credit;
    ExpectCall("IsCredit", ledger, ledger.IsCredit("-0.0001", credit));
    Expect("IsCredit(-0.0001), the base's method, is false", false, credit.credit);

    ns1__NegateResponse negated;
    // The amount travels as text; a result of "-1.5" would be equal as a number but fails here.
    ExpectCall("Negate", ledger, ledger.Negate("1.50", negated));
    Expect("Negate(1.50) keeps its scale", std::string("-1.50"), negated.negated);

    ns1__ShiftResponse shifted;
    // Bit 0 moved up 63 places is the sign bit alone, which reads as INT64_MIN; a value cut to 32
    // bits could not give it.
    ExpectCall("Shift", ledger, ledger.Shift(1, 63, shifted));
    Expect("Shift(1, 63)", static_cast<long long>(INT64_MIN),
           static_cast<long long>(shifted.shifted));

    ns1__WrapResponse wrapped;
    // The expected value is 2^64 - 1, which is 1 - 2 taken modulo 2^64.
    ExpectCall("Wrap", ledger, ledger.Wrap(1, -2, wrapped));
    Expect("Wrap(1, -2)", 18446744073709551615ULL,
           static_cast<unsigned long long>(wrapped.counter));

    // Starts at -1 so that a result left unwritten cannot pass for S_OK.
    int put = -1;
    // gSOAP writes an underscore of the WSDL name as _USCORE. The get below must follow this call,
    // since it expects the name stored here.
    ExpectCall("put_Owner", ledger, ledger.put_USCOREOwner("Grace Hopper", put));
    Expect("put_Owner returns S_OK", 0, put);
    ns1__get_USCOREOwnerResponse got;
    ExpectCall("get_Owner", ledger, ledger.get_USCOREOwner(got));
    Expect("get_Owner after put_Owner", std::string("Grace Hopper"), got.Name);

    std::printf("%d failed\n", failures);
    return failures ? 1 : 0;
}
