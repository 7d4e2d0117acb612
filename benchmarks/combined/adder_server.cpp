// A local server of one class: registers its class object in the multithreaded apartment
// and serves until the benchmark sets the quit event (or an hour has passed).
#include "bench_adder.h"
#include "com_server.h"
#include "com_owners.h"
#include "system_owners.h"

using namespace quenby;

namespace {

class Adder final : public com::SingleInterface<IBenchAdder> {
  public:
    STDMETHODIMP Add(LONG a, LONG b, LONG* sum) override {
        if (!sum) return E_POINTER;
        *sum = a + b;
        return S_OK;
    }
};

}  // namespace

int main() {
    ComInit com(COINIT_MULTITHREADED);
    if (FAILED(com.hr())) return 1;
    Handle quit(CreateEventW(nullptr, TRUE, FALSE, L"Local\\Quenby.BenchAdder.Quit"));
    if (!quit.Get()) return 1;
    static com::ClassFactory<Adder> factory;
    DWORD cookie = 0;
    if (FAILED(CoRegisterClassObject(CLSID_BenchAdder, &factory, CLSCTX_LOCAL_SERVER,
                                     REGCLS_MULTIPLEUSE, &cookie)))
        return 1;
    WaitForSingleObject(quit.Get(), 3600 * 1000);
    CoRevokeClassObject(cookie);
    return 0;
}
