// Text that the platform's parser takes without a single error or fatal error: elements,
// attributes, character data, the predefined and character references and CDATA sections,
// with every namespace prefix declared, in bounds well inside the parser's own. Anything
// else, however harmless, counts as not plain, and the DOM layer parses it alone.
#pragma once

#include <string_view>

namespace quenby::xml {

// `encoding`: the one encoding name an XML declaration may carry (compared without regard
// to case), or null when a declaration may name none.
bool IsPlainMarkup(std::wstring_view text, const wchar_t* encoding = nullptr);

}  // namespace quenby::xml
