#include "MenuImages.h"

#include "ui/ThemeIcon.h"

#include <QAction>

namespace {
struct ImageSource {
    const char* themeName;
    const char* ownName;
};

// A row's position is its image index, so reordering rows changes what bound items draw.
constexpr ImageSource kSources[MenuImages::Count] = {
    {"edit-undo", "menu/undo"},           {"system-run", "menu/random"},
    {"preferences-system", "menu/options"}, {"application-exit", "menu/exit"},
    {"help-contents", "menu/help"},       {"help-about", "menu/about"},
};

// The resource pictures ":/<name>-16.png", "-32.png" and "-64.png", added as
// pixmaps: Qt 6.8 answers a request at scale 2 from a file entry of the
// logical size, enlarged, where Qt 6.4 took the larger file.
QIcon OwnPictures(const QString& name) {
    QIcon icon;
    for (int size : {16, 32, 64})
        icon.addPixmap(QPixmap(QStringLiteral(":/%1-%2.png").arg(name).arg(size)));
    return icon;
}
} // namespace

QIcon ProgramIcon() {
    return OwnPictures(QStringLiteral("icons/veltro"));
}

void MenuImages::Load() {
    for (int i = 0; i < Count; ++i)
        images_[std::size_t(i)] = ThemeIcon(kSources[i].themeName, OwnPictures(kSources[i].ownName));
}

void MenuImageBinding::Bind(QAction* item, int imageIndex) { items_.emplace_back(item, imageIndex); }

std::optional<int> MenuImageBinding::ImageOf(const QAction* item) const {
    for (const auto& [bound, index] : items_)
        if (bound == item)
            return index;
    return std::nullopt;
}

void MenuImageBinding::SetImages(const MenuImages* images) {
    // Only the pointer is kept, so the list must outlive its use through Images().
    images_ = images;
    for (auto& [item, index] : items_)
        item->setIcon(images ? images->Image(index) : QIcon());
}
