// Catalog objects kept between requests. A catalog object reads the catalog file's path when
// it is made and looks at the file itself in every operation; so one made under the
// registrations state of this request, which changes with any change below HKLM\Software
// (the path's key among them), answers as a new one would. Each is lent to one request at a
// time, as a new one would be its own.
#pragma once

#include "com_owners.h"
#include "soap_catalog.h"

namespace quenby::extension {

class LentCatalog {
  public:
    // A kept catalog object of that registrations state, or a new one.
    explicit LentCatalog(unsigned long long registrations);
    LentCatalog(const LentCatalog&) = delete;
    LentCatalog& operator=(const LentCatalog&) = delete;
    // Gives it back for a later request of the same state.
    ~LentCatalog();

    // The creation's result; the object is there only when it succeeded.
    HRESULT Result() const { return hr_; }
    ISOAPCatalog* operator->() const { return catalog_.Get(); }

  private:
    unsigned long long registrations_;
    ComPtr<ISOAPCatalog> catalog_;
    HRESULT hr_ = E_UNEXPECTED;
};

// Lets every kept catalog object go (before the extension unloads).
void ReleaseKeptCatalogs();

}  // namespace quenby::extension
