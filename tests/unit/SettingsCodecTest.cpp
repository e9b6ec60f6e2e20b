/*
 * Checks how option flags, a window position and three colours are turned into comma-separated
 * text and back, and how both texts are stored in an INI document. Decoding takes defaults, and
 * the tests separate the cases that keep all of them from those that keep a single item. Options
 * are compared as strings of nine bits, which makes a failure readable. The later tests pass whole
 * settings through the document's own writer and parser.
 */
#include "settings/SettingsCodec.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {
// "101100110" sets the nine options in record order.
AppSystemOptions OptionsFromBits(std::string_view bits) {
    AppSystemOptions options;
    // The text must have at least nine characters, because the index is not checked.
    for (int i = 0; i < AppSystemOptions::FieldCount; ++i)
        options.Field(i) = bits[static_cast<std::size_t>(i)] == '1';
    return options;
}

std::string BitsOf(const AppSystemOptions& options) {
    std::string bits;
    for (int i = 0; i < AppSystemOptions::FieldCount; ++i)
        bits += options.Field(i) ? '1' : '0';
    return bits;
}

constexpr TColor White = 0xFFFFFF;
constexpr TColor Yellow = 0x00FFFF;
constexpr TColor Red = 0x0000FF;
const StoredPlace StartingPlace{10, 20, {White, Yellow, Red}};
} // namespace

TEST(SettingsCodecTest, DecodesOptionItems) {
    // Defaults that differ from every case's result show when they are kept.
    const AppSystemOptions defaults = OptionsFromBits("110010001");
    struct Case {
        std::string_view value;
        std::string_view want;
    };
    // With fewer than nine items all defaults stay, as the row of eight ones shows. From nine
    // items on no default is used: an item counts as set only if it is exactly "1" once separators
    // and quotes are gone, so "01", "true" and an empty item all clear their option. The trailing
    // comma in "1,1,1,1,1,1,1,1," supplies an empty ninth item, which gives 111111110.
    const Case cases[] = {
        {"", "110010001"},
        {"1,1,1,1,1,1,1,1", "110010001"},
        {"0,0,0,0,0,0,0,0,0", "000000000"},
        {"1,1,1,1,1,1,1,1,1,0", "111111111"},
        {"0,0,1,1,1,0,1,1,0", "001110110"},
        {"1 0 1 1 0 0 1 1 0", "101100110"},
        {"1\t0\r\n1 , 1,0,0 ,1,1,0", "101100110"},
        {"1,,1,1,1,1,1,1,1", "101111111"},
        {"yes,yes,yes,yes,yes,yes,yes,yes,yes", "000000000"},
        {"01,true,on,1.0,+1,1 ,1,1,1", "000001111"},
        {"\"1\",\"0\",\"1\",1,1,1,1,1,1", "101111111"},
        {"1,1,1,1,1,1,1,1,", "111111110"},
        {"1,1,1,1,1,1,1,1,1,x,y,z", "111111111"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BitsOf(DecodeOptions(c.value, defaults)), c.want) << c.value;
}

TEST(SettingsCodecTest, EncodesOptionsAsNineItemsInRecordOrder) {
    EXPECT_EQ(EncodeOptions(AppSystemOptions{}), "0,0,1,1,0,0,1,1,0");
    AppSystemOptions withBgr;
    // BGR is the fifth field, so only the fifth item changes from 0 to 1.
    withBgr.BGR = true;
    EXPECT_EQ(EncodeOptions(withBgr), "0,0,1,1,1,0,1,1,0");
    EXPECT_EQ(EncodeOptions(OptionsFromBits("100000001")), "1,0,0,0,0,0,0,0,1");
}

TEST(SettingsCodecTest, EveryOptionRecordSurvivesARoundTrip) {
    // Nine flags give 512 patterns, few enough to try them all. Bit i sets field i, so pattern 5
    // sets the first and third options.
    for (int pattern = 0; pattern < (1 << AppSystemOptions::FieldCount); ++pattern) {
        AppSystemOptions options;
        for (int i = 0; i < AppSystemOptions::FieldCount; ++i)
            options.Field(i) = (pattern >> i) & 1;
        EXPECT_EQ(DecodeOptions(EncodeOptions(options), AppSystemOptions{}), options) << pattern;
    }
}

TEST(SettingsCodecTest, DecodesPositionAndColourItems) {
    struct Case {
        std::string_view value;
        StoredPlace want;
    };
    // Fewer than five items keep the whole default place, but with five or more each unreadable
    // item keeps only its own default. So "100,200,x,65535,255" changes the position and leaves
    // the first colour white. In the overflow row, 2147483648 does not fit and leaves Left at 10,
    // while -2147483648 as a colour becomes the bit pattern 0x80000000. Colours keep all 32 bits
    // here, as 16777216 shows.
    const Case cases[] = {
        {"", StartingPlace},
        {"100,200", StartingPlace},
        {"100,200,0,0", StartingPlace},
        {"300,200,16777215,65535,255", {300, 200, {White, Yellow, Red}}},
        {"100,200,x,65535,255", {100, 200, {White, 65535, 255}}},
        {"a,b,c,d,e", StartingPlace},
        {",,,,", StartingPlace},
        {"-1200,-300,0,0,0", {-1200, -300, {0, 0, 0}}},
        {"300,200,-1,16777216,255", {300, 200, {0xFFFFFFFF, 16777216, 255}}},
        {"1 2 3 4 5", {1, 2, {3, 4, 5}}},
        {"1,2,3,4,5,6,7", {1, 2, {3, 4, 5}}},
        {"0x10,$20,x30,0XFF,0xFFFFFFFF", {16, 32, {48, 255, 0xFFFFFFFF}}},
        {"2147483648,-2147483648,2147483647,-2147483648,1.5",
         {10, INT_MIN, {INT_MAX, 0x80000000, Red}}},
        {" 7,\"8\",9 ,10,11", {7, 8, {9, 10, 11}}},
    };
    for (const Case& c : cases) {
        const StoredPlace got = DecodeOthers(c.value, StartingPlace);
        EXPECT_EQ(got.Left, c.want.Left) << c.value;
        EXPECT_EQ(got.Top, c.want.Top) << c.value;
        // Comparing item by item makes a failure name the colour that differs.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(got.Colours[k], c.want.Colours[k]) << c.value << " colour " << k;
    }
}

TEST(SettingsCodecTest, EncodesPlaceAsSignedDecimals) {
    EXPECT_EQ(EncodeOthers({300, 200, {White, Yellow, Red}}), "300,200,16777215,65535,255");
    // Colours are written as signed numbers because the decoder reads signed 32-bit decimals.
    // Written as 2147483648, the colour 0x80000000 would be rejected on reading and replaced by
    // its default.
    EXPECT_EQ(EncodeOthers({-1200, -5, {0xFFFFFFFF, 16777216, 0x80000000}}),
              "-1200,-5,-1,16777216,-2147483648");
}

TEST(SettingsCodecTest, PlacesSurviveARoundTrip) {
    // The extremes of both position fields and colours with the top bit or top byte set are the
    // values that a wrong signed conversion would damage.
    const StoredPlace places[] = {
        StartingPlace,
        {0, 0, {0, 0, 0}},
        {-1200, -1, {0xFFFFFFFF, 0x80000000, 0x7FFFFFFF}},
        {INT_MIN, INT_MAX, {0x01000000, 0xFF0080FF, 1}},
    };
    for (const StoredPlace& place : places)
        EXPECT_EQ(DecodeOthers(EncodeOthers(place), StartingPlace), place) << EncodeOthers(place);
}

TEST(SettingsCodecTest, WritingIntoAnEmptyDocumentGivesTheThreeLineFile) {
    IniText ini;
    StoredSettings settings{AppSystemOptions{}, {300, 200, {White, Yellow, Red}}};
    ASSERT_TRUE(WriteSettings(ini, settings));
    // The expected text fixes the order of the keys and the line ends, a carriage return and a
    // line feed, on any platform.
    EXPECT_EQ(ini.Serialise(), "[settings]\r\n"
                               "options=0,0,1,1,0,0,1,1,0\r\n"
                               "others=300,200,16777215,65535,255\r\n");
}

TEST(SettingsCodecTest, ReadsWhatItWrote) {
    const StoredSettings defaults{AppSystemOptions{}, StartingPlace};
    // These values differ from the defaults, so a reader that silently fell back to the defaults
    // could not pass.
    const StoredSettings written{OptionsFromBits("011001101"), {-40, 5000, {1, 2, 0xFFFFFFFF}}};
    IniText ini;
    ASSERT_TRUE(WriteSettings(ini, written));
    const StoredSettings read = ReadSettings(IniText::Parse(ini.Serialise()), defaults);
    EXPECT_EQ(read.Options, written.Options);
    EXPECT_EQ(read.Place, written.Place);
}

TEST(SettingsCodecTest, AMissingKeyKeepsOnlyItsOwnDefaults) {
    const StoredSettings defaults{AppSystemOptions{}, StartingPlace};
    // The input has bare line feeds, although the writer produces carriage returns as well; the
    // parser has to take both.
    const StoredSettings onlyOptions =
        ReadSettings(IniText::Parse("[settings]\noptions=1,1,1,1,1,1,1,1,1\n"), defaults);
    EXPECT_EQ(BitsOf(onlyOptions.Options), "111111111");
    EXPECT_EQ(onlyOptions.Place, StartingPlace);

    const StoredSettings onlyOthers =
        ReadSettings(IniText::Parse("[settings]\nothers=1,2,3,4,5\n"), defaults);
    EXPECT_EQ(onlyOthers.Options, AppSystemOptions{});
    EXPECT_EQ(onlyOthers.Place, (StoredPlace{1, 2, {3, 4, 5}}));

    // The key name matches but the section does not, so the options must stay at their defaults.
    const StoredSettings otherSection =
        ReadSettings(IniText::Parse("[other]\noptions=1,1,1,1,1,1,1,1,1\n"), defaults);
    EXPECT_EQ(otherSection.Options, AppSystemOptions{});
}
