#include "catalog_objects.h"

#include "class_objects.h"

#include <vector>

namespace quenby::extension {
namespace {

// Enough for every thread of a busy web server to have its own.
constexpr std::size_t kMostKept = 64;

struct Kept {
    unsigned long long registrations = 0;
    std::vector<ComPtr<ISOAPCatalog>> idle;
};

CriticalSection g_lock;
// Never destroyed at process exit, when the catalog's module may be gone before this one;
// ReleaseKeptCatalogs empties it while it is loaded.
Kept& g_kept = *new Kept();

}  // namespace

LentCatalog::LentCatalog(unsigned long long registrations) : registrations_(registrations) {
    std::vector<ComPtr<ISOAPCatalog>> outdated;
    {
        Lock guard(g_lock);
        if (g_kept.registrations != registrations) {
            outdated.swap(g_kept.idle);
            g_kept.registrations = registrations;
        } else if (!g_kept.idle.empty()) {
            catalog_ = std::move(g_kept.idle.back());
            g_kept.idle.pop_back();
            hr_ = S_OK;
            return;
        }
    }
    hr_ = CreateClassInstance(registrations, CLSID_SOAPCat, __uuidof(ISOAPCatalog),
                              catalog_.PutVoid());
    if (SUCCEEDED(hr_) && !catalog_) hr_ = E_NOINTERFACE;
}

LentCatalog::~LentCatalog() {
    // While the registrations cannot be watched, each request makes its own.
    if (!catalog_ || registrations_ == 0) return;
    try {
        Lock guard(g_lock);
        if (g_kept.registrations == registrations_ && g_kept.idle.size() < kMostKept)
            g_kept.idle.push_back(std::move(catalog_));
    } catch (...) {
        // Not kept: a later request makes a new one.
    }
}

void ReleaseKeptCatalogs() {
    std::vector<ComPtr<ISOAPCatalog>> dropped;
    Lock guard(g_lock);
    dropped.swap(g_kept.idle);
}

}  // namespace quenby::extension
