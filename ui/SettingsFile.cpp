// Loading and saving the options, the window position and the colours.
#include "ui/TGui.h"
#include "settings/SettingsStorage.h"
#include "ui/TForm1.h"

#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QWindow>

#include <cstdint>
#include <limits>
#include <optional>

namespace {
constexpr int SlotCount = 3;

// Stands for a coordinate the file does not give. As a stored coordinate it
// could never show the window on a screen, so taking it for a missing one
// only lets the other coordinate stand.
constexpr int NoCoordinate = std::numeric_limits<int>::min();

std::filesystem::path SettingsFilePath() {
    return QFile::encodeName(SettingsPath).toStdString();
}

std::optional<int> GivenCoordinate(int stored) {
    return stored == NoCoordinate ? std::nullopt : std::optional<int>(stored);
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

// Left and Top are the frame's. A window manager places a new window by its
// client area unless the window says that its position includes the frame,
// which Qt says only when the native window's position was set that way and
// still is when the window is first shown: so the native window takes the
// widget's geometry first, and nothing resizes the window after this.
void PlaceFrameBeforeShow(QWidget& window, QPoint frame) {
    window.move(frame);
    window.windowHandle()->setGeometry(window.geometry());
    window.windowHandle()->setFramePosition(frame);
}

// With one coordinate given, the other is the one of the place the windowing
// system chooses for a new window, known only once it has placed the window:
// then the window moves along the given coordinate alone.
class PlaceOnceShown : public QObject {
  public:
    PlaceOnceShown(QWidget& window, std::optional<int> left, std::optional<int> top)
        : QObject(&window), window_(window), left_(left), top_(top) {
        window.windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Expose && window_.windowHandle()->isExposed()) {
            window_.windowHandle()->removeEventFilter(this);
            const QPoint placed = window_.pos();
            const QPoint target(left_.value_or(placed.x()), top_.value_or(placed.y()));
            if (MeetsAnyScreen(target.x(), target.y(), window_.frameGeometry().size()))
                window_.move(target);
            deleteLater();
        }
        return false;
    }

  private:
    QWidget& window_;
    std::optional<int> left_;
    std::optional<int> top_;
};

// A Wayland compositor places windows and never tells them where: the
// position such a window reports is no place on the desktop, so the stored
// one is kept for the sessions that can restore it.
bool WindowKnowsItsPlace() {
    return !QGuiApplication::platformName().startsWith("wayland");
}

// A position on no connected screen (a monitor since removed) leaves the
// window where the windowing system places new windows; positions on any
// screen, negative ones included, are restored.
void PlaceWindow(QWidget& window, std::optional<int> left, std::optional<int> top) {
    if (left && top) {
        if (MeetsAnyScreen(*left, *top, window.frameGeometry().size()))
            PlaceFrameBeforeShow(window, QPoint(*left, *top));
    } else if (left || top) {
        new PlaceOnceShown(window, left, top);
    }
}
} // namespace

void TForm1::LoadSettings() {
    StoredSettings defaults;
    defaults.Place.Left = NoCoordinate;
    defaults.Place.Top = NoCoordinate;
    for (int slot = 0; slot < SlotCount; ++slot)
        defaults.Place.Colours[slot] = Current->GetColour(slot);
    const StoredSettings stored = LoadSettingsFile(SettingsFilePath(), defaults);
    StoredPosition = QPoint(stored.Place.Left, stored.Place.Top);

    ApplyOptions(stored.Options);
    // The window's fixed size is known only once its layout has run.
    layout()->activate();
    PlaceWindow(*this, GivenCoordinate(stored.Place.Left), GivenCoordinate(stored.Place.Top));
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
    const bool keepStored = !WindowKnowsItsPlace() && StoredPosition.x() != NoCoordinate &&
                            StoredPosition.y() != NoCoordinate;
    const QPoint position = keepStored ? StoredPosition : pos();
    settings.Place.Left = position.x();
    settings.Place.Top = position.y();
    for (int slot = 0; slot < SlotCount; ++slot)
        settings.Place.Colours[slot] = Current->GetColour(slot);
    SaveSettingsFile(SettingsFilePath(), settings);
}
