// The window over the portal source where the desktop portal of wlroots
// desktops serves it: the real xdg-desktop-portal, which picks
// xdg-desktop-portal-wlr for XDG_CURRENT_DESKTOP=sway, on a headless sway.
// Its screen cast does not report the pointer, so a drag says once why the
// screen cannot be sampled and changes nothing. (On sway the program itself
// reads the screen through the compositor's screen copy; this is the portal
// path one level down.)
#include "screen/portal/PortalScreenSource.h"
#include "tests/e2e/SwaySession.h"
#include "tests/portal/support/DesktopPortal.h"
#include "tests/portal/support/PrivateSession.h"
#include "tests/window/BoxRecorder.h"
#include "tests/window/DragFixture.h"
#include "ui/PermissionStore.h"
#include "ui/TForm1.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

namespace fs = std::filesystem;

namespace {

// Runs one form per test against the private session, sway and portal that SetUp starts. Members
// are declared in the order they start, so their destruction, which runs backwards, ends the
// portal before sway and the session. That matters when SetUp stops halfway, as TearDown still
// runs then and `form` may be null.
class WlrootsPortalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        // The global path is pointed at the temporary folder before the form exists, so the test
        // works on a settings file of its own.
        savedSettingsPath = SettingsPath;
        SettingsPath = folder.filePath("settings.ini");
        ASSERT_TRUE(session.Start()) << session.Error();
        ASSERT_TRUE(sway.Start()) << sway.Error();
        ASSERT_TRUE(portal.Start(session,
                                 {"WAYLAND_DISPLAY=" + sway.WaylandSocket(),
                                  "XDG_CURRENT_DESKTOP=sway", "XDG_SESSION_TYPE=wayland"},
                                 DesktopPortal::kWlroots))
            << portal.Error();
        // The name "program" is Qt's key for this connection, and TearDown closes it under the
        // same name.
        const auto bus = QDBusConnection::connectToBus(QString::fromStdString(session.BusAddress()),
                                                       QStringLiteral("program"));
        ASSERT_TRUE(bus.isConnected());
        auto source =
            std::make_unique<PortalScreenSource>(bus, TokenStoreIn(RestoreTokenFile(TokenPath())));
        screen = source.get();
        form = std::make_unique<TForm1>(std::move(source));
        form->show();
        // qWaitFor keeps the event loop running while it waits, which the portal's answers over
        // D-Bus need to arrive. The test body starts only once the state has left Asking.
        ASSERT_TRUE(QTest::qWaitFor([&] { return screen->State() != CaptureState::Asking; }, 30000))
            << "the portal did not say what it offers";
    }
    void TearDown() override {
        // The form goes first and takes along the source that was given the bus connection, so the
        // connection is not closed under it. SettingsPath is restored after that, so whatever the
        // form's destruction does with it still meets the temporary path.
        form.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        SettingsPath = savedSettingsPath;
        if (HasFailure())
            for (const std::string& log : portal.Logs())
                std::cerr << "---- " << log << "\n" << LogTail(log) << "\n";
    }

    // Used both for the source's token store and for the final check that no token was written.
    std::string TokenPath() const {
        return session.StateFolder() + "/veltro/screencast-restore-token";
    }

    // A drag as Qt delivers it to the viewer.
    static void DragOver(QWidget* viewer) {
        for (const auto& [type, at] : {std::pair{QEvent::MouseButtonPress, QPointF(30, 40)},
                                       std::pair{QEvent::MouseMove, QPointF(300.5, 200.25)},
                                       std::pair{QEvent::MouseButtonRelease, QPointF(301, 201)}}) {
            // Qt names the button that changed in `button` and those still held in `buttons`: a
            // move has no changed button but holds the left one, a release the reverse.
            const Qt::MouseButton button =
                type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            const Qt::MouseButtons buttons =
                type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent event(type, at, viewer->mapToGlobal(at), button, buttons, {});
            // sendEvent delivers before it returns, so the caller can check the effects without
            // waiting.
            QApplication::sendEvent(viewer, &event);
        }
    }

    QTemporaryDir folder;
    QString savedSettingsPath;
    PrivateSession session;
    SwaySession sway;
    DesktopPortal portal;
    // Borrowed: ownership passes into `form`, so this must not be used after form.reset().
    PortalScreenSource* screen = nullptr;
    std::unique_ptr<TForm1> form;
};

TEST_F(WlrootsPortalTest, ADragSaysOnceThatTheCastDoesNotReportThePointerAndChangesNothing) {
    BoxRecorder recorder;
    const RecordState before = RecordState::Of(*form->Current);
    DragOver(form->PaintBox3);
    // ASSERT rather than EXPECT, as the checks below index the first box.
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].caption, "Veltro");
    EXPECT_EQ(recorder.boxes[0].icon, QMessageBox::Information);
    EXPECT_EQ(recorder.boxes[0].text,
              "Screen sampling is not available on this desktop.\n"
              "The desktop's screen cast does not report the pointer position.");
    EXPECT_EQ(RecordState::Of(*form->Current), before);
    EXPECT_FALSE(form->Function_Undo_MItem->isEnabled());

    // Another viewer of the same form: the count staying at 1 shows that the notice is not given
    // once per viewer.
    DragOver(form->PaintBox1);
    EXPECT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(RecordState::Of(*form->Current), before);
    EXPECT_FALSE(form->Function_Undo_MItem->isEnabled());
    // Neither drag may leave a session open or a restore token on disk.
    EXPECT_FALSE(screen->HasSession());
    EXPECT_FALSE(fs::exists(TokenPath()));
}

} // namespace
