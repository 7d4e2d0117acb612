// A DATE (days since 1899-12-30 and the fraction of a day, as OLE Automation counts them) as
// xsd:dateTime without a zone, read back to the same bits.
#pragma once

#include <string>

namespace quenby {

// The shortest text that reads back to the same bits, seconds with as many fraction digits
// as that takes. A value between -1 and 0 names the same instant as its magnitude and has
// its text. False for a value that is not finite or lies beyond ten trillion days.
bool DateText(double date, std::string& text);

// YYYY-MM-DDThh:mm:ss with an optional fraction of the second, an optional "-" before the
// year and an optional "Z"; blanks around it are passed over. False for any other text.
bool TextToDate(const std::string& text, double& date);

}  // namespace quenby
