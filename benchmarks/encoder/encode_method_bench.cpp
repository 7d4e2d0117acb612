// EncodeMethod calls per second through COM, for a method of ten parameters: into a new
// caller stream per call (as the surrogate and the extension use it), and without one.
#include "encode_tlb.h"
#include "com_owners.h"
#include "memory_stream.h"
#include "wine_test.h"

#include <cstdio>

using namespace quenby;
using namespace quenby::test;

namespace {

constexpr wchar_t kClsid[] = L"{5C7A0E01-4D2B-4C1A-9E11-0000000000C0}";
constexpr wchar_t kIid[] = L"{5C7A0E01-4D2B-4C1A-9E11-0000000000E2}";
constexpr LONG kSlot = 4;  // Ten, after the three IUnknown methods and First

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}

// Runs calls for about the given time; returns calls per second.
template <class Call>
double Measure(double forSeconds, Call&& call) {
    LARGE_INTEGER start, now;
    QueryPerformanceCounter(&start);
    long calls = 0;
    do {
        for (int i = 0; i < 100; ++i) call();
        calls += 100;
        QueryPerformanceCounter(&now);
    } while (Seconds(start, now) < forSeconds);
    return calls / Seconds(start, now);
}

}  // namespace

int main() {
    ComInit com;
    if (FAILED(com.hr())) return 1;
    if (RegisterServer(BinPath(L"Quillery.dll")) != 0) {
        fprintf(stderr, "cannot register Quillery.dll\n");
        return 1;
    }
    ComPtr<IEncodeTLB> enc;
    ComPtr<ITypeLib> tl;
    if (FAILED(enc.CreateInstance(CLSID_Quillery)) ||
        FAILED(LoadTypeLibEx(BinPath(L"encoder_bench_ten.tlb").c_str(), REGKIND_NONE, tl.Put()))) {
        fprintf(stderr, "cannot create the encoder or load the type library\n");
        return 1;
    }
    Bstr clsid(kClsid), iid(kIid);
    LONG stack = 0;
    HRESULT last = S_OK;
    auto withStream = [&] {
        ComPtr<IStream> s = NewMemoryStream();
        last = enc->EncodeMethod(tl.Get(), clsid.Get(), iid.Get(), kSlot, &stack, s.Get());
    };
    auto withoutStream = [&] {
        last = enc->EncodeMethod(tl.Get(), clsid.Get(), iid.Get(), kSlot, &stack, nullptr);
    };
    withStream();
    if (last != S_OK) {
        fprintf(stderr, "EncodeMethod failed: %#08lx\n", static_cast<unsigned long>(last));
        return 1;
    }
    Measure(0.5, withStream);  // warm-up
    const double a = Measure(3.0, withStream);
    const double b = Measure(3.0, withoutStream);
    printf("EncodeMethod, ten parameters (stack size %ld):\n", static_cast<long>(stack));
    printf("  into a new caller stream: %.0f calls/s\n", a);
    printf("  without a caller stream:  %.0f calls/s\n", b);
    return 0;
}
