#pragma once
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// An INI document held as its bytes, so that writing one key leaves every
// other line exactly as it was, line ending included. Lines are found by
// scanning when asked for: a file of many short lines costs no more memory
// than its size.
//
// Reading rules:
// - A line ends at LF or CR LF; a last line without either is kept as it is.
//   A UTF-8 byte order mark before the first line is kept but not read.
// - Blanks (space, tab, CR, VT, FF) around a line, a section name, a key and
//   a value are not part of them.
// - "[name]" opens a section; whatever follows the "]" is ignored.
// - "key=value" splits at the first "="; the value may itself hold "=".
//   Quotes around a value are part of the value.
// - A line starting with ";" or "#" is a comment; any other line without "="
//   is ignored, and so are keys before the first section.
// - Section and key names compare without regard to ASCII letter case.
// - When a name occurs more than once, the first key of that name in any
//   section of that name counts, both for reading and for replacing.
class IniText {
  public:
    // Values longer than this arrive cut to this length.
    static constexpr std::size_t MaxValueLength = 2047;

    static IniText Parse(std::string_view bytes);

    // The key's value, or fallback when the section or the key is missing.
    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view fallback) const;

    // Replaces the key's value in place, or adds the key after the last
    // non-blank line of its section, or adds the section and the key at the
    // end. New lines end in CR LF. Returns false, changing nothing, when the
    // names or the value could not be read back as given: a line break
    // anywhere, blanks around them, "]" in the section, an empty key, a key
    // holding "=" or starting like a comment or a section.
    bool WriteString(std::string_view section, std::string_view key, std::string_view value);

    std::string Serialise() const;

  private:
    // One line as offsets into the bytes, from its first byte to just after
    // its ending (LF, CR LF or none); begin is the bytes' size for none.
    struct Line {
        std::size_t begin;
        std::size_t end;
    };

    Line NextFilledLine(std::size_t from) const;
    bool MayOpenSection(Line line) const;
    std::size_t TextEnd(Line line) const;
    std::string_view Content(Line line) const;
    Line FindKey(std::string_view section, std::string_view key) const;
    std::optional<std::size_t> FindSectionEnd(std::string_view section) const;
    void InsertLine(std::size_t offset, std::string_view text);

    std::string bytes_;
};
