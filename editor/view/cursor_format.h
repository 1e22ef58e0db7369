#pragma once

#include <string>

namespace editor {

// A number with five significant digits and the decimal point always shown:
// fixed notation for exponents -4 to 4, otherwise "d.dddde+XX". The
// exponent is taken after rounding, so 99999.5 carries to "1.0000e+05".
// Written out here because the C library's "%#.5g" loses the digits at that
// carry ("1.e+05").
std::string FiveDigitText(double value);

}  // namespace editor
