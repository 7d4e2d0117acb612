#include "catalog_objects.h"

#include "kept_stores.h"
#include "request_snapshot.h"

namespace quenby::extension {

LentCatalog::LentCatalog(const RequestSnapshot& snapshot)
    : registrations_(snapshot.Registrations()) {
    catalog_ = Kept().catalogs.objects.Take(registrations_);
    if (catalog_) {
        hr_ = S_OK;
        return;
    }
    hr_ = CreateClassInstance(snapshot, CLSID_SOAPCat, __uuidof(ISOAPCatalog), catalog_.PutVoid());
    if (SUCCEEDED(hr_) && !catalog_) hr_ = E_NOINTERFACE;
}

LentCatalog::~LentCatalog() {
    // While the registrations cannot be watched, each request makes its own.
    if (registrations_ != 0) Kept().catalogs.objects.Give(std::move(catalog_), registrations_);
}

}  // namespace quenby::extension
