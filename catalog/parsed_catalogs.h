// Parsed catalog files kept between read-only operations, for as long as the file on disk is
// the one that was parsed. Each use first looks at the file's identity, so a save by anyone
// (a new file moved into place) or an edit is seen by the next operation. Documents are lent
// to one caller at a time: the DOM is not read from two threads at once.
#pragma once

#include "file_identity.h"
#include "com_owners.h"
#include "xml_dom.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <string>

namespace quenby::catalog {

// What a read-only operation found: its result and the text it gives back, if any.
struct CatalogAnswer {
    HRESULT hr = S_FALSE;
    std::optional<std::wstring> text;
};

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

    // The answer to a question of this document (an operation and its arguments, each given
    // whole): worked out by `work` the first time, and remembered with the document for as
    // long as the file is unchanged. What `work` throws is passed on and not remembered.
    template <class F>
    CatalogAnswer Ask(wchar_t operation, std::initializer_list<std::wstring> arguments, F&& work) {
        if (!identity_) return work();
        std::wstring question(1, operation);
        std::size_t length = 1;
        for (const std::wstring& a : arguments) length += a.size() + 12;
        question.reserve(length);
        for (const std::wstring& a : arguments) {
            question += std::to_wstring(a.size());
            question += L':';
            question += a;
        }
        auto it = answers_.find(question);
        if (it != answers_.end()) return it->second;
        CatalogAnswer answer = work();
        if (answers_.size() >= kMostAnswers) answers_.clear();
        answers_.emplace(std::move(question), answer);
        return answer;
    }

    // Every kept document dropped (for a process that is about to unload the module).
    static void Forget();

  private:
    std::wstring path_;
    std::optional<FileIdentity> identity_;
    ComPtr<IXMLDOMDocument> doc_;
    std::map<std::wstring, CatalogAnswer> answers_;
    static constexpr std::size_t kMostAnswers = 256;
};

}  // namespace quenby::catalog
