/*
 * Formats a number in scientific form first, to learn its rounded exponent, and again in fixed
 * form when that exponent allows.
 */
#include "view/cursor_format.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace editor {

namespace {

constexpr int kDigits = 5;

}  // namespace

std::string FiveDigitText(double value) {
    char text[64];
    if (!std::isfinite(value)) {
        std::snprintf(text, sizeof text, "%g", value);
        return text;
    }
    // The scientific form rounds once; its exponent decides the notation.
    std::snprintf(text, sizeof text, "%.*e", kDigits - 1, value);
    const char* const e = std::strchr(text, 'e');
    const int exponent = e == nullptr ? 0 : std::atoi(e + 1);
    if (exponent < -4 || exponent >= kDigits) return text;
    // For 123.456 the exponent 2 leaves two decimals, "123.46"; for 12345 none are left and the #
    // flag keeps the point, "12345.".
    std::snprintf(text, sizeof text, "%#.*f", kDigits - 1 - exponent, value);
    return text;
}

}  // namespace editor
