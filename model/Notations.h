#pragma once
#include "Colour.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

// The twelve colour notations, selected by the notation list's item index.
constexpr int NotationCount = 12;
constexpr int BaseNotationCount = 7;

extern const std::array<std::string_view, BaseNotationCount> BaseNotationNames;
extern const std::array<std::string_view, NotationCount - BaseNotationCount> BgrNotationNames;

// The colour written in the notation; nothing for an index outside 0..11.
// Only the low 24 bits of the colour are used.
std::optional<std::string> WriteColour(int notation, TColor colour);

// The colour (top byte 0) that the text holds in the notation, or nothing
// when the text breaks the notation's rules or the index is outside 0..11.
std::optional<TColor> ReadColour(int notation, std::string_view text);
