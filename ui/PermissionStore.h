#pragma once
#include "screen/ScreenSource.h"
#include "settings/RestoreTokenFile.h"

// The screen cast's permission kept in a file: the user's state folder for
// the program, a temporary one for tests.
TokenStore TokenStoreIn(RestoreTokenFile file);
