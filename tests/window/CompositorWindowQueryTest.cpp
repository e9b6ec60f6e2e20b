// Where the window is, asked of Hyprland over its socket for programs: only
// the active window of this very process names a place.
#include "../unit/FakeCompositorSocket.h"
#include "screen/wayland/CompositorWindowQuery.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

// Makes the process look as if it ran under Hyprland, with a temporary runtime folder. The
// environment belongs to the whole process, so the constructor saves what it changes and the
// destructor puts it back.
class HyprlandLocatorTest : public ::testing::Test {
  protected:
    HyprlandLocatorTest() {
        for (const char* name : kVariables)
            saved_.push_back({name, qgetenv(name), qEnvironmentVariableIsSet(name)});
        // Tests run inside a Sway session would otherwise still carry its socket variable.
        qunsetenv("SWAYSOCK");
        qputenv("HYPRLAND_INSTANCE_SIGNATURE", "test-instance");
        qputenv("XDG_RUNTIME_DIR", runtime_.path().toLocal8Bit());
        // The folder must exist before a test's fake compositor can create its socket in it.
        QDir(runtime_.path()).mkpath("hypr/test-instance");
    }
    ~HyprlandLocatorTest() override {
        // The `set` flag separates a variable that was empty from one that was absent; the latter
        // must be removed again, not set to nothing.
        for (const Saved& variable : saved_) {
            if (variable.set)
                qputenv(variable.name, variable.value);
            else
                qunsetenv(variable.name);
        }
    }
    // Must match the folder made in the constructor and the instance name put into the
    // environment.
    std::string SocketPath() const {
        return runtime_.path().toStdString() + "/hypr/test-instance/.socket.sock";
    }

  private:
    static constexpr const char* kVariables[] = {"SWAYSOCK", "HYPRLAND_INSTANCE_SIGNATURE",
                                                 "XDG_RUNTIME_DIR"};
    struct Saved {
        const char* name;
        QByteArray value;
        bool set;
    };
    std::vector<Saved> saved_;
    QTemporaryDir runtime_;
};

TEST_F(HyprlandLocatorTest, TheActiveWindowOfThisProcessGivesItsCorner) {
    const std::string pid = std::to_string(QCoreApplication::applicationPid());
    // One more than this process's own number, so it can never be equal to it.
    const std::string other = std::to_string(QCoreApplication::applicationPid() + 1);
    struct Case {
        const char* name;
        std::string answer;
        std::optional<LogicalPoint> want;
    };
    // The first answer has both a place and this process's number. The others lack one of the two
    // or cannot be parsed, and must give no place.
    const Case cases[] = {
        {"ours", R"({"address": "0x1", "at": [120, 45], "size": [300, 200], "pid": )" + pid + "}",
         LogicalPoint{120, 45}},
        {"another program's", R"({"at": [120, 45], "pid": )" + other + "}", std::nullopt},
        {"no place", R"({"pid": )" + pid + "}", std::nullopt},
        {"not JSON", "unknown request", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake lives for one round and is gone before the next one listens on the same path.
        FakeCompositor hyprland(Reply::AnswerAndClose, c.answer, SocketPath());
        const WindowOriginAnswer place = AskCompositorForOwnWindow();
        // The leading "j" asks Hyprland for its answer as JSON.
        EXPECT_EQ(hyprland.Request(), "j/activewindow");
        // ASSERT stops the test here, because the lines below read the origin and need it to be
        // present.
        ASSERT_EQ(place.origin.has_value(), c.want.has_value());
        if (c.want) {
            EXPECT_EQ(place.origin->x, c.want->x);
            EXPECT_EQ(place.origin->y, c.want->y);
        } else {
            EXPECT_EQ(place.reason, "Hyprland does not say where the window is.");
        }
    }
}

TEST_F(HyprlandLocatorTest, AHyprlandThatDoesNotAnswerNamesNoPlace) {
    // No fake compositor was started, so nothing listens on the socket path. The reason is the
    // same as for an answer that cannot be used.
    const WindowOriginAnswer place = AskCompositorForOwnWindow();
    EXPECT_FALSE(place.origin);
    EXPECT_EQ(place.reason, "Hyprland does not say where the window is.");
}

} // namespace
