// A gSOAP client of the served calculator: its proxy is what wsdl2h and soapcpp2 made of the
// WSDL that Portico served, used with gSOAP's defaults. Prints one line per check and exits
// non-zero when any fails. Arguments: the endpoint of a class that is not served.
#include "soapICalculatorBindingProxy.h"
#include "ICalculatorBinding.nsmap"

#include <cstdio>
#include <string>

namespace {

int failures = 0;

std::string Shown(int v) { return std::to_string(v); }
std::string Shown(const std::string& v) { return "\"" + v + "\""; }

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

void ExpectCall(const char* what, ICalculatorBindingProxy& proxy, int result) {
    if (result != SOAP_OK) {
        std::printf("FAIL %s: ", what);
        proxy.soap_print_fault(stdout);
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gsoap_client <endpoint of an unserved class>\n");
        return 2;
    }
    ICalculatorBindingProxy calculator;

    ns1__AddResponse sum;
    ExpectCall("Add", calculator, calculator.Add(2, 3, sum));
    Expect("Add(2, 3) returns S_OK", 0, sum.return_);
    Expect("Add(2, 3) is 5", 5, sum.sum);

    ns1__DivideResponse division;
    ExpectCall("Divide", calculator, calculator.Divide(17, 5, division));
    Expect("Divide(17, 5) returns S_OK", 0, division.return_);
    Expect("Divide(17, 5) quotient 3", 3, division.quotient);
    Expect("Divide(17, 5) remainder 2", 2, division.remainder);

    // The method's failure travels in "return", as the method's HRESULT.
    ExpectCall("Divide by zero", calculator, calculator.Divide(1, 0, division));
    Expect("Divide(1, 0) returns DISP_E_DIVBYZERO", static_cast<int>(0x80020012), division.return_);
    Expect("Divide(1, 0) quotient 0", 0, division.quotient);
    Expect("Divide(1, 0) remainder 0", 0, division.remainder);

    // gSOAP's strings hold Latin-1 unless told otherwise: "caf\xe9" is four characters.
    const std::string markup = "<b a=\"1\">&amp; 'x'</b>";
    const std::string accented = "caf\xe9 cr\xe8me";
    ns1__EchoResponse echo;
    ExpectCall("Echo markup", calculator, calculator.Echo(markup, echo));
    Expect("Echo gives markup back", markup, echo.echoed);
    ExpectCall("Echo accented", calculator, calculator.Echo(accented, echo));
    Expect("Echo gives accented text back", accented, echo.echoed);
    ns1__LengthResponse length;
    ExpectCall("Length accented", calculator, calculator.Length(accented, length));
    Expect("the object receives 10 characters", 10, length.Length);

    ns1__IncrementResponse incremented;
    ExpectCall("Increment", calculator, calculator.Increment(41, incremented));
    Expect("Increment returns S_OK", 0, incremented.return_);
    Expect("Increment(41) gives 42", 42, incremented.value);

    // A request the extension refuses: its fault, read as a SOAP fault.
    ICalculatorBindingProxy refused(argv[1]);
    ns1__AddResponse none;
    const int result = refused.Add(2, 3, none);
    Expect("an unserved class gets a SOAP fault", static_cast<int>(SOAP_FAULT), result);
    const char* code = refused.soap->fault ? refused.soap->fault->faultcode : nullptr;
    const char* text = refused.soap->fault ? refused.soap->fault->faultstring : nullptr;
    // The faultcode is a name without prefix, so in no namespace; gSOAP shows that as "".
    Expect("its faultcode", std::string("\"\":Client.InvalidRequest"),
           std::string(code ? code : ""));
    Expect("its faultstring", std::string("Invalid Request"), std::string(text ? text : ""));

    std::printf("%d failed\n", failures);
    return failures ? 1 : 0;
}
