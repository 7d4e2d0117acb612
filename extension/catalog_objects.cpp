#include "catalog_objects.h"

#include "class_objects.h"
#include "kept_objects.h"

namespace quenby::extension {
namespace {

// Enough for every thread of a busy web server to have its own.
KeptObjects<ISOAPCatalog>& g_kept = *new KeptObjects<ISOAPCatalog>(64);

}  // namespace

LentCatalog::LentCatalog(unsigned long long registrations) : registrations_(registrations) {
    catalog_ = g_kept.Take(registrations);
    if (catalog_) {
        hr_ = S_OK;
        return;
    }
    hr_ = CreateClassInstance(registrations, CLSID_SOAPCat, __uuidof(ISOAPCatalog),
                              catalog_.PutVoid());
    if (SUCCEEDED(hr_) && !catalog_) hr_ = E_NOINTERFACE;
}

LentCatalog::~LentCatalog() {
    // While the registrations cannot be watched, each request makes its own.
    if (registrations_ != 0) g_kept.Give(std::move(catalog_), registrations_);
}

void ReleaseKeptCatalogs() { g_kept.Clear(); }

}  // namespace quenby::extension
