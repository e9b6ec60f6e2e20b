/*
 * Keeps an INI text as its raw bytes and edits it in place, so whatever a write does not touch
 * keeps its exact form. Nothing is parsed up front: each lookup walks the lines from offset 0, and
 * Content, SectionNameAt and EntryAt interpret one line at a time as views into bytes_. Those
 * views end with the next change to bytes_, so WriteString turns what it found into offsets before
 * it edits. Names compare without regard to ASCII case, and the first match counts for reading and
 * writing alike.
 */
#include "IniText.h"

namespace {
constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";
// Ends the lines added here whatever the other lines end in, so a file with bare line feeds then
// holds both kinds.
constexpr std::string_view NewLineEnding = "\r\n";

// A line feed is left out because LineFrom has already cut the text there.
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

// Independent of the locale; the bytes of UTF-8 sequences pass unchanged, so letters beyond ASCII
// match only in the same case.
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

// Parsing trims names and values, so text with outer blanks would not read back as it was written.
bool IsTrimmed(std::string_view text) {
    return Trim(text).size() == text.size();
}

// SectionNameAt stops at the first ']', so "a]b" would read back as "a". An empty name is allowed
// and is written as "[]".
bool IsStorableSection(std::string_view section) {
    return !HoldsLineBreak(section) && IsTrimmed(section) && section.find(']') == section.npos;
}

// An '=' would end the key early, and a leading '[', ';' or '#' would make EntryAt pass over the
// line.
bool IsStorableKey(std::string_view key) {
    return !key.empty() && !HoldsLineBreak(key) && IsTrimmed(key) && key.find('=') == key.npos &&
           key.front() != '[' && key.front() != ';' && key.front() != '#';
}

// An '=' does no harm here, since EntryAt splits at the first one: "a=b=c" is the key a with the
// value "b=c".
bool IsStorableValue(std::string_view value) {
    return !HoldsLineBreak(value) && IsTrimmed(value);
}
} // namespace

IniText IniText::Parse(std::string_view bytes) {
    IniText ini;
    ini.bytes_.assign(bytes);
    return ini;
}

std::string IniText::ReadString(std::string_view section, std::string_view key,
                                std::string_view fallback) const {
    const auto line = FindKey(section, key);
    if (!line)
        return std::string(fallback);
    // The limit counts bytes, so the cut can fall inside a UTF-8 sequence.
    return std::string(EntryAt(*line)->value.substr(0, MaxValueLength));
}

bool IniText::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    // All three parts are checked before any change, so a refusal leaves the text as it was.
    if (!IsStorableSection(section) || !IsStorableKey(key) || !IsStorableValue(value))
        return false;
    const std::string entryLine = std::string(key) + "=" + std::string(value);
    if (const auto line = FindKey(section, key)) {
        // Keep the key's own spelling and the blanks up to the value.
        const auto valueStart =
            static_cast<std::size_t>(EntryAt(*line)->value.data() - bytes_.data());
        // Blanks after the old value go with it, the line ending stays. In "Key = old \r\n" at
        // offset 0 the value starts at 6 and textEnd is 10, so four bytes are replaced. An empty
        // value still has a position, just after the '='.
        bytes_.replace(valueStart, line->textEnd - valueStart, value);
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

// In "a=1\r\nb" the first line is {0, 3, 5} and the second {5, 6, 6}; the next call, at 6, gives
// nothing and so ends a walk.
std::optional<IniText::Line> IniText::LineFrom(std::size_t begin) const {
    if (begin >= bytes_.size())
        return std::nullopt;
    const std::size_t newline = bytes_.find('\n', begin);
    if (newline == bytes_.npos)
        return Line{begin, bytes_.size(), bytes_.size()};
    // An empty line has no byte of its own before the newline, and at offset 0 there is none at
    // all.
    const bool crBefore = newline > begin && bytes_[newline - 1] == '\r';
    return Line{begin, crBefore ? newline - 1 : newline, newline + 1};
}

std::string_view IniText::Content(const Line& line) const {
    std::string_view text(bytes_.data() + line.begin, line.textEnd - line.begin);
    // Left in place, the mark would hide a '[' on the first line or become part of its key.
    if (line.begin == 0 && text.substr(0, ByteOrderMark.size()) == ByteOrderMark)
        text.remove_prefix(ByteOrderMark.size());
    return Trim(text);
}

std::optional<std::string_view> IniText::SectionNameAt(const Line& line) const {
    const std::string_view content = Content(line);
    if (content.empty() || content.front() != '[')
        return std::nullopt;
    const std::size_t close = content.find(']');
    // A '[' line without ']' does not end the current section, and EntryAt skips it too.
    if (close == content.npos)
        return std::nullopt;
    return Trim(content.substr(1, close - 1));
}

bool IniText::OpensSection(const Line& line, std::string_view section) const {
    const auto name = SectionNameAt(line);
    return name && SameName(*name, section);
}

std::optional<IniText::Entry> IniText::EntryAt(const Line& line) const {
    const std::string_view content = Content(line);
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

std::optional<IniText::Line> IniText::FindKey(std::string_view section,
                                              std::string_view key) const {
    bool inSection = false;
    // The walk goes on after the section ends, so a key in a later section of the same name is
    // found as well. Keys above the first header are not, since inSection starts out false.
    for (auto line = LineFrom(0); line; line = LineFrom(line->end)) {
        if (const auto name = SectionNameAt(*line)) {
            inSection = SameName(*name, section);
        } else if (inSection) {
            const auto entry = EntryAt(*line);
            if (entry && SameName(entry->key, key))
                return line;
        }
    }
    return std::nullopt;
}

// The offset just after the last non-blank line of the first section of that
// name, so blank lines that separate it from the next section stay between.
std::optional<std::size_t> IniText::FindSectionEnd(std::string_view section) const {
    auto line = LineFrom(0);
    while (line && !OpensSection(*line, section))
        line = LineFrom(line->end);
    if (!line)
        return std::nullopt;
    // Starting at the header's end lets an empty section take its first key. In
    // "[a]\nx=1\n\n[b]\n" the lines of [a] end at 4, 8 and 9, and the result is 8.
    std::size_t lastFilledEnd = line->end;
    for (line = LineFrom(line->end); line && !SectionNameAt(*line); line = LineFrom(line->end))
        if (!Content(*line).empty())
            lastFilledEnd = line->end;
    return lastFilledEnd;
}

// Only the last line can lack an ending; it gets one before a line follows it.
void IniText::InsertLine(std::size_t offset, std::string_view text) {
    std::string inserted;
    // At offset 0 no line comes before, and bytes_[offset - 1] would be out of range.
    if (offset > 0 && bytes_[offset - 1] != '\n')
        inserted.append(NewLineEnding);
    inserted.append(text).append(NewLineEnding);
    bytes_.insert(offset, inserted);
}
