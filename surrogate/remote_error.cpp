#include "remote_error.h"

#include "com_owners.h"

#include <oaidl.h>

namespace quenby::surrogate {

void SetCallerErrorInfo(REFIID iid, const RemoteError& error) {
    ComPtr<ICreateErrorInfo> create;
    ComPtr<IErrorInfo> info;
    if (error.description.empty() || FAILED(CreateErrorInfo(create.Put())) ||
        FAILED(create->SetGUID(iid)) ||
        FAILED(create->SetDescription(const_cast<LPOLESTR>(error.description.c_str()))) ||
        FAILED(create->SetSource(const_cast<LPOLESTR>(error.source.c_str()))) ||
        FAILED(create->QueryInterface(IID_IErrorInfo, info.PutVoid()))) {
        SetErrorInfo(0, nullptr);
        return;
    }
    SetErrorInfo(0, info.Get());
}

}  // namespace quenby::surrogate
