#pragma once

// The nine options, in the order the menus and the settings file use.
// A plain value: copied whole, changed only by building a changed copy.
struct AppSystemOptions {
    bool Sync = false;
    bool Zoom = false;
    bool Snap = true;
    bool Graph = true;
    bool BGR = false;
    bool Topmost = false;
    bool MenuBar = true;
    bool MenuIcons = true;
    bool Confirm = false;

    static constexpr int FieldCount = 9;
    bool& Field(int index);
    bool Field(int index) const;
    bool operator==(const AppSystemOptions& other) const;
    bool operator!=(const AppSystemOptions& other) const { return !(*this == other); }
};
