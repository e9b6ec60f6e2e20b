// The window in the test's process over the portal source, on a cast of a
// headless mutter's monitor that the fake portal hands out through mutter's
// own screen-cast interface: when mutter ends the cast during a drag, as
// GNOME does when the user stops the sharing, the box says why.
#include "screen/portal/PortalScreenSource.h"
#include "tests/portal/support/FakePortal.h"
#include "tests/portal/support/Mutter.h"
#include "tests/portal/support/PrivateSession.h"
#include "tests/window/BoxRecorder.h"
#include "ui/PermissionStore.h"
#include "ui/TForm1.h"
#include "ui/TGui.h"
#include "ui/TPaintBox.h"

#include <QDBusConnectionInterface>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Everything runs in one process and meets on the session's private bus: the fake portal and the
// mutter casts use one connection, the source under test another. SetUp starts the session,
// mutter, the portal and the source in that order, since each needs the ones before it, and
// TearDown takes the window down first.
class FormOverMutterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        savedSettingsPath = SettingsPath;
        // Set before the window is built, so that the settings it uses stay in the temporary
        // folder.
        SettingsPath = folder.filePath("settings.ini");
        ASSERT_TRUE(session.Start()) << session.Error();
        ASSERT_TRUE(mutter.Start(session, 800, 600)) << mutter.Error();
        bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QString::fromStdString(session.BusAddress()), QStringLiteral("portal")));
        ASSERT_TRUE(bus->isConnected());
        // Being connected says nothing about mutter, which takes its name on the bus only some
        // time after it was started.
        ASSERT_TRUE(WaitFor([&] {
            return bus->interface()->isServiceRegistered(
                QStringLiteral("org.gnome.Mutter.ScreenCast"));
        })) << "mutter did not offer its screen cast";
        ASSERT_NO_FATAL_FAILURE(ServeMutterCasts());
        const auto programBus = QDBusConnection::connectToBus(
            QString::fromStdString(session.BusAddress()), QStringLiteral("program"));
        ASSERT_TRUE(programBus.isConnected());
        auto source = std::make_unique<PortalScreenSource>(
            programBus, TokenStoreIn(RestoreTokenFile(session.StateFolder() + "/veltro/token")));
        // The form takes ownership below, so this pointer is valid only until form.reset().
        screen = source.get();
        ASSERT_TRUE(WaitFor([&] { return screen->State() != CaptureState::Asking; }));
        form = std::make_unique<TForm1>(std::move(source));
        form->show();
    }
    // GoogleTest calls this even when SetUp failed halfway, so the pointers may still be null
    // here. Qt keeps named connections for the whole process: without the disconnects, a later
    // connectToBus of the same name would get the old one back.
    void TearDown() override {
        form.reset();
        casts.clear();
        portal.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("program"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
        SettingsPath = savedSettingsPath;
    }

    // Waiting runs the event loop, so D-Bus replies and window events arrive meanwhile. False
    // after 30 seconds.
    static bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 30000);
    }

    // The fake portal grants every cast at once and casts mutter's monitor.
    void ServeMutterCasts() {
        portal = std::make_unique<FakePortal>(*bus);
        ASSERT_TRUE(portal->Registered());
        portal->askUser = false;
        portal->startCast = [this](const QString& id,
                                   std::function<void(std::vector<FakeMonitor>)> started) {
            // The map holds the cast before Start, so it is still alive when the answer comes,
            // after this function has returned.
            auto& cast = casts[id];
            cast = std::make_unique<MutterCast>(*bus);
            cast->Start({}, [started](std::optional<MutterCast::Started> cast) {
                // A cast that did not start is answered with an empty list of monitors.
                if (!cast)
                    return started({});
                started({{cast->node, cast->x, cast->y, cast->width, cast->height}});
            });
        };
        portal->stopCast = [this](const QString& id) { casts.erase(id); };
    }

    void Press(TPaintBox* viewer) {
        PointerEvent at;
        at.windowX = 30;
        at.windowY = 40;
        viewer->OnMouseDown(viewer, Qt::LeftButton, {}, at);
    }

    QTemporaryDir folder;
    QString savedSettingsPath;
    PrivateSession session;
    HeadlessMutter mutter;
    std::unique_ptr<QDBusConnection> bus;
    std::unique_ptr<FakePortal> portal;
    std::map<QString, std::unique_ptr<MutterCast>> casts;
    PortalScreenSource* screen = nullptr;
    std::unique_ptr<TForm1> form;
    BoxRecorder recorder;
};

TEST_F(FormOverMutterTest, ACastThatMutterEndsDuringADragSaysWhy) {
    // The first drag asks, and is cancelled; the permission is kept.
    Press(form->PaintBox1);
    ASSERT_EQ(form->DragSource, nullptr);
    // SessionsOpen is 0 before the session starts as well, so both counts are needed to know that
    // it came and went.
    ASSERT_TRUE(
        WaitFor([&] { return portal->SessionsStarted() == 1 && portal->SessionsOpen() == 0; }));

    Press(form->PaintBox1);
    ASSERT_EQ(form->DragSource, form->PaintBox1);
    ASSERT_TRUE(WaitFor([&] { return screen->EveryMonitorShown(); }))
        << "mutter's cast showed no picture";
    // stopCast erased the cast of any session that closed, so the one left is this drag's.
    ASSERT_EQ(casts.size(), 1u);
    // Stopped at mutter, not through the portal's stopCast, so the entry stays in the map.
    casts.begin()->second->Stop();
    ASSERT_TRUE(WaitFor([&] { return !recorder.boxes.empty(); })) << "the drag went on";
    ASSERT_EQ(recorder.boxes.size(), 1u);
    EXPECT_EQ(recorder.boxes[0].text.toStdString(),
              "Screen sampling is not available on this desktop.\n"
              "The desktop stopped sharing the screen.");
    EXPECT_EQ(form->DragSource, nullptr);
}

} // namespace
