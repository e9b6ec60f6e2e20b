// The floor of a live drag in Qt: a bare Qt widget that does the floor's
// work per move of a drag that starts with a press on it, reading over a
// connection of its own like the program. "zoom" reads the 105 x 73
// rectangle around the pointer and shows it (Qt paints it at its next pass);
// "pixel" reads the pixel under it. What it costs beyond live_drag_floor is
// the toolkit's share of every move, which the program pays too.
// Usage: live_drag_qt_floor zoom|pixel LEFT TOP
#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kZoomWidth = 105;
constexpr int kZoomHeight = 73;

class FloorWidget : public QWidget {
  public:
    explicit FloorWidget(bool shows) : shows_(shows) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setFixedSize(kZoomWidth, kZoomHeight);
        shown_.fill(Qt::black);
        connection_ = xcb_connect(nullptr, nullptr);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~FloorWidget() override { xcb_disconnect(connection_); }
    FloorWidget(const FloorWidget&) = delete;
    FloorWidget& operator=(const FloorWidget&) = delete;

  protected:
    // The moves of the drag stay on the screen, so no clipping is needed.
    void mouseMoveEvent(QMouseEvent* event) override {
        const QPoint at = event->globalPosition().toPoint();
        const int width = shows_ ? kZoomWidth : 1;
        const int height = shows_ ? kZoomHeight : 1;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_,
                          std::int16_t(at.x() - width / 2), std::int16_t(at.y() - height / 2),
                          std::uint16_t(width), std::uint16_t(height), ~0u),
            nullptr);
        if (reply && shows_ && xcb_get_image_data_length(reply) == width * height * 4) {
            std::memcpy(shown_.bits(), xcb_get_image_data(reply), std::size_t(width * height * 4));
            update();
        }
        std::free(reply);
    }

    void paintEvent(QPaintEvent*) override { QPainter(this).drawImage(0, 0, shown_); }

  private:
    bool shows_;
    QImage shown_{kZoomWidth, kZoomHeight, QImage::Format_RGB32};
    xcb_connection_t* connection_;
    xcb_window_t root_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "zoom") != 0 && std::strcmp(argv[1], "pixel") != 0)) {
        std::fprintf(stderr, "usage: %s zoom|pixel LEFT TOP\n", argv[0]);
        return 2;
    }
    // As the program does: its repaints go over the X socket.
    qputenv("QT_XCB_NO_MITSHM", "1");
    QApplication application(argc, argv);
    FloorWidget floor(std::strcmp(argv[1], "zoom") == 0);
    floor.setWindowFlags(Qt::Window | Qt::X11BypassWindowManagerHint);
    floor.move(std::atoi(argv[2]), std::atoi(argv[3]));
    floor.show();
    QTimer::singleShot(0, [] {
        std::printf("shown\n");
        std::fflush(stdout);
    });
    return application.exec();
}
