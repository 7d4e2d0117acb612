// A plain COM client of the sample calculator: it creates the class by CLSID, calls its
// methods and prints what came back. It knows nothing of how the object is reached.
#include "com_owners.h"
#include "sample_objects.h"

#include <cstdio>
#include <string>

using namespace quenby;

namespace {

// An empty result prints no trailing blank, which suits calls that have only an HRESULT to show.
void Line(const char* call, HRESULT hr, const std::string& result) {
    std::printf("%s -> hr=0x%08lx%s%s\n", call, static_cast<unsigned long>(hr),
                result.empty() ? "" : " ", result.c_str());
}

std::string Num(long v) { return std::to_string(v); }

// Six significant digits, trailing zeros dropped: 4.5f prints as 4.5.
std::string Flt(float f) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(f));
    return buf;
}

std::string Quoted(const Bstr& b) { return "\"" + b.Ansi() + "\""; }

// The variables are reused from call to call, so a printed value counts as a result only when the
// hr beside it is a success. In/out arguments are set again just before their call for the same
// reason.
void Run(ICalculator* calc) {
    LONG l = 0, l2 = 0;
    SHORT s = 0, s2 = 0;
    INT i = 0;
    FLOAT f = 0;
    HRESULT hr;

    hr = calc->Add(2, 3, &l);
    Line("Add(2, 3)", hr, Num(l));
    // The true sum, -4000000000, does not fit a LONG; the calculator wraps it to 294967296.
    hr = calc->Add(-2000000000, -2000000000, &l);
    Line("Add(-2000000000, -2000000000)", hr, Num(l));
    hr = calc->AddShort(30000, 10000, &s);
    Line("AddShort(30000, 10000)", hr, Num(s));
    hr = calc->AddInt(40, 2, &i);
    Line("AddInt(40, 2)", hr, Num(i));
    hr = calc->Multiply(2.5f, -4.0f, &f);
    Line("Multiply(2.5, -4)", hr, Flt(f));
    hr = calc->Divide(17, 5, &l, &l2);
    Line("Divide(17, 5)", hr, Num(l) + " r " + Num(l2));
    // The error path still sets both results, so this prints "0 r 0", not the 3 and 2 left by the
    // call before.
    hr = calc->Divide(1, 0, &l, &l2);
    Line("Divide(1, 0)", hr, Num(l) + " r " + Num(l2));

    // Negate takes its operand through a pointer, so l2 is input here and l receives -41.
    l2 = 41;
    hr = calc->Negate(&l2, &l);
    Line("Negate(41)", hr, Num(l));
    l = 99;
    hr = calc->Increment(&l);
    Line("Increment(99)", hr, Num(l));
    s = 1;
    s2 = 2;
    hr = calc->Swap(&s, &s2);
    Line("Swap(1, 2)", hr, Num(s) + " " + Num(s2));
    f = 1.5f;
    hr = calc->Scale(&f, 3.0f);
    Line("Scale(1.5, 3)", hr, Flt(f));
    // The value sits between the two output pointers; expect 4660 and 22136.
    hr = calc->Split(&l, 0x12345678, &l2);
    Line("Split(0x12345678)", hr, Num(l) + " " + Num(l2));
    hr = calc->Twice(&i, 21);
    Line("Twice(21)", hr, Num(i));

    hr = calc->Fail(static_cast<LONG>(E_FAIL));
    Line("Fail(0x80004005)", hr, "");
    // The literal is above the LONG range and needs the cast; as an HRESULT it is E_INVALIDARG.
    hr = calc->Fail(static_cast<LONG>(0x80070057));
    Line("Fail(0x80070057)", hr, "");
    hr = calc->Sleep(50);
    Line("Sleep(50)", hr, "");

    Bstr text;
    // The temporary Bstr lives until the end of the full statement, so the BSTR it lends stays
    // valid throughout the call.
    hr = calc->Echo(Bstr(L"<tag attr=\"v\">&amp; 'x'</tag>").Get(), text.Put());
    Line("Echo(markup)", hr, Quoted(text));
    hr = calc->Echo(Bstr(L"Gr\u00fc\u00dfe, caf\u00e9, \u00a3 5").Get(), text.Put());
    Line("Echo(accented)", hr, Quoted(text));
    hr = calc->Concat(Bstr(L"Hello, ").Get(), Bstr(L"world").Get(), text.Put());
    Line("Concat(\"Hello, \", \"world\")", hr, Quoted(text));
    hr = calc->Concat(Bstr(L"").Get(), Bstr(L"").Get(), text.Put());
    Line("Concat(\"\", \"\")", hr, Quoted(text));
    {
        // Append may free the string it is given, so ownership is detached from the wrapper first;
        // otherwise the string would be freed twice.
        BSTR inout = Bstr(L"a < b").Detach();
        hr = calc->Append(&inout, Bstr(L" & c").Get());
        // Takes ownership of whatever inout holds now: the joined string, or the original if
        // Append failed.
        text = Bstr::Own(inout);
    }
    Line("Append(\"a < b\", \" & c\")", hr, Quoted(text));
    {
        Bstr word(L"na\u00efve");
        // Only a borrowed copy of the pointer: word still owns the string, which works because
        // Length reads through p and does not replace it.
        BSTR p = word.Get();
        hr = calc->Length(&p, &l);
        Line(("Length(" + Quoted(word) + ")").c_str(), hr, Num(l));
    }
    hr = calc->Describe(7, -8, 0.25f, text.Put());
    Line("Describe(7, -8, 0.25)", hr, Quoted(text));
}

}  // namespace

// Returns 1 only when COM or the object cannot be started; failures of individual calls show in
// the printed lines and do not change the exit code.
int main() {
    ComInit com(COINIT_APARTMENTTHREADED);
    if (FAILED(com.hr())) {
        std::printf("CoInitializeEx failed: 0x%08lx\n", static_cast<unsigned long>(com.hr()));
        return 1;
    }
    // Declared after com and so destroyed before it: the interface must be released while COM is
    // still initialized on this thread.
    ComPtr<ICalculator> calc;
    HRESULT hr = calc.CreateInstance(CLSID_Calculator);
    if (FAILED(hr)) {
        std::printf("CoCreateInstance(Calculator) failed: 0x%08lx\n",
                    static_cast<unsigned long>(hr));
        return 1;
    }
    Run(calc.Get());
    std::fflush(stdout);
    return 0;
}
