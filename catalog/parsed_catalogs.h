// Parsed catalog files kept between read-only operations, for as long as the file on disk is
// the one that was parsed. Each use first looks at the file's identity, so a save by anyone
// (a new file moved into place) or an edit is seen by the next operation. Documents are lent
// to one caller at a time: the DOM is not read from two threads at once.
#pragma once

#include "file_identity.h"
#include "raii.h"
#include "xml_dom.h"

#include <optional>
#include <string>

namespace quenby::catalog {

class ParsedCatalog {
  public:
    // The file as it is now: a kept document when the file has not changed since it was
    // parsed, else a new parse. Throws as CatalogFile::Load does when the file does not load.
    explicit ParsedCatalog(const std::wstring& path);
    ParsedCatalog(const ParsedCatalog&) = delete;
    ParsedCatalog& operator=(const ParsedCatalog&) = delete;
    // Gives the document back for the next reader. Callers must not have changed it.
    ~ParsedCatalog();

    IXMLDOMDocument* Document() const { return doc_.Get(); }

    // Every kept document dropped (for a process that is about to unload the module).
    static void Forget();

  private:
    std::wstring path_;
    std::optional<FileIdentity> identity_;
    ComPtr<IXMLDOMDocument> doc_;
};

}  // namespace quenby::catalog
