/*
 * Checks SplitCommaList against a table of texts and JoinCommaList against a table of lists, then
 * feeds the output of one to the other to show that no item is lost or changed on the way.
 */
#include "model/CommaList.h"

#include <gtest/gtest.h>

namespace {
using Items = std::vector<std::string>;

// The text is a view with its own length, so a row can hold a zero byte.
struct SplitCase {
    std::string_view text;
    Items want;
};

// Blanks separate items as commas do, and blanks around a comma add no item. A comma at the very
// end adds an empty item, but "a, " gives just "a". A quote opens a quoted item at the item's
// start; later, as in ab"cd", it is an ordinary character.
const SplitCase SplitCases[] = {
    {"", {}},
    {" \t\r\n", {}},
    {"a", {"a"}},
    {"255,128,0", {"255", "128", "0"}},
    {"255, 128, 0", {"255", "128", "0"}},
    {"255 128 0", {"255", "128", "0"}},
    {"  255\t128\n0  ", {"255", "128", "0"}},
    {"\x01"
     "a\x1f"
     "b",
     {"a", "b"}},
    // empty items
    {"255,,0", {"255", "", "0"}},
    {"255, ,0", {"255", "", "0"}},
    {"255,128,0,", {"255", "128", "0", ""}},
    {"a,", {"a", ""}},
    {",", {"", ""}},
    {",a", {"", "a"}},
    {"a,,", {"a", "", ""}},
    {"a, ", {"a"}},
    // quoted items
    {R"("255" "128" "0")", {"255", "128", "0"}},
    {R"("a b","c,d")", {"a b", "c,d"}},
    {R"("say ""hi""")", {R"(say "hi")"}},
    {R"("")", {""}},
    {R"("",a)", {"", "a"}},
    {R"("""")", {"\""}},
    {R"("ab"cd)", {"ab", "cd"}},
    {R"(ab"cd")", {R"(ab"cd")"}},
    // a missing closing quote keeps the whole rest
    {R"("abc)", {"abc"}},
    {R"(x,"a b,c)", {"x", "a b,c"}},
    {R"("ab"")", {"ab\""}},
    {R"(")", {""}},
    // code 0 and bytes above 127 are ordinary characters
    {std::string_view("a\0b", 3), {std::string("a\0b", 3)}},
    {"\xC3\xA9,\xFF", {"\xC3\xA9", "\xFF"}},
};

TEST(SplitCommaList, FollowsTheCommaListRules) {
    for (const auto& c : SplitCases)
        EXPECT_EQ(SplitCommaList(c.text), c.want) << '"' << c.text << '"';
}

// An empty item needs no quotes beside others, but alone it is written as "", since empty text
// means no items.
TEST(JoinCommaList, QuotesOnlyWhatNeedsIt) {
    const std::pair<Items, std::string_view> cases[] = {
        {{}, ""},
        {{"0", "0", "1", "1"}, "0,0,1,1"},
        {{"300", "200", "-1", "16777216"}, "300,200,-1,16777216"},
        {{"a", "", "b"}, "a,,b"},
        {{"a b"}, R"("a b")"},
        {{"a,b"}, R"("a,b")"},
        {{"tab\there"}, "\"tab\there\""},
        {{R"(say "hi")"}, R"("say ""hi""")"},
        {{""}, R"("")"},
    };
    for (const auto& [items, text] : cases)
        EXPECT_EQ(JoinCommaList(items), text) << text;
}

TEST(JoinCommaList, SplitGivesTheItemsBack) {
    // The zero byte is given with its length, because a plain literal would end at it and make an
    // empty item.
    const Items samples[] = {
        {},
        {""},
        {"", ""},
        {"", "a"},
        {"a", ""},
        {"a", "", ""},
        {" leading", "trailing ", "in side"},
        {",", "\"", "\"\"", "a\"b", "\"quoted\""},
        {"\x01", "\x1f", " ", "\r\n"},
        {std::string("\0", 1), "\x7f", "\xff"},
    };
    for (const auto& items : samples)
        EXPECT_EQ(SplitCommaList(JoinCommaList(items)), items) << JoinCommaList(items);
}
} // namespace
