/*
 * Copies a whole colour record in place, and resizes its image, which comes out entirely opaque
 * black.
 */
#include "AppData.h"

void AppData::CopyFrom(const AppData& source) {
    if (&source == this)
        return;
    Bitmap = source.Bitmap;
    for (int slot = 0; slot < 3; ++slot)
        Colours[slot] = source.Colours[slot];
    Active = source.Active;
}

void AppData::SetImageSize(int width, int height) { Bitmap.Resize(width, height, 0xFF000000u); }
