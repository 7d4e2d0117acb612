// The names and texts a writer may put into markup knowing, without a parse, that every
// XML 1.0 parser takes them. A text written of these alone, with its values as value_text.h
// writes them (only characters XML carries, each reserved one as a reference), is
// well-formed, so its writer need not ask the DOM. Of any other name or text only the DOM
// can tell, and its answer cannot be worked out beforehand: which characters beyond ASCII a
// name may hold differs between the editions of XML 1.0, and so between DOMs; DOMs differ
// in which namespace errors they refuse (the platform's takes an undeclared prefix); and a
// DOM refuses names and values past sizes of its own (the platform's takes no name of more
// than 50,000 characters).
#pragma once

#include <cstddef>
#include <string_view>

namespace quenby {

// The longest name a writer vouches for.
inline constexpr std::size_t kMostPlainName = 256;
// The longest whole text a writer vouches for. A longer one is left to the DOM, which may
// refuse it for want of memory.
inline constexpr std::size_t kMostVouchedText = std::size_t{1} << 20;

// A name without a prefix: an ASCII letter or "_", then ASCII letters, digits, "_", "-"
// and ".", at most kMostPlainName characters.
bool IsPlainName(std::string_view name);

// A plain name that a packet may declare as a prefix beside its standard ones: none of
// those, and not beginning with "xml" in any case (XML reserves those).
bool IsPlainPrefix(std::string_view prefix);

// Text that stands as it is in an attribute value and in character data, and declares a
// namespace: one or more ASCII letters, digits and "{}-:._#/" (an IID text, and a namespace
// made of one and a plain name).
bool IsPlainText(std::string_view text);
bool IsPlainText(std::wstring_view text);

}  // namespace quenby
