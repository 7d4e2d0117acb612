// Random values and names of every kind a writer of SOAP messages can be given, the same
// sequence on every run, for comparing what a writer says of its text with what the DOM says.
#pragma once

#include "bit_patterns.h"

#include <string>

namespace quenby::test {

class MarkupFuzz {
  public:
    explicit MarkupFuzz(unsigned long long seed) { bits_.state ^= seed; }

    // True about once in n times.
    bool OneIn(unsigned n) { return Below(n) == 0; }
    unsigned Below(unsigned n) { return static_cast<unsigned>(bits_.Next() % n); }
    unsigned long long Bits() { return bits_.Next(); }

    // UTF-16 code units of every class: printable ASCII, the characters XML reserves, "]]>",
    // tab, LF and CR, the other controls, DEL and C1, letters beyond ASCII, U+FFFD, the
    // noncharacters U+FFFE and U+FFFF, lone surrogates of either half and whole pairs. Most
    // are short; now and then one runs to thousands of characters, and rarely past the
    // longest text a writer vouches for.
    std::wstring Value();

    // A name in the ANSI code page as a type library or a namespace setting may hold it:
    // mostly letters, digits, "_", "-" and ".", now and then one no plain name is (a digit
    // first, a blank, a reserved or non-ASCII character, a prefix, empty, very long, one of
    // the SOAP prefixes, one beginning with "xml").
    std::string Name();

    // An IID text in the form StringFromGUID2 writes, now and then in another.
    std::wstring IidText();

  private:
    void AppendUnit(std::wstring& out);
    PatternGenerator bits_;
};

}  // namespace quenby::test
