#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reads one integer from a whole text: leading spaces (only character 32),
// one optional sign, then either a hexadecimal number after "$", "x", "X",
// "0x" or "0X" (at most eight significant digits, taken as a 32-bit pattern)
// or a decimal number within the 32-bit signed range. Anything else fails.
// A "-" negates a hexadecimal number too, modulo 2^32: "-$1" reads as -1.
std::optional<std::int32_t> ReadInteger(std::string_view text);

// ReadInteger with a fallback for text that breaks the rules.
std::int32_t ReadIntegerOr(std::string_view text, std::int32_t fallback);

// Signed decimal, no leading zeros or blanks; independent of the locale.
std::string WriteInteger(std::int32_t value);
