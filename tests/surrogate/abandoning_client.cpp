// A client that makes a tally through the surrogate, adds to it and ends without releasing it:
// the surrogate's module, unloaded with the process, releases the server object.
#include "com_owners.h"
#include "soap_control.h"
#include "state_keeper.h"

#include <cstdio>

using namespace quenby;

int main() {
    ComInit com(COINIT_APARTMENTTHREADED);
    ComPtr<ISoapControl> control;
    if (FAILED(CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapControl,
                                control.PutVoid())))
        return 2;
    GUID c = CLSID_Tally, i = IID_ITally;
    ITally* tally = nullptr;  // never released
    if (FAILED(control->CreateInstance(&c, &i, reinterpret_cast<IUnknown**>(&tally))) || !tally)
        return 3;
    LONG total = 0;
    if (tally->Add(1, &total) != S_OK) return 4;
    std::printf("total %ld\n", static_cast<long>(total));
    // Ends with the tally held, and COM still joined.
    ExitProcess(0);
}
