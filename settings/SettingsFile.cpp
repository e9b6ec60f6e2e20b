// Loading and saving the options, the window position and the colours.
#include "ui/TForm1.h"

void TForm1::LoadSettings() {
    ApplyOptions(AppSystemOptions());
    RepaintViewer();
    RefreshColour();
}

void TForm1::SaveSettings() {}
