/*
 * Checks how colours are written to and read from numbered text notations. One table gives the
 * exact text of five colours in each notation, another lists texts with the colour they must give
 * or no value when they are rejected. A last test sends a repeatable spread of colours through the
 * writer and back through the reader. Throughout, a notation is a plain index: the RGB and HTML
 * forms come first and the BGR forms follow, so the order of the name lists, the rows and the
 * constants must stay in step.
 */
#include "model/Notations.h"

#include <gtest/gtest.h>

#include <climits>

namespace {
constexpr TColor White = 0xFFFFFF;
constexpr TColor Orange = 0x0080FF;   // red 255, green 128, blue 0
constexpr TColor Sequence = 0x563412; // red 18, green 52, blue 86
constexpr TColor Black = 0x000000;

// Puts red in the lowest byte: Rgb(255, 128, 0) is 0xFF | 0x8000 = 0x0080FF. Nothing is masked, so
// each component must lie in 0 to 255 or it spills into its neighbour.
constexpr TColor Rgb(int red, int green, int blue) {
    return TColor(red) | (TColor(green) << 8) | (TColor(blue) << 16);
}

TEST(NotationNames, AreTheListItemsInIndexOrder) {
    EXPECT_EQ(BaseNotationNames,
              (std::array<std::string_view, 7>{"RGB (n, n, n)", "RGB (0x, 0x, 0x)", "RGB (n)",
                                               "RGB (0x)", "RGB (bin)", "HTML (UC)", "HTML (LC)"}));
    // There is no BGR form of HTML, so this list has five entries. An entry's notation index is
    // its position here plus 7, the length of the list above.
    EXPECT_EQ(BgrNotationNames,
              (std::array<std::string_view, 5>{"BGR (n, n, n)", "BGR (0x, 0x, 0x)", "BGR (n)",
                                               "BGR (0x)", "BGR (bin)"}));
}

struct WriteRow {
    TColor colour;
    // The position in the array is the notation index, so a new notation or a changed order means
    // editing each row.
    std::array<std::string_view, NotationCount> texts;
};

// The RGB numbers have red in the high byte, the reverse of the stored value. Orange is stored as
// 0x0080FF = 33023, which is its BGR number, while its RGB number is 0xFF8000 = 16744448.
// Hexadecimal and binary texts keep their leading zeros, and decimal ones do not.
const WriteRow WriteRows[] = {
    {White,
     {"255, 255, 255", "0xFF, 0xFF, 0xFF", "16777215", "0xFFFFFF", "111111111111111111111111",
      "#FFFFFF", "#ffffff", "255, 255, 255", "0xFF, 0xFF, 0xFF", "16777215", "0xFFFFFF",
      "111111111111111111111111"}},
    {Orange,
     {"255, 128, 0", "0xFF, 0x80, 0x00", "16744448", "0xFF8000", "111111111000000000000000",
      "#FF8000", "#ff8000", "0, 128, 255", "0x00, 0x80, 0xFF", "33023", "0x0080FF",
      "000000001000000011111111"}},
    {Sequence,
     {"18, 52, 86", "0x12, 0x34, 0x56", "1193046", "0x123456", "000100100011010001010110",
      "#123456", "#123456", "86, 52, 18", "0x56, 0x34, 0x12", "5649426", "0x563412",
      "010101100011010000010010"}},
    {Black,
     {"0, 0, 0", "0x00, 0x00, 0x00", "0", "0x000000", "000000000000000000000000", "#000000",
      "#000000", "0, 0, 0", "0x00, 0x00, 0x00", "0", "0x000000", "000000000000000000000000"}},
    // letters a-f in both hexadecimal cases; decimal components of one, two and three digits
    {Rgb(10, 171, 205),
     {"10, 171, 205", "0x0A, 0xAB, 0xCD", "699341", "0x0AABCD", "000010101010101111001101",
      "#0AABCD", "#0aabcd", "205, 171, 10", "0xCD, 0xAB, 0x0A", "13478666", "0xCDAB0A",
      "110011011010101100001010"}},
};

TEST(WriteColour, WritesEachNotationExactly) {
    for (const auto& row : WriteRows)
        for (int notation = 0; notation < NotationCount; ++notation)
            EXPECT_EQ(WriteColour(notation, row.colour), row.texts[std::size_t(notation)])
                << "colour " << std::hex << row.colour << " notation " << std::dec << notation;
}

// White with 0xFF000000 added is 0xFFFFFFFF, and its decimal text must still be 16777215, not -1
// or 4294967295.
TEST(WriteColour, IgnoresTheTopByte) {
    for (const TColor colour : {Orange, Sequence, White, Black})
        for (const TColor top : {0x01000000u, 0x80000000u, 0xFF000000u})
            for (int notation = 0; notation < NotationCount; ++notation)
                EXPECT_EQ(WriteColour(notation, colour | top), WriteColour(notation, colour))
                    << std::hex << (colour | top) << " notation " << std::dec << notation;
}

TEST(WriteColour, WritesNothingOutsideTheTwelveNotations) {
    // NotationCount is the first index past the end, and the extreme integers catch a range check
    // that does arithmetic on the index.
    for (const int notation : {INT_MIN, -1, NotationCount, 13, INT_MAX})
        EXPECT_EQ(WriteColour(notation, Orange), std::nullopt) << notation;
}

struct ReadCase {
    int notation;
    std::string_view text;
    // No value means that the text is rejected. That differs from black, which is a valid result
    // of 0.
    std::optional<TColor> want;
};

constexpr int RgbComponents = 0, RgbHexComponents = 1, RgbNumber = 2, RgbHexNumber = 3,
              RgbBinary = 4, HtmlUpper = 5, HtmlLower = 6, BgrComponents = 7, BgrHexComponents = 8,
              BgrNumber = 9, BgrHexNumber = 10, BgrBinary = 11;

// Numbers are read as 32-bit integers first and cut down afterwards. In "256, -1, 0x1FF" the low
// bytes are 0, 255 and 255, but 2147483648 is rejected because the read itself fails. Blanks
// follow the same reader: a leading one inside quotes is skipped, a trailing one breaks the item.
// Comma notations ignore items after the third, whereas a single number must fill the whole text.
// Binary takes the first 24 characters, so "1x1" counts as 101 and gives blue 5. HTML "#fff" is
// the number 0x000FFF, not a doubled shorthand, hence green 15 and blue 255.
const ReadCase ReadCases[] = {
    // comma notations: separators, quotes, item counts
    {RgbComponents, "255, 128, 0", Orange},
    {RgbComponents, "255,128,0", Orange},
    {RgbComponents, "255 128 0", Orange},
    {RgbComponents, "\t255\n128\r0 ", Orange},
    {RgbComponents, R"("255" "128" "0")", Orange},
    {RgbComponents, R"("255","128","0")", Orange},
    {RgbComponents, R"(" 255","128","0")", Orange},
    {RgbComponents, R"("255 ","128","0")", std::nullopt},
    {RgbComponents, "255, 128", std::nullopt},
    {RgbComponents, "", std::nullopt},
    {RgbComponents, "255, 128, 0, 99", Orange},
    {RgbComponents, "255, 128, 0, junk", Orange},
    {RgbComponents, "255,,0", std::nullopt},
    {RgbComponents, "255, 128, 0,", Orange},
    {RgbComponents, "255, 128,", std::nullopt},
    {RgbComponents, "255, 128, 0.5", std::nullopt},
    // comma notations: each item keeps its low 8 bits
    {RgbComponents, "256, -1, 0x1FF", Rgb(0, 255, 255)},
    {RgbComponents, "2147483648, 0, 0", std::nullopt},
    {RgbComponents, "-2147483648, 0, 0", Rgb(0, 0, 0)},
    {RgbComponents, "0xFFFFFFFF, 0, 0", Rgb(255, 0, 0)},
    {RgbComponents, "0x100000000, 0, 0", std::nullopt},
    {RgbComponents, "0x0000000FF, 0, 0", Rgb(255, 0, 0)},
    {RgbComponents, "-$1, 0, 0", Rgb(255, 0, 0)},
    // decimal and hexadecimal comma notations read alike
    {RgbHexComponents, "0xFF, $80, x0", Orange},
    {RgbHexComponents, "255, 128, 0", Orange},
    {RgbComponents, "0xFF, $80, x0", Orange},
    {RgbHexComponents, "0xff,0X80,0x00", Orange},
    // BGR comma notations take blue first
    {BgrComponents, "255, 128, 0", Rgb(0, 128, 255)},
    {BgrHexComponents, "0x00, 0x80, 0xFF", Orange},
    {BgrComponents, "86, 52, 18", Sequence},
    // single numbers
    {RgbNumber, "16744448", Orange},
    {RgbNumber, "  16744448", Orange},
    {RgbNumber, "16744448 ", std::nullopt},
    {RgbNumber, "$FF8000", Orange},
    {RgbNumber, "-1", White},
    {RgbNumber, "", std::nullopt},
    {RgbNumber, "#FF8000", std::nullopt},
    {RgbNumber, "16744448,", std::nullopt},
    {RgbHexNumber, "16744448", Orange},
    {RgbHexNumber, "0x12345678", Rgb(0x34, 0x56, 0x78)},
    {RgbHexNumber, "0x123456789", std::nullopt},
    {BgrNumber, "16744448", Rgb(0, 128, 255)},
    {BgrNumber, "33023", Orange},
    {BgrHexNumber, "0x12345678", Rgb(0x78, 0x56, 0x34)},
    {BgrHexNumber, "0x1FFFFFF", White},
    {BgrHexNumber, "-1", White},
    // binary: right-aligned, at most 24 characters, anything but "1" is a zero
    {RgbBinary, "111111111000000000000000", Orange},
    {RgbBinary, "1111111110000000000000001", Orange},
    {RgbBinary, "111111111000000000000000x", Orange},
    {RgbBinary, "11111111", Rgb(0, 0, 255)},
    {BgrBinary, "11111111", Rgb(255, 0, 0)},
    {BgrBinary, "000000001000000011111111", Orange},
    {RgbBinary, "", Black},
    {RgbBinary, "abc 2-0", Black},
    {RgbBinary, "000000000000000000000000111", Black},
    {RgbBinary, "1", Rgb(0, 0, 1)},
    {RgbBinary, "1x1", Rgb(0, 0, 5)},
    {RgbBinary, "1 1 1 1 1 1 1 1 1 1 1 1 ", Rgb(0xAA, 0xAA, 0xAA)},
    // HTML: only the text after the last "#", bare hexadecimal digits
    {HtmlLower, "#ff8000", Orange},
    {HtmlLower, "#FF8000", Orange},
    {HtmlUpper, "#ff8000", Orange},
    {HtmlUpper, "#FF8000", Orange},
    {HtmlUpper, "ff8000", Orange},
    {HtmlUpper, "a#b#FF8000", Orange},
    {HtmlUpper, "##FF8000", Orange},
    {HtmlUpper, " #FF8000", Orange},
    {HtmlUpper, "#fff", Rgb(0, 15, 255)},
    {HtmlUpper, "#12345678", Rgb(0x34, 0x56, 0x78)},
    {HtmlUpper, "#000000FF8000", Orange},
    {HtmlUpper, "#123456789", std::nullopt},
    {HtmlUpper, "#", std::nullopt},
    {HtmlUpper, "", std::nullopt},
    {HtmlUpper, "# FF8000", std::nullopt},
    {HtmlUpper, "#0xff8000", std::nullopt},
    {HtmlUpper, "#FF8000 ", std::nullopt},
    {HtmlUpper, "#FF8000#", std::nullopt},
    {HtmlUpper, "#-1", std::nullopt},
    {HtmlUpper, "#$FF", std::nullopt},
    {HtmlUpper, " FF8000", std::nullopt},
    {HtmlUpper, "#FG8000", std::nullopt},
    // no notation
    {-1, "255, 128, 0", std::nullopt},
    {-1, "", std::nullopt},
    {NotationCount, "255, 128, 0", std::nullopt},
    {NotationCount, "111111111000000000000000", std::nullopt},
    {INT_MIN, "0", std::nullopt},
    {INT_MAX, "0", std::nullopt},
};

TEST(ReadColour, FollowsEachNotationsRules) {
    for (const auto& c : ReadCases)
        EXPECT_EQ(ReadColour(c.notation, c.text), c.want)
            << "notation " << c.notation << " text \"" << c.text << '"';
}

// Deterministic: a linear congruential sequence over the 24-bit range.
std::vector<TColor> SpreadColours() {
    std::vector<TColor> colours;
    std::uint32_t state = 12345;
    for (int i = 0; i < 4000; ++i) {
        // Unsigned arithmetic wraps modulo 2^32, which keeps the sequence the same on each run.
        // The first step gives 87628868, or 0x05391C44.
        state = state * 1664525u + 1013904223u;
        // The whole 32-bit state is stored, so many colours have a top byte that is not zero, such
        // as 0x05 in the first one. The round trip has to drop that byte.
        colours.push_back(state);
    }
    // Shifting by 8 runs green from 0 to 255 with red and blue at 0. This covers decimal
    // components of one, two and three digits and hexadecimal ones that need a leading zero.
    for (TColor level = 0; level < 256; ++level)
        colours.push_back(level << 8); // every value of one channel
    return colours;
}

TEST(ReadColour, ReadsBackEveryWrittenColourWithoutTheTopByte) {
    for (const TColor colour : SpreadColours())
        for (int notation = 0; notation < NotationCount; ++notation) {
            const auto text = WriteColour(notation, colour);
            // The next statement dereferences the text, which is undefined for an empty optional,
            // so a failure has to end the test here.
            ASSERT_TRUE(text) << notation;
            // The mask removes the byte that the writer leaves out: 0x05391C44 must come back as
            // 0x391C44. A fatal assertion also stops after the first mismatch instead of reporting
            // thousands.
            ASSERT_EQ(ReadColour(notation, *text), colour & 0xFFFFFF)
                << "colour " << std::hex << colour << " notation " << std::dec << notation
                << " text \"" << *text << '"';
        }
}
} // namespace
