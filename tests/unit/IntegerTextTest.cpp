/*
 * Checks the conversion between text and signed 32-bit integers in both directions. A table of
 * accepted and rejected texts drives the reader, and a second test covers the variant that swaps a
 * failure for a fallback value. The writing tests run in a fixture that swaps the process-wide
 * locale and puts it back afterwards. One of them feeds written text back into the reader, so the
 * two directions are also checked against each other.
 */
#include "model/IntegerText.h"

#include <gtest/gtest.h>

#include <climits>
#include <locale>

namespace {
struct ReadCase {
    std::string_view text;
    std::optional<std::int32_t> want;
};

// Hexadecimal text fills a 32-bit pattern that is then taken as signed, so 0xFFFFFFFF is -1 and
// negating it gives 2^32 - 4294967295 = 1, while decimal text must fit the signed range. Leading
// zeros do not count towards the size: 0x0000000FF has nine digits and is still 255. The last case
// needs its explicit length 3, because a plain literal would end at the null character, and it is
// split so that the 2 does not become part of the octal escape.
const ReadCase ReadCases[] = {
    // decimal
    {"0", 0},
    {"-0", 0},
    {"+17", 17},
    {"-17", -17},
    {"000000000000000000000000000000042", 42},
    {"2147483647", INT32_MAX},
    {"-2147483648", INT32_MIN},
    {"2147483648", std::nullopt},
    {"+2147483648", std::nullopt},
    {"-2147483649", std::nullopt},
    {"99999999999999999999999", std::nullopt},
    // blanks: only leading spaces are skipped
    {"  12", 12},
    {"  -12", -12},
    {"12 ", std::nullopt},
    {"- 12", std::nullopt},
    {"\t12", std::nullopt},
    {"\n12", std::nullopt},
    // hexadecimal prefixes and digits
    {"$ff", 255},
    {"xFF", 255},
    {"X1f", 31},
    {"0x1F", 31},
    {"0XaBc", 0xABC},
    {" $10", 16},
    {"+$10", 16},
    {"0x7FFFFFFF", INT32_MAX},
    {"0x80000000", INT32_MIN},
    {"0xFFFFFFFF", -1},
    {"0x0000000FF", 255},
    {"$00000000000000001", 1},
    {"0x100000000", std::nullopt},
    {"0x123456789", std::nullopt},
    {"0x", std::nullopt},
    {"$", std::nullopt},
    {"x", std::nullopt},
    {"0xG", std::nullopt},
    {"0x12 ", std::nullopt},
    {"$0x12", std::nullopt},
    {"0x-1", std::nullopt},
    {"00x1", std::nullopt},
    // a minus sign negates a hexadecimal number, modulo 2^32
    {"-$1", -1},
    {"-0x80000000", INT32_MIN},
    {"-0xFFFFFFFF", 1},
    {"-x0", 0},
    // everything else
    {"", std::nullopt},
    {"   ", std::nullopt},
    {"+", std::nullopt},
    {"-", std::nullopt},
    {"--1", std::nullopt},
    {"+-1", std::nullopt},
    {"1.5", std::nullopt},
    {"1e3", std::nullopt},
    {"#12", std::nullopt},
    {"12a", std::nullopt},
    {std::string_view("1\0"
                      "2",
                      3),
     std::nullopt},
};

TEST(ReadInteger, FollowsTheIntegerRules) {
    for (const auto& c : ReadCases)
        EXPECT_EQ(ReadInteger(c.text), c.want) << '"' << c.text << '"';
}

// The text "0" must give 0 and not 7, so a valid zero is told apart from a failure. A lone "x" is
// a hexadecimal prefix without digits and therefore fails.
TEST(ReadIntegerOr, GivesTheFallbackOnlyForBrokenText) {
    EXPECT_EQ(ReadIntegerOr("-1200", 7), -1200);
    EXPECT_EQ(ReadIntegerOr("0", 7), 0);
    EXPECT_EQ(ReadIntegerOr("", 7), 7);
    EXPECT_EQ(ReadIntegerOr("x", 7), 7);
    EXPECT_EQ(ReadIntegerOr("2147483648", -5), -5);
}

// A locale that groups digits, to show that writing ignores the global locale.
struct GroupingPunct : std::numpunct<char> {
    char do_thousands_sep() const override { return '.'; }
    // The character value 3 is the group size, not the digit '3'. A stream using this facet would
    // write 16777215 as 16.777.215.
    std::string do_grouping() const override { return "\3"; }
};

class WriteIntegerTest : public testing::Test {
  protected:
    void SetUp() override {
        // The locale object takes ownership of the facet, so nothing deletes it here. The call
        // returns the locale it replaces, which TearDown needs because the setting outlives the
        // test and would change number output in later ones.
        previous_ = std::locale::global(std::locale(std::locale::classic(), new GroupingPunct));
    }
    void TearDown() override { std::locale::global(previous_); }

  private:
    std::locale previous_;
};

TEST_F(WriteIntegerTest, WritesPlainSignedDecimal) {
    const std::pair<std::int32_t, std::string_view> cases[] = {{0, "0"},
                                                               {7, "7"},
                                                               {-1, "-1"},
                                                               {16777215, "16777215"},
                                                               {-1200, "-1200"},
                                                               {INT32_MAX, "2147483647"},
                                                               {INT32_MIN, "-2147483648"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(WriteInteger(value), text);
}

TEST_F(WriteIntegerTest, ReadsBackWhatItWrites) {
    // The step is 16843009, and 255 steps span exactly 2^32 - 1, so the loop visits 256 values and
    // ends on INT32_MAX. The counter has 64 bits because the last addition goes past the 32-bit
    // range, which would overflow and never end the loop properly.
    for (std::int64_t value = INT32_MIN; value <= INT32_MAX; value += 65537 * 257)
        EXPECT_EQ(ReadInteger(WriteInteger(static_cast<std::int32_t>(value))), value);
    for (const std::int32_t value : {INT32_MIN, INT32_MIN + 1, -1, 0, 1, INT32_MAX - 1, INT32_MAX})
        EXPECT_EQ(ReadInteger(WriteInteger(value)), value);
}
} // namespace
