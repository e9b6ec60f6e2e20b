// A theme icon looked up late draws what QIcon::fromTheme would have.
#include "ui/ThemeIcon.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The fill is needed because a new QPixmap starts with undefined content.
QPixmap Filled(int size, Qt::GlobalColor colour) {
    QPixmap pixmap(size, size);
    pixmap.fill(colour);
    return pixmap;
}

// A theme of one 16-pixel green icon, "veltro-test-icon", made current for
// the test's duration.
class OneIconTheme {
  public:
    // Search paths and theme name are global to QIcon, so the old values are taken here, before
    // the body replaces them, and restored by the destructor. That happens before folder_ is
    // deleted, as members go after the destructor's body.
    OneIconTheme() : paths_(QIcon::themeSearchPaths()), name_(QIcon::themeName()) {
        QDir root(folder_.path());
        root.mkpath("veltro-test/16x16/actions");
        QFile index(root.filePath("veltro-test/index.theme"));
        index.open(QIODevice::WriteOnly);
        // Type=Fixed with Size=16 declares the folder for 16-pixel icons only.
        index.write("[Icon Theme]\nName=veltro-test\nDirectories=16x16/actions\n\n"
                    "[16x16/actions]\nSize=16\nType=Fixed\n");
        // Closing flushes the index to disk before the theme is selected and read.
        index.close();
        Filled(16, Qt::green).save(root.filePath("veltro-test/16x16/actions/veltro-test-icon.png"));
        QIcon::setThemeSearchPaths({folder_.path()});
        QIcon::setThemeName("veltro-test");
    }
    ~OneIconTheme() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setThemeName(name_);
    }
    OneIconTheme(const OneIconTheme&) = delete;
    OneIconTheme& operator=(const OneIconTheme&) = delete;

  private:
    QTemporaryDir folder_;
    QStringList paths_;
    QString name_;
};

TEST(ThemeIconTest, DrawsTheThemesIconOrElseTheFallback) {
    OneIconTheme theme;
    // Red at 16 and blue at 32 show which of the fallback's pixmaps was drawn.
    QIcon fallback;
    fallback.addPixmap(Filled(16, Qt::red));
    fallback.addPixmap(Filled(32, Qt::blue));
    struct Case {
        const char* name;
        QColor at16;
    };
    const Case cases[] = {{"veltro-test-icon", Qt::green}, {"veltro-no-such-icon", Qt::red}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QIcon icon = ThemeIcon(c.name, fallback);
        const QIcon eager = QIcon::fromTheme(c.name, fallback);
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), eager.availableSizes());
        for (int size : {16, 32}) {
            EXPECT_EQ(icon.actualSize(QSize(size, size)), eager.actualSize(QSize(size, size)));
            EXPECT_EQ(icon.pixmap(size).toImage(), eager.pixmap(size).toImage()) << size;
        }
        // Comparing with eager alone would pass if both drew the wrong icon; the centre pixel
        // settles which one it was.
        EXPECT_EQ(icon.pixmap(16).toImage().pixelColor(8, 8), c.at16);
    }
}

} // namespace
