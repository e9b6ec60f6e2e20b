#pragma once
#include "screen/portal/PortalScreenSource.h"
#include "ui/PermissionStore.h"
#include "tests/portal/support/FakePortal.h"
#include "tests/portal/support/Pattern.h"
#include "tests/portal/support/PrivateSession.h"
#include "tests/portal/support/TestProducer.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

inline TColor MonitorColour(int x, int y, int monitor = 0) {
    return ColourFromPixel(0xFF000000u | MonitorPattern(x, y, monitor));
}

inline PointerEvent WindowEvent(double x, double y, double ratio = 1) {
    PointerEvent event;
    event.windowX = x;
    event.windowY = y;
    event.ratio = ratio;
    return event;
}

// A private session with the fake portal on its bus and the portal source
// as the program makes it, with its restore token in the session's state
// folder.
class PortalTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(session.Start()) << session.Error();
        const QString address = QString::fromStdString(session.BusAddress());
        portalBus = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(address, QStringLiteral("fake-portal")));
        ASSERT_TRUE(portalBus->isConnected());
        portal = std::make_unique<FakePortal>(*portalBus);
        ASSERT_TRUE(portal->Registered());
    }

    void TearDown() override {
        source.reset();
        portal.reset();
        producers.clear();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-portal"));
        for (int i = 0; i < clients; ++i)
            QDBusConnection::disconnectFromBus(QStringLiteral("client-%1").arg(i));
    }

    std::string TokenPath() const {
        return session.StateFolder() + "/veltro/screencast-restore-token";
    }
    std::string StoredToken() const { return RestoreTokenFile(TokenPath()).Read(); }

    // A monitor at (x, y) of `width` x `height` logical units whose frames
    // are `scale` times as large.
    TestProducer& AddMonitor(int x, int y, int width, int height, double scale = 1) {
        producers.push_back(
            std::make_unique<TestProducer>(int(width * scale), int(height * scale)));
        const auto node = producers.back()->NodeId();
        EXPECT_TRUE(node);
        portal->monitors.push_back({node.value_or(0), x, y, width, height});
        return *producers.back();
    }

    // A new source, as a new run of the program makes it, on a connection
    // of its own; it has asked the portal what it offers.
    void StartSource() {
        source.reset();
        source = NewSource();
        ASSERT_NE(source->State(), CaptureState::Asking);
    }
    std::unique_ptr<PortalScreenSource> NewSource() {
        const QString name = QStringLiteral("client-%1").arg(clients++);
        const auto bus =
            QDBusConnection::connectToBus(QString::fromStdString(session.BusAddress()), name);
        EXPECT_TRUE(bus.isConnected());
        auto made =
            std::make_unique<PortalScreenSource>(bus, TokenStoreIn(RestoreTokenFile(TokenPath())));
        WaitFor([&] { return made->State() != CaptureState::Asking; });
        return made;
    }

    static bool WaitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 30000);
    }

    // A drag the user is asked for: cancelled at once, the dialog answered.
    void AskAndAnswer(FakeAnswer answer) {
        source->BeginDrag(WindowEvent(1, 1));
        ASSERT_EQ(source->State(), CaptureState::Asking);
        source->EndDrag();
        ASSERT_TRUE(WaitFor([&] { return portal->DialogOpen(); }));
        portal->AnswerDialog(answer);
        ASSERT_TRUE(WaitFor([&] { return source->State() != CaptureState::Asking; }));
    }

    void Grant() {
        ASSERT_NO_FATAL_FAILURE(AskAndAnswer(FakeAnswer::Grant));
        ASSERT_TRUE(WaitFor([&] { return !StoredToken().empty() && portal->SessionsOpen() == 0; }));
    }

    // Begins a drag with a press at (pressX, pressY) in the window and
    // waits until the cast's frames flow.
    void BeginLiveDrag(double pressX, double pressY, double ratio = 1) {
        source->BeginDrag(WindowEvent(pressX, pressY, ratio));
        ASSERT_EQ(source->State(), CaptureState::Ready) << source->UnavailableReason();
        ASSERT_TRUE(WaitFor([&] {
            if (!source->Capturing())
                return false;
            for (const auto& producer : producers)
                if (!producer->Streaming())
                    return false;
            return true;
        }));
    }

    // Sends the monitors' frames, the pointer at `cursor` on monitor
    // `pointerOn`, until the source has them all and places the window.
    void SendUntilPlaced(std::size_t pointerOn, TestProducer::Cursor cursor) {
        ASSERT_TRUE(WaitFor([&] {
            for (std::size_t i = 0; i < producers.size(); ++i) {
                const int monitor = int(i);
                producers[i]->SendFrame(
                    [monitor](int x, int y) { return MonitorPattern(x, y, monitor); },
                    i == pointerOn ? std::optional(cursor) : std::nullopt);
            }
            return source->EveryMonitorShown() &&
                   source->PointerPosition(PointerFrom::LastEvent).has_value();
        }));
    }

    PrivateSession session;
    std::unique_ptr<QDBusConnection> portalBus;
    std::unique_ptr<FakePortal> portal;
    std::vector<std::unique_ptr<TestProducer>> producers;
    std::unique_ptr<PortalScreenSource> source;
    int clients = 0;
};
