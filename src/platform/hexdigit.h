#pragma once

namespace tomekeeper {

// The value of one hexadecimal digit in either case, or -1 when the character is none; shared by the
// readers of escaped text (quoted-printable vCard values, JSON \u escapes).
constexpr int hexDigitValue(int c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace tomekeeper
