// A full-screen window showing the test pattern, for end-to-end tests on a
// Wayland compositor: what the program picks and magnifies. It draws itself
// again and again, so that a screen cast, which sends frames when something
// was drawn, keeps sending the screen as it is now.
#include "tests/portal/support/Pattern.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QWidget>

namespace {

class PatternWindow : public QWidget {
  public:
    PatternWindow() {
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        timer->start(50);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        if (pattern_.size() != size()) {
            pattern_ = QImage(size(), QImage::Format_RGB32);
            for (int y = 0; y < pattern_.height(); ++y) {
                auto* row = reinterpret_cast<QRgb*>(pattern_.scanLine(y));
                for (int x = 0; x < pattern_.width(); ++x)
                    row[x] = 0xFF000000u | MonitorPattern(x, y);
            }
        }
        QPainter(this).drawImage(0, 0, pattern_);
    }

  private:
    QImage pattern_;
};

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    PatternWindow window;
    window.setWindowTitle("Pattern");
    window.showFullScreen();
    return QApplication::exec();
}
