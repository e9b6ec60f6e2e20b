#include "MenuImages.h"

#include "ui/ThemeIcon.h"

#include <QAction>

namespace {
struct ImageSource {
    const char* themeName;
    const char* fallback;
};

constexpr ImageSource kSources[MenuImages::Count] = {
    {"edit-undo", ":/menu/undo.png"},           {"system-run", ":/menu/random.png"},
    {"preferences-system", ":/menu/options.png"}, {"application-exit", ":/menu/exit.png"},
    {"help-contents", ":/menu/help.png"},       {"help-about", ":/menu/about.png"},
};
} // namespace

void MenuImages::Load() {
    for (int i = 0; i < Count; ++i)
        images_[std::size_t(i)] = ThemeIcon(kSources[i].themeName, QIcon(kSources[i].fallback));
}

void MenuImageBinding::Bind(QAction* item, int imageIndex) { items_.emplace_back(item, imageIndex); }

void MenuImageBinding::SetImages(const MenuImages* images) {
    images_ = images;
    for (auto& [item, index] : items_)
        item->setIcon(images ? images->Image(index) : QIcon());
}
