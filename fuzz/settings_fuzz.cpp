// Arbitrary bytes as a settings file: reading must not crash, writing the two
// keys must leave every other line alone, and what is written reads back.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "settings/SettingsCodec.h"

namespace {
void Require(bool condition) {
    if (!condition)
        std::abort();
}

// Lines with their endings, as they lie in the bytes.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    while (!bytes.empty()) {
        const std::size_t end = std::min(bytes.find('\n'), bytes.size() - 1) + 1;
        lines.push_back(bytes.substr(0, end));
        bytes.remove_prefix(end);
    }
    return lines;
}

struct Written {
    std::string_view key;
    std::string value;
};

std::string_view EndingOf(std::string_view line) {
    if (line.size() >= 2 && line.substr(line.size() - 2) == "\r\n")
        return line.substr(line.size() - 2);
    return line.substr(line.size() - (!line.empty() && line.back() == '\n' ? 1 : 0));
}

std::string_view TextOf(std::string_view line) {
    return line.substr(0, line.size() - EndingOf(line).size());
}

// A last line without an ending gets one when a line is added after it.
bool KeepsEnding(std::string_view before, std::string_view after, bool isLastLine) {
    return EndingOf(before) == EndingOf(after) ||
           (isLastLine && EndingOf(before).empty() && EndingOf(after) == "\r\n");
}

std::string_view TrimBlanks(std::string_view text) {
    const auto isBlank = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

// The writer's own change of a line: the key's new value put after the old
// key, its "=" and the blanks after it.
bool IsRewrite(std::string_view before, std::string_view after, bool isLastLine,
               const std::vector<Written>& written) {
    const std::string_view oldText = TextOf(before);
    const std::string_view newText = TextOf(after);
    const std::size_t equals = oldText.find('=');
    if (equals == oldText.npos || !KeepsEnding(before, after, isLastLine) ||
        newText.substr(0, equals + 1) != oldText.substr(0, equals + 1))
        return false;
    std::string_view value = newText.substr(equals + 1);
    const std::size_t kept = std::min(value.size(), value.find_first_not_of(" \t\r\v\f"));
    value.remove_prefix(kept);
    for (const Written& w : written)
        if (SameName(TrimBlanks(oldText.substr(0, equals)), w.key) && value == w.value)
            return true;
    return false;
}

bool IsKept(std::string_view before, std::string_view after, bool isLastLine) {
    return TextOf(before) == TextOf(after) && KeepsEnding(before, after, isLastLine);
}

// Whether after is before with only the writer's own changes (values
// rewritten, lines added) and every other line as it was.
bool IsOwnEdit(const std::vector<std::string_view>& before,
               const std::vector<std::string_view>& after, const std::vector<Written>& written) {
    if (after.size() < before.size())
        return false;
    const std::size_t added = after.size() - before.size();
    std::vector<std::string> addable{"[settings]\r\n"};
    for (const Written& w : written)
        addable.push_back(std::string(w.key) + "=" + w.value + "\r\n");
    const auto isAdded = [&](std::string_view line) {
        return std::find(addable.begin(), addable.end(), line) != addable.end();
    };
    // reachable[s]: the first i lines of before account for the first i + s of after.
    std::vector<bool> reachable(added + 1, false);
    reachable[0] = true;
    for (std::size_t i = 0;; ++i) {
        for (std::size_t s = 0; s < added; ++s)
            if (reachable[s] && isAdded(after[i + s]))
                reachable[s + 1] = true;
        if (i == before.size())
            return reachable[added];
        const bool isLastLine = i + 1 == before.size();
        for (std::size_t s = 0; s <= added; ++s)
            reachable[s] =
                reachable[s] && (IsKept(before[i], after[i + s], isLastLine) ||
                                 IsRewrite(before[i], after[i + s], isLastLine, written));
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    IniText ini = IniText::Parse(bytes);
    Require(ini.Serialise() == bytes);

    const StoredSettings defaults{AppSystemOptions{}, {10, 20, {0xFFFFFF, 0x00FFFF, 0x0000FF}}};
    const StoredSettings read = ReadSettings(ini, defaults);
    const std::string options = EncodeOptions(read.Options);
    const std::string others = EncodeOthers(read.Place);
    Require(DecodeOptions(options, AppSystemOptions{}) == read.Options);
    Require(DecodeOthers(others, StoredPlace{}) == read.Place);

    Require(WriteSettings(ini, read));
    const std::string written = ini.Serialise();
    const std::vector<std::string_view> linesBefore = SplitLines(bytes);
    const std::vector<std::string_view> linesAfter = SplitLines(written);
    Require(linesAfter.size() <= linesBefore.size() + 3);
    Require(IsOwnEdit(linesBefore, linesAfter, {{OptionsKey, options}, {OthersKey, others}}));

    IniText reread = IniText::Parse(written);
    Require(reread.ReadString(SettingsSection, OptionsKey, "") == options);
    Require(reread.ReadString(SettingsSection, OthersKey, "") == others);
    const StoredSettings again = ReadSettings(reread, StoredSettings{});
    Require(again.Options == read.Options && again.Place == read.Place);

    Require(WriteSettings(reread, read));
    Require(reread.Serialise() == written);
    return 0;
}
