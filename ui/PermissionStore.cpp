/*
 * Wraps a token file in three callbacks, each holding its own copy of the file object.
 */
#include "ui/PermissionStore.h"

TokenStore TokenStoreIn(RestoreTokenFile file) {
    return {[file] { return file.Read(); },
            [file](std::string_view token) { return file.Write(token); },
            [file] { file.Remove(); }};
}
