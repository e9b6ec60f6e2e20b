/*
 * Gives the nine options access by index through one table of member pointers, which the
 * comparison walks too.
 */
#include "AppSystemOptions.h"

namespace {
// The order here fixes what an index means: Field(2) is Snap. Field checks no range, so an index
// must lie in 0..8.
constexpr bool AppSystemOptions::*kFields[AppSystemOptions::FieldCount] = {
    &AppSystemOptions::Sync,    &AppSystemOptions::Zoom,      &AppSystemOptions::Snap,
    &AppSystemOptions::Graph,   &AppSystemOptions::BGR,       &AppSystemOptions::Topmost,
    &AppSystemOptions::MenuBar, &AppSystemOptions::MenuIcons, &AppSystemOptions::Confirm};
}

bool& AppSystemOptions::Field(int index) { return this->*kFields[index]; }
bool AppSystemOptions::Field(int index) const { return this->*kFields[index]; }

bool AppSystemOptions::operator==(const AppSystemOptions& other) const {
    for (int i = 0; i < FieldCount; ++i)
        if (Field(i) != other.Field(i))
            return false;
    return true;
}
