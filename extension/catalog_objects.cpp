#include "catalog_objects.h"

#include "kept_stores.h"
#include "request_snapshot.h"
#include "trace.h"

namespace quenby::extension {

LentCatalog::LentCatalog(const RequestSnapshot& snapshot)
    : registrations_(snapshot.Registrations()) {
    if (auto kept = Kept().catalogs.objects.TakeAny(registrations_)) {
        catalog_ = std::move(*kept);
        hr_ = S_OK;
        QUENBY_TRACE_KEPT("Portico catalog object", true);
        return;
    }
    QUENBY_TRACE_KEPT("Portico catalog object", false);
    hr_ = CreateClassInstance(snapshot, CLSID_SOAPCat, __uuidof(ISOAPCatalog), catalog_.PutVoid());
    if (SUCCEEDED(hr_) && !catalog_) hr_ = E_NOINTERFACE;
}

LentCatalog::~LentCatalog() {
    // While the registrations cannot be watched (0), each request makes its own.
    if (catalog_) Kept().catalogs.objects.Give(registrations_, std::move(catalog_));
}

}  // namespace quenby::extension
