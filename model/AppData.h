#pragma once
#include "Colour.h"
#include "Image.h"

// The colour record: the zoom image, three colour slots and the active slot.
// Records are made equal only through CopyFrom.
class AppData {
public:
    AppData() = default;
    virtual ~AppData() = default;
    AppData(const AppData&) = delete;
    AppData& operator=(const AppData&) = delete;

    void CopyFrom(const AppData& source);

    void SetImageSize(int width, int height);
    Image& GetBitmap() { return Bitmap; }
    const Image& GetBitmap() const { return Bitmap; }

    TColor GetColour(int slot) const { return Colours[slot]; }
    void SetColour(TColor colour, int slot) { Colours[slot] = colour; }
    TColor GetActiveColour() const { return Colours[Active]; }
    void SetActiveColour(TColor colour) { Colours[Active] = colour; }
    int GetActive() const { return Active; }
    void SetActive(int slot) { Active = slot; }

private:
    Image Bitmap;
    TColor Colours[3] = {clWhite, clWhite, clWhite};
    int Active = 0;
};
