#pragma once
#include <string>
#include <string_view>

#include "model/AppSystemOptions.h"
#include "model/Colour.h"
#include "settings/IniText.h"

// The two values of the settings file and what they carry. Both are comma
// lists: "options" holds nine items "1" or "0" in the options record's field
// order; "others" holds the window's Left and Top and the three colour slots
// as signed decimal integers (a colour as its 32-bit value, so 0xFFFFFFFF is
// -1).

inline constexpr std::string_view SettingsSection = "settings";
inline constexpr std::string_view OptionsKey = "options";
inline constexpr std::string_view OthersKey = "others";

struct StoredPlace {
    int Left = 0;
    int Top = 0;
    TColor Colours[3] = {};

    bool operator==(const StoredPlace& other) const;
    bool operator!=(const StoredPlace& other) const { return !(*this == other); }
};

struct StoredSettings {
    AppSystemOptions Options;
    StoredPlace Place;
};

// Fewer than nine items keep all defaults; items after the ninth are ignored;
// an item is on exactly when it is "1".
AppSystemOptions DecodeOptions(std::string_view value, const AppSystemOptions& defaults);
std::string EncodeOptions(const AppSystemOptions& options);

// Fewer than five items keep all defaults; items after the fifth are ignored;
// an item that is not an integer keeps its own default. Colours are not
// range-checked.
StoredPlace DecodeOthers(std::string_view value, const StoredPlace& defaults);
std::string EncodeOthers(const StoredPlace& place);

// A missing section or key keeps the defaults of that key.
StoredSettings ReadSettings(const IniText& ini, const StoredSettings& defaults);

// Writes "options", then "others"; every other line of the document stays.
// False when the document refused a value.
bool WriteSettings(IniText& ini, const StoredSettings& settings);
