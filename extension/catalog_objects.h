// Catalog objects kept between requests. A catalog object reads the catalog file's path when
// it is made and looks at the file itself in every operation; so one made under the
// registrations of this request's snapshot, which change with any change below HKLM\Software
// (the path's key among them), answers as a new one would. Each is lent to one request at a
// time, as a new one would be its own.
#pragma once

#include "com_owners.h"
#include "kept_pool.h"
#include "soap_catalog.h"

namespace quenby::extension {

class RequestSnapshot;

// The store (a member of kept_stores.h); enough for every thread of a busy web server to have
// its own.
struct KeptCatalogs {
    KeptPool<ComPtr<ISOAPCatalog>, unsigned long long> objects{64};
};

class LentCatalog {
  public:
    // A kept catalog object of the snapshot's registrations, or a new one.
    explicit LentCatalog(const RequestSnapshot& snapshot);
    LentCatalog(const LentCatalog&) = delete;
    LentCatalog& operator=(const LentCatalog&) = delete;
    // Gives it back for a later request under the same registrations.
    ~LentCatalog();

    // The creation's result; the object is there only when it succeeded.
    HRESULT Result() const { return hr_; }
    ISOAPCatalog* operator->() const { return catalog_.Get(); }

  private:
    unsigned long long registrations_;
    ComPtr<ISOAPCatalog> catalog_;
    HRESULT hr_ = E_UNEXPECTED;
};

}  // namespace quenby::extension
