// Loading and saving the options, the window position and the colours.
#include "app/TGui.h"
#include "settings/text/SettingsStorage.h"
#include "ui/TForm1.h"

#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>

#include <cstdint>
#include <limits>

namespace {
constexpr int SlotCount = 3;

// Stands for a coordinate the file does not give; no window placed there
// meets a screen, so it keeps the default placement.
constexpr int NoCoordinate = std::numeric_limits<int>::min();

std::filesystem::path SettingsFilePath() {
    return QFile::encodeName(SettingsPath).toStdString();
}

// In 64 bits, as stored coordinates may lie anywhere in the int range.
bool MeetsAnyScreen(std::int64_t left, std::int64_t top, QSize frame) {
    const auto screens = QGuiApplication::screens();
    for (const QScreen* screen : screens) {
        const QRect area = screen->geometry();
        if (left < std::int64_t(area.x()) + area.width() && area.x() < left + frame.width() &&
            top < std::int64_t(area.y()) + area.height() && area.y() < top + frame.height())
            return true;
    }
    return false;
}
} // namespace

// A position that the file lacks, or one on no connected screen (a monitor
// since removed), leaves the window where the windowing system places new
// windows; positions on any screen, negative ones included, are restored.
void TForm1::LoadSettings() {
    StoredSettings defaults;
    defaults.Place.Left = NoCoordinate;
    defaults.Place.Top = NoCoordinate;
    for (int slot = 0; slot < SlotCount; ++slot)
        defaults.Place.Colours[slot] = Current->GetColour(slot);
    const StoredSettings stored = LoadSettingsFile(SettingsFilePath(), defaults);

    ApplyOptions(stored.Options);
    // The window's fixed size is known only once its layout has run.
    layout()->activate();
    if (MeetsAnyScreen(stored.Place.Left, stored.Place.Top, frameGeometry().size()))
        move(stored.Place.Left, stored.Place.Top);
    for (int slot = 0; slot < SlotCount; ++slot)
        Current->SetColour(stored.Place.Colours[slot], slot);
    RepaintViewer();
    RefreshColour();
}

// Position is the frame's, as move() takes it. Failures lose the changes of
// this run but are never reported; the file is replaced whole or not at all.
void TForm1::SaveSettings() {
    StoredSettings settings;
    settings.Options = Options;
    settings.Place.Left = pos().x();
    settings.Place.Top = pos().y();
    for (int slot = 0; slot < SlotCount; ++slot)
        settings.Place.Colours[slot] = Current->GetColour(slot);
    SaveSettingsFile(SettingsFilePath(), settings);
}
