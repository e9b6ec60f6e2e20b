#include "CommaList.h"

namespace {
constexpr char Quote = '"';
constexpr char Separator = ',';

bool IsBlank(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

std::size_t SkipBlanks(std::string_view text, std::size_t pos) {
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    return pos;
}

// pos is at the opening quote; returns the position after the closing one.
std::size_t ReadQuotedItem(std::string_view text, std::size_t pos, std::string& item) {
    for (++pos; pos < text.size(); ++pos) {
        if (text[pos] == Quote) {
            if (pos + 1 == text.size() || text[pos + 1] != Quote)
                return pos + 1;
            ++pos;
        }
        item += text[pos];
    }
    // No closing quote: the whole rest of the text is the item, so no
    // character the user typed is silently dropped.
    return pos;
}

std::size_t ReadPlainItem(std::string_view text, std::size_t pos, std::string& item) {
    std::size_t end = pos;
    while (end < text.size() && !IsBlank(text[end]) && text[end] != Separator)
        ++end;
    item.assign(text.substr(pos, end - pos));
    return end;
}

bool NeedsQuotes(const std::string& item) {
    for (const char c : item)
        if (IsBlank(c) || c == Separator || c == Quote)
            return true;
    return false;
}

void AppendQuoted(std::string& text, const std::string& item) {
    text += Quote;
    for (const char c : item) {
        if (c == Quote)
            text += Quote;
        text += c;
    }
    text += Quote;
}
} // namespace

std::vector<std::string> SplitCommaList(std::string_view text) {
    std::vector<std::string> items;
    std::size_t pos = SkipBlanks(text, 0);
    while (pos < text.size()) {
        std::string item;
        pos = text[pos] == Quote ? ReadQuotedItem(text, pos, item) : ReadPlainItem(text, pos, item);
        items.push_back(std::move(item));
        pos = SkipBlanks(text, pos);
        if (pos < text.size() && text[pos] == Separator) {
            if (pos + 1 == text.size())
                items.emplace_back();
            pos = SkipBlanks(text, pos + 1);
        }
    }
    return items;
}

std::string JoinCommaList(const std::vector<std::string>& items) {
    // A lone empty item joined bare would be an empty text, which splits into no items.
    const bool loneEmptyItem = items.size() == 1 && items[0].empty();
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            text += Separator;
        if (loneEmptyItem || NeedsQuotes(items[i]))
            AppendQuoted(text, items[i]);
        else
            text += items[i];
    }
    return text;
}
