// What the surrogate benchmarks share: a client machine with the calculator's interfaces
// catalogued for remote use, surrogates by delegation, and a clock.
#pragma once

#include "com_owners.h"
#include "sample_objects.h"
#include "soap_control.h"
#include "wine_test.h"

#include <string>

namespace quenby::bench {

// Registers the servers, writes a catalog file with ICalculator at calcUrl and IStatistics
// at statsUrl (namespace "m::Calc"), creates the transport's keys with a 30 s time-out.
bool SetUpClientMachine(const std::wstring& catalogFile, const std::wstring& calcUrl,
                        const std::wstring& statsUrl);

std::wstring LocalUrl(unsigned short port, const wchar_t* path);

template <class T>
ComPtr<T> Surrogate() {
    ComPtr<ISoapControl> control;
    ComPtr<T> out;
    if (FAILED(CoCreateInstance(CLSID_Callward, nullptr, CLSCTX_INPROC_SERVER, IID_ISoapControl,
                                control.PutVoid())))
        return out;
    GUID c = CLSID_Calculator, i = __uuidof(T);
    control->CreateInstance(&c, &i, reinterpret_cast<IUnknown**>(out.Put()));
    return out;
}

LARGE_INTEGER Now();
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to);

}  // namespace quenby::bench
