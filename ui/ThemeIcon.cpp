#include "ui/ThemeIcon.h"

#include <QIconEngine>
#include <QLibraryInfo>
#include <QPainter>
#include <QVersionNumber>

#include <optional>

namespace {
class ThemeIconEngine : public QIconEngine {
  public:
    ThemeIconEngine(const QString& name, const QIcon& fallback)
        : name_(name), fallback_(fallback) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Resolved().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Resolved().actualSize(size, mode, state);
    }
    // `size` is in device pixels: the icon's own pixmap(size) would scale it
    // again by the application's ratio.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Resolved().pixmap(size, 1.0, mode, state);
    }
    // From Qt 6.8 on, `size` is in logical pixels; before, in device pixels.
    // Asked at run time: the Qt the program runs on may be newer than the one
    // it was built with.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        static const bool logicalSize = QLibraryInfo::version() >= QVersionNumber(6, 8);
        if (logicalSize)
            return Resolved().pixmap(size, scale, mode, state);
        return Resolved().pixmap(size, 1.0, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Resolved().availableSizes(mode, state);
    }
    QString iconName() override { return Resolved().name(); }
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new ThemeIconEngine(*this); }

  private:
    const QIcon& Resolved() {
        if (!resolved_)
            resolved_ = QIcon::fromTheme(name_, fallback_);
        return *resolved_;
    }

    QString name_;
    QIcon fallback_;
    std::optional<QIcon> resolved_;
};
} // namespace

QIcon ThemeIcon(const QString& name, const QIcon& fallback) {
    // The QIcon takes ownership of the engine.
    return QIcon(new ThemeIconEngine(name, fallback));
}
