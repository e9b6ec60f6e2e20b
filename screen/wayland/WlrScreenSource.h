#pragma once
#include "screen/ScreenSource.h"

#include <memory>
#include <string>

// The screen of a Wayland compositor that lets programs copy it: with
// ext-image-copy-capture where offered, else with wlroots' screen copy (sway,
// Hyprland). Null, with `whyNot` set, when the session has no Wayland
// compositor or it offers neither.
std::unique_ptr<ScreenSource> CreateWlrScreenSource(std::string& whyNot);
