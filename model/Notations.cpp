/*
 * Writes a colour as text in one of twelve notations and reads such text back. The index picks a
 * row of the Notations table, whose family chooses the writer or reader and whose bgr flag sets
 * the byte order. Both directions pass through a number: NumberFromColour and ColourFromNumber
 * deal with the byte order, so the writers and readers between them handle digits only. Reading is
 * looser than writing, and a number wider than 24 bits loses its top byte on the way to a colour.
 */
#include "Notations.h"

#include "CommaList.h"
#include "IntegerText.h"

#include <charconv>

const std::array<std::string_view, BaseNotationCount> BaseNotationNames = {
    "RGB (n, n, n)", "RGB (0x, 0x, 0x)", "RGB (n)",  "RGB (0x)",
    "RGB (bin)",     "HTML (UC)",        "HTML (LC)"};

const std::array<std::string_view, NotationCount - BaseNotationCount> BgrNotationNames = {
    "BGR (n, n, n)", "BGR (0x, 0x, 0x)", "BGR (n)", "BGR (0x)", "BGR (bin)"};

namespace {
enum class Family { DecimalComponents, HexComponents, DecimalNumber, HexNumber, Binary, Html };

struct Notation {
    Family family;
    bool bgr;       // blue is the first component and the high byte of the number
    bool lowerCase; // hexadecimal letters a-f instead of A-F
};

// The position is the notation index: the seven base notations, then the five BGR ones. The rows
// must stay in step with the two name arrays above, as nothing but the order links them. Html has
// no BGR twin.
constexpr std::array<Notation, NotationCount> Notations = {{
    {Family::DecimalComponents, false, false},
    {Family::HexComponents, false, false},
    {Family::DecimalNumber, false, false},
    {Family::HexNumber, false, false},
    {Family::Binary, false, false},
    {Family::Html, false, false},
    {Family::Html, false, true},
    {Family::DecimalComponents, true, false},
    {Family::HexComponents, true, false},
    {Family::DecimalNumber, true, false},
    {Family::HexNumber, true, false},
    {Family::Binary, true, false},
}};

constexpr int BinaryDigits = 24;
constexpr std::uint32_t LowBits = 0xFFFFFF;

std::optional<Notation> NotationAt(int index) {
    if (index < 0 || index >= NotationCount)
        return std::nullopt;
    return Notations[static_cast<std::size_t>(index)];
}

// The 24-bit number in the notation's byte order: 0xRRGGBB, or 0xBBGGRR
// (the colour value itself) for the BGR notations.
std::uint32_t NumberFromColour(TColor colour, bool bgr) {
    // For the colour 0x332211, red is 0x11 and blue 0x33, so the result is 0x112233, or 0x332211
    // with bgr.
    const auto c = SplitColour(colour);
    return bgr ? (colour & LowBits)
               : (std::uint32_t(c.red) << 16) | (std::uint32_t(c.green) << 8) |
                     std::uint32_t(c.blue);
}

// The inverse of NumberFromColour. Both branches drop the top byte, so "-1" in a whole-number
// notation arrives as 0xFFFFFFFF and gives white.
TColor ColourFromNumber(std::uint32_t number, bool bgr) {
    if (bgr)
        return number & LowBits;
    return ((number >> 16) & 0xFF) | (number & 0xFF00) | ((number & 0xFF) << 16);
}

std::string Decimal(std::uint32_t value) {
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

// Exactly the given number of digits, leading zeros kept.
std::string Hex(std::uint32_t value, int digits, bool lowerCase) {
    const char* digitChars = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string text;
    // The highest digit comes first: six digits start at shift 20 and end at 0. Higher digits of a
    // larger value are left out.
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        text += digitChars[(value >> shift) & 0xF];
    return text;
}

std::string WriteComponents(std::uint32_t number, bool hex) {
    std::string text;
    // The number is already in the notation's byte order, so going from the high byte down gives
    // the right sequence for RGB and BGR alike.
    for (int shift = 16; shift >= 0; shift -= 8) {
        if (shift != 16)
            text += ", ";
        const std::uint32_t component = (number >> shift) & 0xFF;
        text += hex ? "0x" + Hex(component, 2, false) : Decimal(component);
    }
    return text;
}

std::string WriteBinary(std::uint32_t number) {
    std::string text(BinaryDigits, '0');
    for (int bit = 0; bit < BinaryDigits; ++bit)
        if (number & (1u << bit))
            text[static_cast<std::size_t>(BinaryDigits - 1 - bit)] = '1';
    return text;
}

std::string WriteNumber(const Notation& notation, std::uint32_t number) {
    switch (notation.family) {
    case Family::DecimalComponents:
        return WriteComponents(number, false);
    case Family::HexComponents:
        return WriteComponents(number, true);
    case Family::DecimalNumber:
        return Decimal(number);
    case Family::HexNumber:
        return "0x" + Hex(number, 6, false);
    case Family::Binary:
        return WriteBinary(number);
    case Family::Html:
        return "#" + Hex(number, 6, notation.lowerCase);
    }
    return {};
}

// Each of the first three items gives one byte (its low 8 bits), the first
// one the highest; items after the third are ignored.
std::optional<std::uint32_t> ReadComponents(std::string_view text) {
    const auto items = SplitCommaList(text);
    if (items.size() < 3)
        return std::nullopt;
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < 3; ++i) {
        // ReadInteger finds the base of each item by its prefix, so decimal and hexadecimal items
        // may be mixed in either component notation.
        const auto value = ReadInteger(items[i]);
        if (!value)
            return std::nullopt;
        // An item outside 0..255 wraps instead of failing: "256" gives 0 and "-1" gives 255.
        number = (number << 8) | (static_cast<std::uint32_t>(*value) & 0xFF);
    }
    return number;
}

std::optional<std::uint32_t> ReadWholeNumber(std::string_view text) {
    const auto value = ReadInteger(text);
    if (!value)
        return std::nullopt;
    // A negative value keeps its 32-bit pattern, of which ColourFromNumber later uses the low 24
    // bits.
    return static_cast<std::uint32_t>(*value);
}

// Never fails: only the first 24 characters count, right-aligned, and any
// character other than "1" is a zero bit.
std::uint32_t ReadBinary(std::string_view text) {
    text = text.substr(0, BinaryDigits);
    std::uint32_t number = 0;
    // "101" gives 5. A blank among the first 24 characters takes up a digit place as a zero.
    for (const char c : text)
        number = (number << 1) | (c == '1' ? 1u : 0u);
    return number;
}

// Only the text after the last "#" counts, and it must be bare hexadecimal digits.
std::optional<std::uint32_t> ReadHtml(std::string_view text) {
    const auto hash = text.rfind('#');
    if (hash != std::string_view::npos)
        text.remove_prefix(hash + 1);
    // The added prefix makes ReadInteger take the rest as hexadecimal, so a sign, a blank or
    // another prefix in it fails as a foreign digit, and "#" alone fails for lack of digits. Short
    // forms are not widened: "#FFF" is 0x000FFF.
    return ReadWholeNumber("0x" + std::string(text));
}

std::optional<std::uint32_t> ReadNumber(const Notation& notation, std::string_view text) {
    switch (notation.family) {
    case Family::DecimalComponents:
    case Family::HexComponents:
        return ReadComponents(text);
    // Both families share one reader, so the text's own prefix, not the notation, decides the
    // base.
    case Family::DecimalNumber:
    case Family::HexNumber:
        return ReadWholeNumber(text);
    case Family::Binary:
        return ReadBinary(text);
    case Family::Html:
        return ReadHtml(text);
    }
    return std::nullopt;
}
} // namespace

std::optional<std::string> WriteColour(int notation, TColor colour) {
    const auto chosen = NotationAt(notation);
    if (!chosen)
        return std::nullopt;
    return WriteNumber(*chosen, NumberFromColour(colour, chosen->bgr));
}

std::optional<TColor> ReadColour(int notation, std::string_view text) {
    const auto chosen = NotationAt(notation);
    if (!chosen)
        return std::nullopt;
    const auto number = ReadNumber(*chosen, text);
    if (!number)
        return std::nullopt;
    return ColourFromNumber(*number, chosen->bgr);
}
