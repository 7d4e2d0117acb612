// How values are written as the text of an element and read back, the same on both sides of
// a call: every UTF-16 string that XML can carry, and numbers to the last bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quenby {

// True when XML 1.0 can carry every character: tab, LF, CR, U+0020 to U+D7FF, U+E000 to
// U+FFFD and whole surrogate pairs. Other control characters, lone surrogates, U+FFFE and
// U+FFFF have no form in an XML document.
bool IsXmlText(const wchar_t* text, std::size_t length);

// UTF-8 text as character data: "&", "<" and ">" as entity references, and CR as a
// character reference, which a parser keeps where it turns a literal CR into LF.
std::string EscapeCharacterData(const std::string& utf8);

// UTF-8 text for Element::SetContents with cdata true: "]]>" is split across two sections,
// and each CR stands between sections as a character reference.
std::string CdataContents(const std::string& utf8);

// The shortest text that reads back to the same bits; INF, -INF and NaN for the values that
// have no digits (the xsd:float and xsd:double forms).
std::string FloatText(float value);
std::string DoubleText(double value);

// Read any decimal or exponent text (C strtod rules: leading blanks, sign, digits up to the
// first other character, 0 when there are none), and INF, -INF and NaN in the xsd forms
// and the forms the C runtime writes ("inf", "1.#INF", "-1.#IND", ...).
float TextToFloat(const std::string& text);
double TextToDouble(const std::string& text);

// A NaN's text is "NaN" whatever its bits. For a NaN whose bits are not those that
// TextToFloat or TextToDouble make of "NaN", its bits as 8 (or 16) upper-case hexadecimal
// digits, carried beside the text; empty for every other value. By address: an x87 load
// would quiet a signalling NaN.
std::string FloatNanBits(const float* value);
std::string DoubleNanBits(const double* value);

// When *value is a NaN and `hex` is such digits naming a NaN of its width, *value takes
// those bits; otherwise it is left as it is.
void RestoreFloatNanBits(const std::string& hex, float* value);
void RestoreDoubleNanBits(const std::string& hex, double* value);

// C atoi rules, keeping the low 32 bits of the number read, so an unsigned text such as
// 4294967295 gives the same bits as its signed counterpart -1.
std::int32_t TextToInt32(const std::string& text);

}  // namespace quenby
