// The catalog and the encoder, created by class as their servers register them.
#pragma once

#include "com_owners.h"

#include <encode_tlb.h>
#include <soap_catalog.h>

namespace quenby::config {

HRESULT CreateCatalog(ComPtr<ISOAPCatalog>& catalog);
HRESULT CreateEncoder(ComPtr<IEncodeTLB>& encoder);

}  // namespace quenby::config
