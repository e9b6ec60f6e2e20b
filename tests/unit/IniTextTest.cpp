/*
 * Checks that settings text survives parsing and editing, byte for byte wherever no edit was asked
 * for. Parse takes the text, ReadString looks up a key in a section or gives the caller's
 * fallback, WriteString changes the held text or refuses, and Serialise returns it. Most tests
 * compare the serialised text with a literal, so line ends and blanks count as much as values.
 */
#include "settings/IniText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

TEST(IniTextTest, SerialisesParsedBytesUnchanged) {
    // The explicit length of 11 keeps the bytes after the nul, where a plain literal would end the
    // view.
    const std::string_view inputs[] = {
        "",
        "\r\n",
        "\n\n",
        "[a]\r\nk=v\r\n",
        "[a]\nk=v\n",
        "[a]\r\nk=v\nx\r\n\r\n; note\ny",
        "\xEF\xBB\xBF[settings]\r\noptions=1",
        "lone\rcarriage\r\r\nreturns\r",
        std::string_view("nul\0inside\n", 11),
    };
    for (const std::string_view input : inputs)
        EXPECT_EQ(IniText::Parse(input).Serialise(), input);
}

TEST(IniTextTest, ReadsValuesByTheFinerRules) {
    const IniText ini = IniText::Parse("early=before any section\r\n"
                                       "[Settings]\r\n"
                                       "  Options  =  1,0 , 1  \r\n"
                                       "formula=a=b\r\n"
                                       "; others=comment\r\n"
                                       "# others=comment\r\n"
                                       "no equals sign\r\n"
                                       "empty=\r\n"
                                       "quoted=\"x y\"\r\n"
                                       "twice=first\r\n"
                                       "twice=second\r\n"
                                       "[other]\r\n"
                                       "only=elsewhere\r\n"
                                       "[settings\r\n"
                                       "unclosed=still other\r\n"
                                       " [ SETTINGS ] trailing text\r\n"
                                       "late=second section\r\n"
                                       "twice=third\r\n");
    struct Case {
        std::string_view section, key, want;
    };
    // Names match in either case. The value starts after the first equals sign, so formula gives
    // a=b. The first match wins even across two sections of one name, hence twice is first and not
    // third. A header without its closing bracket starts no section, so unclosed still belongs to
    // other. An empty value counts as found and does not give the fallback.
    const Case cases[] = {
        {"settings", "options", "1,0 , 1"},
        {"SETTINGS", "OPTIONS", "1,0 , 1"},
        {"settings", "formula", "a=b"},
        {"settings", "others", "fallback"},
        {"settings", "; others", "fallback"},
        {"settings", "no equals sign", "fallback"},
        {"settings", "empty", ""},
        {"settings", "quoted", "\"x y\""},
        {"settings", "twice", "first"},
        {"settings", "only", "fallback"},
        {"other", "only", "elsewhere"},
        {"other", "unclosed", "still other"},
        {"settings", "late", "second section"},
        {"settings", "early", "fallback"},
        {"missing", "options", "fallback"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ini.ReadString(c.section, c.key, "fallback"), c.want)
            << "[" << c.section << "] " << c.key;
}

TEST(IniTextTest, ReadsLfAndCrLfAndUnterminatedFilesAlike) {
    // The byte order mark must not become part of the first header, or the section would not be
    // found.
    const std::string_view files[] = {
        "[settings]\r\noptions=1,1\r\n",
        "[settings]\noptions=1,1\n",
        "[settings]\noptions=1,1",
        "\xEF\xBB\xBF[settings]\r\noptions=1,1\r\n",
    };
    for (const std::string_view file : files)
        EXPECT_EQ(IniText::Parse(file).ReadString("settings", "options", ""), "1,1") << file;
}

TEST(IniTextTest, CutsLongValuesTo2047Characters) {
    std::string value;
    for (int i = 0; i < 3000; ++i)
        value += static_cast<char>('a' + i % 26);
    // The letters repeat every 26, so the end that is cut shows: the first 2047 of the 3000 begin
    // with a, the last 2047 would begin with r.
    const IniText ini = IniText::Parse("[s]\r\nk=" + value + "\r\n");
    EXPECT_EQ(ini.ReadString("s", "k", ""), value.substr(0, 2047));

    const IniText exact = IniText::Parse("[s]\r\nk=" + value.substr(0, 2047) + "\r\n");
    EXPECT_EQ(exact.ReadString("s", "k", ""), value.substr(0, 2047));
}

TEST(IniTextTest, ReplacesAValueInPlaceAndKeepsEveryOtherLine) {
    IniText ini = IniText::Parse("; written by hand\n"
                                 "[first]\r\n"
                                 "options=kept\n"
                                 "\n"
                                 "[settings]\r\n"
                                 "  Options = 0,0\t\r\n"
                                 "others=1,2,3,4,5\n"
                                 "[last]\n"
                                 "tail=no terminator");
    // The value and the tab after it are replaced; the indent, the key's spelling, the blanks
    // around the equals sign and the line's own terminator stay. The same key under [first] is
    // left alone.
    ASSERT_TRUE(ini.WriteString("settings", "options", "1,1"));
    ASSERT_TRUE(ini.WriteString("SETTINGS", "others", "6,7,8,9,10"));
    EXPECT_EQ(ini.Serialise(), "; written by hand\n"
                               "[first]\r\n"
                               "options=kept\n"
                               "\n"
                               "[settings]\r\n"
                               "  Options = 1,1\r\n"
                               "others=6,7,8,9,10\n"
                               "[last]\n"
                               "tail=no terminator");
}

TEST(IniTextTest, AddsAMissingKeyAfterTheLastFilledLineOfItsSection) {
    IniText ini = IniText::Parse("[settings]\n"
                                 "options=1\n"
                                 "\n"
                                 "[other]\n"
                                 "x=y\n");
    // The new line goes above the blank line that sets off the next section, and ends in CRLF even
    // among LF lines.
    ASSERT_TRUE(ini.WriteString("settings", "others", "1,2,3,4,5"));
    ASSERT_TRUE(ini.WriteString("other", "z", ""));
    EXPECT_EQ(ini.Serialise(), "[settings]\n"
                               "options=1\n"
                               "others=1,2,3,4,5\r\n"
                               "\n"
                               "[other]\n"
                               "x=y\n"
                               "z=\r\n");
}

TEST(IniTextTest, AddsAMissingSectionAtTheEnd) {
    // The last line is terminated first; otherwise the new header would run on in the value of x.
    IniText unterminated = IniText::Parse("[other]\nx=y");
    ASSERT_TRUE(unterminated.WriteString("settings", "options", "1"));
    EXPECT_EQ(unterminated.Serialise(), "[other]\nx=y\r\n[settings]\r\noptions=1\r\n");

    IniText empty;
    ASSERT_TRUE(empty.WriteString("settings", "options", "1"));
    EXPECT_EQ(empty.Serialise(), "[settings]\r\noptions=1\r\n");
}

TEST(IniTextTest, RefusesTextThatWouldNotReadBack) {
    struct Case {
        std::string_view section, key, value;
    };
    // A line break in a value would start a line of its own, here a new section, and a padded
    // value would come back trimmed. A closing bracket would end the section name early, an equals
    // sign would split the key, and a leading ; or # would make the line a comment.
    const Case cases[] = {
        {"settings", "options", "1\r\n[evil]"},
        {"settings", "options", "line\nbreak"},
        {"settings", "options", " padded"},
        {"sett]ings", "options", "1"},
        {"settings\n", "options", "1"},
        {" settings", "options", "1"},
        {"settings", "", "1"},
        {"settings", "opt=ions", "1"},
        {"settings", "[options", "1"},
        {"settings", ";options", "1"},
        {"settings", "#options", "1"},
        {"settings", "options\t", "1"},
    };
    const std::string_view original = "[settings]\r\noptions=0\r\n";
    for (const Case& c : cases) {
        IniText ini = IniText::Parse(original);
        EXPECT_FALSE(ini.WriteString(c.section, c.key, c.value)) << c.section << c.key << c.value;
        // A refused write leaves no partial edit behind.
        EXPECT_EQ(ini.Serialise(), original) << c.section << c.key << c.value;
    }
}

TEST(IniTextTest, WrittenValuesReadBack) {
    IniText ini = IniText::Parse("[settings]\r\noptions=old\r\n");
    const std::string_view values[] = {"", "a=b", "\"quoted, with blanks\"", "x;y#z",
                                       "tab\tinside"};
    for (const std::string_view value : values) {
        // Each write replaces the value of the round before. A ; or # inside a value starts no
        // comment.
        ASSERT_TRUE(ini.WriteString("settings", "options", value));
        const IniText reread = IniText::Parse(ini.Serialise());
        EXPECT_EQ(reread.ReadString("settings", "options", "fallback"), value);
    }
}

TEST(IniTextTest, RandomBytesNeitherCrashNorYieldValues) {
    // The fixed seed repeats the same bytes on each run with the same library, so a failure can be
    // reproduced.
    std::mt19937 random(20240611);
    // Drawn as int because the standard does not allow character types for this distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(0, 400);
    for (int round = 0; round < 500; ++round) {
        std::string bytes(static_cast<std::size_t>(length(random)), '\0');
        for (char& c : bytes)
            c = static_cast<char>(byte(random));
        const IniText ini = IniText::Parse(bytes);
        EXPECT_EQ(ini.Serialise(), bytes);
        // To give a value, the bytes would have to spell the section header and then the key,
        // which so few random bytes practically never do.
        EXPECT_EQ(ini.ReadString("settings", "options", "fallback"), "fallback");
        EXPECT_EQ(ini.ReadString("settings", "others", "fallback"), "fallback");
    }
}
