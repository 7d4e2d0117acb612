#include "com_objects.h"

#include "identities.h"

namespace quenby::steerage {
namespace {
const DWORD kAnyContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
}

HRESULT CreateCatalog(ComPtr<ISOAPCatalog>& catalog) {
    return catalog.CreateInstance(kCatalogClsid, kAnyContext);
}

HRESULT CreateEncoder(ComPtr<IEncodeTLB>& encoder) {
    return encoder.CreateInstance(kEncoderClsid, kAnyContext);
}

}  // namespace quenby::steerage
