#pragma once
#include "screen/ScreenSource.h"

#include <memory>

// The screen source of the desktop portal's screen cast when this session
// has a desktop portal on its bus; nothing otherwise.
std::unique_ptr<ScreenSource> CreatePortalScreenSource(TokenStore permission);
