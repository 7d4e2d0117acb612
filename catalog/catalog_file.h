// Where the catalog file is and how it is loaded and saved whole.
#pragma once

#include "com_owners.h"
#include "xml_dom.h"

#include <string>

namespace quenby::catalog {

// The default value of HKLM\Software\Quenby\SOAP\CatalogFile, read as ANSI text of at most
// 260 bytes. Throws HResultError with the registry error (a missing key gives
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)). The value read is kept, and read again after
// any change below HKLM\Software.
std::string ReadCatalogPath();

class CatalogFile {
  public:
    explicit CatalogFile(const std::string& ansiPath);

    // A document holding the file as it is now. The document is this object's own and each
    // load replaces its whole content, so it is valid until the next load; callers serialise
    // their loads. Throws the loader's failure HRESULT, or E_UNEXPECTED when the loader only
    // reports that the file did not load.
    ComPtr<IXMLDOMDocument> Load();

    // Writes the document beside the file, then puts it in the file's place in one step, so
    // that the file is always either the old or the new document, whatever happens meanwhile.
    // Callers serialise savers with the machine lock (catalog_lock.h).
    void Save(IXMLDOMDocument* doc) const;

    const std::wstring& Path() const { return path_; }

  private:
    std::wstring path_;
    // Made on the first load: a new document per load costs about as much as the load.
    ComPtr<IXMLDOMDocument> doc_;
};

}  // namespace quenby::catalog
