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

// The name a line's content opens a section of.
std::optional<std::string_view> SectionNameOf(std::string_view content) {
    if (content.empty() || content.front() != '[')
        return std::nullopt;
    const std::size_t close = content.find(']');
    if (close == content.npos)
        return std::nullopt;
    return Trim(content.substr(1, close - 1));
}

struct Entry {
    std::string_view key;
    std::string_view value;
};

// The key and value a line's content holds.
std::optional<Entry> EntryOf(std::string_view content) {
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
} // namespace

IniText IniText::Parse(std::string_view bytes) {
    IniText ini;
    ini.bytes_.assign(bytes);
    return ini;
}

std::string IniText::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    const Line line = FindKey(section, key);
    if (line.begin == bytes_.size())
        return std::string(fallback);
    return std::string(EntryOf(Content(line))->value.substr(0, MaxValueLength));
}

bool IniText::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    if (!IsStorableSection(section) || !IsStorableKey(key) || !IsStorableValue(value))
        return false;
    const std::string entryLine = std::string(key) + "=" + std::string(value);
    if (const Line line = FindKey(section, key); line.begin < bytes_.size()) {
        // Keep the key's own spelling and the blanks up to the value.
        const auto valueStart =
            static_cast<std::size_t>(EntryOf(Content(line))->value.data() - bytes_.data());
        bytes_.replace(valueStart, TextEnd(line) - valueStart, value);
    } else if (const auto end = FindSectionEnd(section)) {
        InsertLine(*end, entryLine);
    } else {
        InsertLine(bytes_.size(), "[" + std::string(section) + "]");
        InsertLine(bytes_.size(), entryLine);
    }
    return true;
}

std::string IniText::Serialise() const {
    return bytes_;
}

// The first line from the line start `from` on that holds more than blanks.
// Blank lines mean nothing to a reader, and a plain walk over the bytes finds
// both the line and its end, so a file of many short lines is looked at as
// cheaply as its size allows.
IniText::Line IniText::NextFilledLine(std::size_t from) const {
    const std::size_t size = bytes_.size();
    std::size_t begin = from;
    std::size_t i = from;
    for (; i < size && (bytes_[i] == '\n' || IsBlank(bytes_[i])); ++i)
        if (bytes_[i] == '\n')
            begin = i + 1;
    if (i == size)
        return {size, size};
    while (i < size && bytes_[i] != '\n')
        ++i;
    return {begin, i < size ? i + 1 : size};
}

// A cheap first look: only a line whose first byte past the blanks is "["
// can open a section (or the first line, after a byte order mark).
bool IniText::MayOpenSection(Line line) const {
    std::size_t i = line.begin;
    while (IsBlank(bytes_[i]))
        ++i;
    return line.begin == 0 || bytes_[i] == '[';
}

// Where the line's text ends and its ending, if any, begins.
std::size_t IniText::TextEnd(Line line) const {
    std::size_t end = line.end;
    if (end > line.begin && bytes_[end - 1] == '\n') {
        --end;
        if (end > line.begin && bytes_[end - 1] == '\r')
            --end;
    }
    return end;
}

std::string_view IniText::Content(Line line) const {
    std::string_view text(bytes_.data() + line.begin, TextEnd(line) - line.begin);
    if (line.begin == 0 && text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    return Trim(text);
}

IniText::Line IniText::FindKey(std::string_view section, std::string_view key) const {
    bool inSection = false;
    for (Line line = NextFilledLine(0); line.begin < bytes_.size();
         line = NextFilledLine(line.end)) {
        if (!inSection && !MayOpenSection(line))
            continue;
        const std::string_view content = Content(line);
        if (const auto name = SectionNameOf(content)) {
            inSection = SameName(*name, section);
        } else if (inSection) {
            const auto entry = EntryOf(content);
            if (entry && SameName(entry->key, key))
                return line;
        }
    }
    return {bytes_.size(), bytes_.size()};
}

// The offset just after the last non-blank line of the first section of that
// name, so blank lines that separate it from the next section stay between.
std::optional<std::size_t> IniText::FindSectionEnd(std::string_view section) const {
    std::optional<std::size_t> end;
    for (Line line = NextFilledLine(0); line.begin < bytes_.size();
         line = NextFilledLine(line.end)) {
        if (!end && !MayOpenSection(line))
            continue;
        const std::string_view content = Content(line);
        if (const auto name = SectionNameOf(content)) {
            if (end)
                break;
            if (SameName(*name, section))
                end = line.end;
        } else if (end && !content.empty()) {
            end = line.end;
        }
    }
    return end;
}

// Only the last line can lack an ending; it gets one before a line follows it.
void IniText::InsertLine(std::size_t offset, std::string_view text) {
    std::string inserted;
    if (offset > 0 && bytes_[offset - 1] != '\n')
        inserted.append(NewLineEnding);
    inserted.append(text).append(NewLineEnding);
    bytes_.insert(offset, inserted);
}
