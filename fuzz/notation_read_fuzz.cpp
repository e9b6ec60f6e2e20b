// Reads arbitrary text in every notation and checks the invariants readers
// rely on: no crash, a read colour never has a top byte, and writing a colour
// then reading it back gives the colour's low 24 bits.
#include "model/IntegerText.h"
#include "model/Notations.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace {
void Require(bool condition) {
    if (!condition)
        std::abort();
}

void CheckRead(std::string_view text) {
    Require(!ReadColour(-1, text) && !ReadColour(NotationCount, text));
    for (int notation = 0; notation < NotationCount; ++notation) {
        const auto colour = ReadColour(notation, text);
        if (!colour)
            continue;
        Require((*colour >> 24) == 0);
        // Text that reads as a colour is as good as the text written for it.
        Require(ReadColour(notation, *WriteColour(notation, *colour)) == colour);
    }
}

void CheckInteger(std::string_view text) {
    if (const auto value = ReadInteger(text))
        Require(ReadInteger(WriteInteger(*value)) == value);
}

void CheckRoundTrip(TColor colour) {
    for (int notation = 0; notation < NotationCount; ++notation) {
        const auto text = WriteColour(notation, colour);
        Require(text.has_value());
        Require(ReadColour(notation, *text) == (colour & 0xFFFFFF));
    }
}

TColor ColourFrom(const std::uint8_t* data, std::size_t size) {
    std::uint8_t bytes[4] = {};
    std::memcpy(bytes, data, size < 4 ? size : 4);
    return TColor(bytes[0]) | TColor(bytes[1]) << 8 | TColor(bytes[2]) << 16 |
           TColor(bytes[3]) << 24;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckRead(text);
    CheckInteger(text);
    CheckRoundTrip(ColourFrom(data, size));
    return 0;
}
