#pragma once
#include "sampling/ScreenSource.h"

#include <memory>
#include <string>

// The screen of a wlroots compositor (sway, Hyprland) read with its screen
// copy protocol; null, with `whyNot` set, when the session has no Wayland
// compositor or it offers no screen copy.
std::unique_ptr<ScreenSource> CreateWlrScreenSource(std::string& whyNot);
