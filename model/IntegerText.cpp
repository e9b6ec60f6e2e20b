/*
 * Turns text into a 32-bit signed integer and back. ReadInteger strips leading spaces and one
 * sign, then the prefix decides between the hexadecimal and the decimal reader, which both reject
 * an empty run of digits or a foreign character. The sign is applied last, because the two kinds
 * of number have different range rules.
 */
#include "IntegerText.h"

#include <charconv>

namespace {
constexpr int MaxSignificantHexDigits = 8;
// This is 2^31, one more than INT32_MAX, so that "-2147483648" can be read.
constexpr std::uint64_t MaxDecimalMagnitude = 2147483648u;

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Leading zeros are free; only the digits from the first non-zero one count.
std::optional<std::uint32_t> ReadHexPattern(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint32_t pattern = 0;
    int significant = 0;
    for (const char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        if (significant > 0 || digit != 0)
            ++significant;
        // Checked before the shift, so no significant digit is pushed out of the 32 bits.
        if (significant > MaxSignificantHexDigits)
            return std::nullopt;
        pattern = (pattern << 4) | static_cast<std::uint32_t>(digit);
    }
    return pattern;
}

// Stops as soon as the magnitude leaves the range, so any number of digits is safe.
std::optional<std::int64_t> ReadDecimalMagnitude(std::string_view digits) {
    if (digits.empty())
        return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Cannot overflow: the magnitude is at most 2^31 here, and ten times that plus 9 fits
        // easily in 64 bits.
        magnitude = magnitude * 10 + static_cast<std::uint64_t>(c - '0');
        if (magnitude > MaxDecimalMagnitude)
            return std::nullopt;
    }
    return static_cast<std::int64_t>(magnitude);
}

std::int32_t FromBitPattern(std::uint32_t pattern) {
    const auto wide = static_cast<std::int64_t>(pattern);
    // The subtraction is done in 64 bits: 0xFFFFFFFF becomes 4294967295 - 4294967296 = -1.
    return static_cast<std::int32_t>(pattern > 0x7FFFFFFFu ? wide - 0x100000000LL : wide);
}

std::optional<std::string_view> AfterHexPrefix(std::string_view text) {
    if (!text.empty() && (text[0] == '$' || text[0] == 'x' || text[0] == 'X'))
        return text.substr(1);
    // A leading 0 without an x is no prefix, so "012" goes on to the decimal reader and gives 12.
    if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        return text.substr(2);
    return std::nullopt;
}
} // namespace

std::optional<std::int32_t> ReadInteger(std::string_view text) {
    const auto start = text.find_first_not_of(' ');
    // Text of spaces only is cut to nothing and fails later as a decimal without digits.
    text.remove_prefix(start == std::string_view::npos ? text.size() : start);
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+'))
        text.remove_prefix(1);

    if (const auto hexDigits = AfterHexPrefix(text)) {
        const auto pattern = ReadHexPattern(*hexDigits);
        if (!pattern)
            return std::nullopt;
        // A minus sign negates a hexadecimal number too (modulo 2^32), so "-$1"
        // means -1 just as "-1" does.
        return FromBitPattern(negative ? 0u - *pattern : *pattern);
    }

    const auto magnitude = ReadDecimalMagnitude(text);
    if (!magnitude)
        return std::nullopt;
    const std::int64_t value = negative ? -*magnitude : *magnitude;
    // Of the magnitudes let through, only an unsigned or "+" 2147483648 is turned away here.
    if (value > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(value);
}

std::int32_t ReadIntegerOr(std::string_view text, std::int32_t fallback) {
    return ReadInteger(text).value_or(fallback);
}

std::string WriteInteger(std::int32_t value) {
    // The longest result, "-2147483648", has 11 characters. to_chars writes no terminator, so the
    // length comes from result.ptr.
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}
