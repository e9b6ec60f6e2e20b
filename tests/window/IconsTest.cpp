// The program's icon and the menus' own pictures need no image plugin and
// stay sharp on a screen at scale 2: each comes at 16, 32 and 64 pixels.
#include "ui/MenuImages.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {
// Hides every icon theme while it lives, as on a desktop without one.
class NoIconTheme {
  public:
    NoIconTheme()
        : name_(QIcon::themeName()), paths_(QIcon::themeSearchPaths()),
          fallbackPaths_(QIcon::fallbackSearchPaths()) {
        QIcon::setThemeSearchPaths({});
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(QStringLiteral("veltro-test-no-theme"));
    }
    ~NoIconTheme() {
        QIcon::setThemeName(name_);
        QIcon::setFallbackSearchPaths(fallbackPaths_);
        QIcon::setThemeSearchPaths(paths_);
    }

  private:
    QString name_;
    QStringList paths_;
    QStringList fallbackPaths_;
};

bool HasOpaquePixels(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) == 255)
                return true;
    return false;
}

// Compared as the screen gets them, premultiplied: a pixmap keeps its
// pixels so, and the round trip changes half-transparent ones slightly.
bool SamePixels(const QImage& shown, const QImage& own) {
    const QImage a = shown.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage b = own.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// At scale 2 a picture drawn at `size` logical pixels is the picture of
// twice that size, not a smaller one enlarged.
void ExpectSharpAtScale2(const QIcon& icon, const QString& resourceName) {
    ASSERT_FALSE(icon.isNull()) << resourceName.toStdString();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{{16, 16}, {32, 32}, {64, 64}}));
    for (int size : {16, 32}) {
        SCOPED_TRACE(size);
        const QImage shown = icon.pixmap(QSize(size, size), 2.0).toImage();
        EXPECT_EQ(shown.size(), QSize(2 * size, 2 * size));
        EXPECT_TRUE(HasOpaquePixels(shown));
        const QImage own(QStringLiteral(":/%1-%2.png").arg(resourceName).arg(2 * size));
        ASSERT_FALSE(own.isNull());
        EXPECT_TRUE(SamePixels(shown, own));
    }
}
} // namespace

TEST(IconsTest, TheProgramsIconIsSharpAtScale2) {
    ExpectSharpAtScale2(ProgramIcon(), "icons/veltro");
}

TEST(IconsTest, WithoutAnIconThemeTheMenuImagesAreTheProgramsOwnAndSharpAtScale2) {
    const NoIconTheme noTheme;
    MenuImages images;
    images.Load();
    const char* names[MenuImages::Count] = {"undo", "random", "options", "exit", "help", "about"};
    for (int i = 0; i < MenuImages::Count; ++i) {
        SCOPED_TRACE(names[i]);
        ExpectSharpAtScale2(images.Image(i), QStringLiteral("menu/%1").arg(names[i]));
    }
}
