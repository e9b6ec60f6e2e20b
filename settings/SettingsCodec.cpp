/*
 * Translates the options and the window's place to and from two comma lists, and moves those lists
 * in and out of an IniText. Reading is forgiving: what is missing or malformed falls back to the
 * caller's defaults. Encoder and decoder of a list must agree on item order, as items are known by
 * position alone.
 */
#include "SettingsCodec.h"

#include <cstdint>
#include <vector>

#include "model/CommaList.h"
#include "model/IntegerText.h"

namespace {
constexpr std::string_view OnItem = "1";
constexpr std::string_view OffItem = "0";
constexpr std::size_t OthersItemCount = 5;
constexpr int ColourCount = 3;

// A colour travels as the signed integer with the same 32 bits.
std::int32_t SignedFromColour(TColor colour) {
    // Subtracting in 64 bits keeps the result in range before it is narrowed: 0x80000000 is
    // 2147483648, less 4294967296 gives -2147483648.
    return static_cast<std::int32_t>(colour > 0x7FFFFFFFu ? std::int64_t(colour) - 0x100000000LL
                                                          : std::int64_t(colour));
}

TColor ColourFromSigned(std::int32_t value) {
    return static_cast<TColor>(value);
}
} // namespace

bool StoredPlace::operator==(const StoredPlace& other) const {
    return Left == other.Left && Top == other.Top && Colours[0] == other.Colours[0] &&
           Colours[1] == other.Colours[1] && Colours[2] == other.Colours[2];
}

AppSystemOptions DecodeOptions(std::string_view value, const AppSystemOptions& defaults) {
    const std::vector<std::string> items = SplitCommaList(value);
    if (items.size() < AppSystemOptions::FieldCount)
        return defaults;
    AppSystemOptions options;
    for (int i = 0; i < AppSystemOptions::FieldCount; ++i)
        options.Field(i) = items[static_cast<std::size_t>(i)] == OnItem;
    return options;
}

std::string EncodeOptions(const AppSystemOptions& options) {
    std::vector<std::string> items;
    for (int i = 0; i < AppSystemOptions::FieldCount; ++i)
        items.emplace_back(options.Field(i) ? OnItem : OffItem);
    return JoinCommaList(items);
}

StoredPlace DecodeOthers(std::string_view value, const StoredPlace& defaults) {
    const std::vector<std::string> items = SplitCommaList(value);
    if (items.size() < OthersItemCount)
        return defaults;
    StoredPlace place;
    place.Left = ReadIntegerOr(items[0], defaults.Left);
    place.Top = ReadIntegerOr(items[1], defaults.Top);
    // Colours are items 2 to 4, after Left and Top. The default goes through the signed form as
    // well, so it comes back unchanged when the item is not an integer.
    for (int k = 0; k < ColourCount; ++k)
        place.Colours[k] = ColourFromSigned(ReadIntegerOr(items[2 + static_cast<std::size_t>(k)],
                                                          SignedFromColour(defaults.Colours[k])));
    return place;
}

std::string EncodeOthers(const StoredPlace& place) {
    std::vector<std::string> items{WriteInteger(place.Left), WriteInteger(place.Top)};
    for (const TColor colour : place.Colours)
        items.push_back(WriteInteger(SignedFromColour(colour)));
    return JoinCommaList(items);
}

StoredSettings ReadSettings(const IniText& ini, const StoredSettings& defaults) {
    return {DecodeOptions(ini.ReadString(SettingsSection, OptionsKey, ""), defaults.Options),
            DecodeOthers(ini.ReadString(SettingsSection, OthersKey, ""), defaults.Place)};
}

// Stops at the first refusal. If the second value is refused, ini already holds the first, so a
// caller should drop the document on false, as SaveSettingsFile does.
bool WriteSettings(IniText& ini, const StoredSettings& settings) {
    return ini.WriteString(SettingsSection, OptionsKey, EncodeOptions(settings.Options)) &&
           ini.WriteString(SettingsSection, OthersKey, EncodeOthers(settings.Place));
}
