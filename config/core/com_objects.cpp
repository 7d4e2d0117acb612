#include "com_objects.h"

#include "com_owners.h"
#include "encode_tlb.h"
#include "soap_catalog.h"

namespace quenby::config {
namespace {
const DWORD kAnyContext = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER;
}

HRESULT CreateCatalog(ComPtr<ISOAPCatalog>& catalog) {
    return catalog.CreateInstance(CLSID_SOAPCat, kAnyContext);
}

HRESULT CreateEncoder(ComPtr<IEncodeTLB>& encoder) {
    return encoder.CreateInstance(CLSID_Quillery, kAnyContext);
}

}  // namespace quenby::config
