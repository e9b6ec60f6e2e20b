#pragma once
#include <QIcon>

#include <array>
#include <optional>
#include <utility>
#include <vector>

class QAction;

// The program's icon: PNG pictures of 16, 32 and 64 pixels, which Qt reads
// without any plugin and picks from by the screen's scale.
QIcon ProgramIcon();

// The six menu images: undo, random, options, exit, help, about. Each comes
// from the desktop's icon theme where it has a fitting icon, else from the
// program's own pictures, drawn like the program's icon at three sizes.
class MenuImages {
public:
    static constexpr int Count = 6;
    void Load();
    const QIcon& Image(int index) const { return images_[std::size_t(index)]; }

private:
    std::array<QIcon, Count> images_;
};

// Which image each item of one menu draws. Setting no list clears them.
class MenuImageBinding {
public:
    void Bind(QAction* item, int imageIndex);
    std::optional<int> ImageOf(const QAction* item) const;
    void SetImages(const MenuImages* images);
    const MenuImages* Images() const { return images_; }

private:
    std::vector<std::pair<QAction*, int>> items_;
    const MenuImages* images_ = nullptr;
};
