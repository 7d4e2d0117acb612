// Documents used again for texts of one shape. A document that holds a text of a value
// skeleton (skeleton.h) takes the next text of that skeleton by setting the data of its
// value runs' text nodes, which gives the tree a load of that text would have made, without
// the parse. A tree is held for this only after it was checked: one text node per run, in
// document order, each with the data the run loads as, and nothing but elements and text.
// Any other text, and any text when the check failed, is loaded as always.
#pragma once

#include "com_owners.h"
#include "errors.h"
#include "kept_pool.h"
#include "system_owners.h"
#include "skeleton.h"

#include <msxml2.h>

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace quenby::xml {

class HeldDocuments {
  public:
    // A new, empty document for this use; throws when none can be made.
    using Make = ComPtr<IXMLDOMDocument> (*)();
    // When a lent document's tree is freed: as the lease goes, or while it is idle, by
    // EmptyOneIdle (for a user that has a wait to do it in).
    enum class Emptying { OnReturn, WhenIdle };
    // `use` names the documents in the trace ("Portico request").
    HeldDocuments(std::size_t most, Make make, Emptying emptying = Emptying::OnReturn,
                  const char* use = "held")
        : idle_(most), make_(make), emptying_(emptying), use_(use) {}
    HeldDocuments(const HeldDocuments&) = delete;
    HeldDocuments& operator=(const HeldDocuments&) = delete;

    // One document lent to one user; given back when it goes.
    class Lease;

    // Frees the tree of one idle document that holds a tree but no text to reuse, so that
    // the next load into it need not.
    void EmptyOneIdle();
    // Lets every idle document go (for a module that may unload).
    void Clear();

  private:
    struct Held {
        ComPtr<IXMLDOMDocument> doc;
        std::string skeleton;  // empty: nothing to reuse
        std::vector<ComPtr<IXMLDOMCharacterData>> values;
        std::vector<std::string> data;  // what each holds now
        bool loaded = false;            // may hold a tree: emptying it frees something
        // Nothing of the tree is reused any more.
        void Forget();
    };
    // An idle document, one holding a text of `skeleton` when there is one (else any when
    // `any`); one without a document when none fits.
    Held Take(const std::string* skeleton, bool any);
    void Give(Held held) noexcept;
    // True for a skeleton seen before: a tree is checked and held from its second text on,
    // so that texts whose skeleton is new each time cost no check.
    bool SeenBefore(const std::string& skeleton);

    KeptPool<Held, NoStamp> idle_;
    CriticalSection lock_;  // for seen_
    std::unordered_set<std::size_t> seen_;
    Make make_;
    Emptying emptying_;
    const char* use_;
};

// What a document holds after a load it refused is not known: a lease lets such a document
// go and holds a new, empty one in its place, so that a refused text finds nothing and no
// later user is lent it. Given back, its tree is freed as its pool says (Emptying).
class HeldDocuments::Lease {
  public:
    // An idle document or a new one; throws when none can be made.
    explicit Lease(HeldDocuments& from);
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    ~Lease();

    IXMLDOMDocument* Get() const { return held_.doc.Get(); }
    // The same answer and the same tree as LoadUtf8Text of the bytes.
    bool LoadUtf8(const char* bytes, std::size_t size);
    // The same as LoadText.
    bool LoadText(const std::wstring& text);
    // Frees the tree now, unless it holds a text whose next of the same shape reuses it.
    void Empty();

  private:
    bool Refill(const char* bytes, std::size_t size);
    // A new, empty document in place of the lent one, which is let go.
    void ReplaceByNew();
    // `load`'s answer; a refusal or a throw replaces the document.
    template <class Load>
    bool Replacing(Load load);

    HeldDocuments& from_;
    Held held_;
};

}  // namespace quenby::xml
