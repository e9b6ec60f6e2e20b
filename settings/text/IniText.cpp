#include "IniText.h"

namespace {
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view NewLineEnding = "\r\n";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

bool HoldsLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != text.npos;
}

bool IsTrimmed(std::string_view text) {
    return Trim(text).size() == text.size();
}

bool IsStorableSection(std::string_view section) {
    return !HoldsLineBreak(section) && IsTrimmed(section) && section.find(']') == section.npos;
}

bool IsStorableKey(std::string_view key) {
    return !key.empty() && !HoldsLineBreak(key) && IsTrimmed(key) && key.find('=') == key.npos &&
           key.front() != '[' && key.front() != ';' && key.front() != '#';
}

bool IsStorableValue(std::string_view value) {
    return !HoldsLineBreak(value) && IsTrimmed(value);
}
} // namespace

IniText IniText::Parse(std::string_view bytes) {
    IniText ini;
    while (!bytes.empty()) {
        const std::size_t newline = bytes.find('\n');
        if (newline == bytes.npos) {
            ini.lines_.push_back({std::string(bytes), ""});
            break;
        }
        std::string_view text = bytes.substr(0, newline);
        std::string_view ending = bytes.substr(newline, 1);
        if (!text.empty() && text.back() == '\r') {
            text.remove_suffix(1);
            ending = NewLineEnding;
        }
        ini.lines_.push_back({std::string(text), std::string(ending)});
        bytes.remove_prefix(newline + 1);
    }
    return ini;
}

std::string IniText::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    const auto index = FindKey(section, key);
    if (!index)
        return std::string(fallback);
    return std::string(EntryAt(*index)->value.substr(0, MaxValueLength));
}

bool IniText::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsStorableSection(section) || !IsStorableKey(key) || !IsStorableValue(value))
        return false;
    const std::string entryLine = std::string(key) + "=" + std::string(value);
    if (const auto index = FindKey(section, key)) {
        // Keep the key's own spelling and the blanks up to the value.
        std::string& text = lines_[*index].text;
        const auto valueStart =
            static_cast<std::size_t>(EntryAt(*index)->value.data() - text.data());
        text.replace(valueStart, text.npos, value);
    } else if (const auto end = FindSectionEnd(section)) {
        InsertLine(*end, entryLine);
    } else {
        InsertLine(lines_.size(), "[" + std::string(section) + "]");
        InsertLine(lines_.size(), entryLine);
    }
    return true;
}

std::string IniText::Serialise() const {
    std::string bytes;
    for (const Line& line : lines_)
        bytes.append(line.text).append(line.ending);
    return bytes;
}

std::string_view IniText::Content(std::size_t index) const {
    std::string_view text = lines_[index].text;
    if (index == 0 && text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    return Trim(text);
}

std::optional<std::string_view> IniText::SectionNameAt(std::size_t index) const {
    const std::string_view content = Content(index);
    if (content.empty() || content.front() != '[')
        return std::nullopt;
    const std::size_t close = content.find(']');
    if (close == content.npos)
        return std::nullopt;
    return Trim(content.substr(1, close - 1));
}

bool IniText::OpensSection(std::size_t index, std::string_view section) const {
    const auto name = SectionNameAt(index);
    return name && SameName(*name, section);
}

std::optional<IniText::Entry> IniText::EntryAt(std::size_t index) const {
    const std::string_view content = Content(index);
    if (content.empty() || content.front() == '[' || content.front() == ';' ||
        content.front() == '#')
        return std::nullopt;
    const std::size_t equals = content.find('=');
    if (equals == content.npos)
        return std::nullopt;
    const std::string_view key = Trim(content.substr(0, equals));
    if (key.empty())
        return std::nullopt;
    return Entry{key, Trim(content.substr(equals + 1))};
}

std::optional<std::size_t> IniText::FindKey(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (const auto name = SectionNameAt(i)) {
            inSection = SameName(*name, section);
        } else if (inSection) {
            const auto entry = EntryAt(i);
            if (entry && SameName(entry->key, key))
                return i;
        }
    }
    return std::nullopt;
}

// The index just after the last non-blank line of the first section of that
// name, so blank lines that separate it from the next section stay between.
std::optional<std::size_t> IniText::FindSectionEnd(std::string_view section) const {
    std::size_t i = 0;
    while (i < lines_.size() && !OpensSection(i, section))
        ++i;
    if (i == lines_.size())
        return std::nullopt;
    std::size_t lastFilled = i;
    for (++i; i < lines_.size() && !SectionNameAt(i); ++i)
        if (!Content(i).empty())
            lastFilled = i;
    return lastFilled + 1;
}

// Only the last line can lack an ending; it gets one before a line follows it.
void IniText::InsertLine(std::size_t index, std::string text) {
    if (index > 0 && lines_[index - 1].ending.empty())
        lines_[index - 1].ending = NewLineEnding;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(index),
                  Line{std::move(text), std::string(NewLineEnding)});
}
