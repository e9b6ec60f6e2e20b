#include "model/Notations.h"
#include "tests/e2e/VeltroProcess.h"
#include "tests/e2e/XvfbServer.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>

namespace {

constexpr TColor kRed = 0x0000FF;
// The last entry of the notation list: with the BGR notations, "BGR (bin)".
constexpr int kLastBgrNotation = NotationCount - 1;
constexpr int kLastBaseNotation = BaseNotationCount - 1;

std::string Written(int notation, TColor colour) {
    return WriteColour(notation, colour).value_or("(none)");
}

class SettingsEndToEndTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(server.Start()) << server.Error(); }

    // Starts the program on `settings` (none when empty) and gives it the focus.
    void Start(VeltroProcess& veltro, const std::string& settings = {}) {
        if (!settings.empty())
            WriteFile(veltro.SettingsPath(), settings);
        ASSERT_TRUE(veltro.Start()) << veltro.Error();
        ASSERT_TRUE(veltro.Focus());
    }

    // Keys as the user types them, one chord after the other.
    static void Type(VeltroProcess& veltro, std::initializer_list<std::string> keys) {
        std::vector<std::string> command{"xdotool", "key", "--window",
                                         std::to_string(veltro.Window())};
        command.insert(command.end(), keys);
        const ToolResult result = veltro.Run(command);
        ASSERT_EQ(result.status, 0) << result.errors;
    }

    // Selects the last notation and copies the colour text: the list holds
    // twelve entries exactly when the BGR notations are in it.
    static std::string CopyInLastNotation(VeltroProcess& veltro, const std::string& expected) {
        Type(veltro, {"Tab", "End", "alt+c"});
        std::string text;
        WaitUntil([&] { return (text = Clipboard(veltro)) == expected; });
        return text;
    }

    static std::string Clipboard(VeltroProcess& veltro) {
        return veltro.Run({"xclip", "-o", "-selection", "clipboard"}).output;
    }

    // Exit from the Function menu, which must end the program cleanly. The
    // program acts on the key's press; its release would find no window.
    static void ExitFromTheMenu(VeltroProcess& veltro) {
        Type(veltro, {"alt+f"});
        const ToolResult result =
            veltro.Run({"xdotool", "keydown", "--window", std::to_string(veltro.Window()), "x"});
        ASSERT_EQ(result.status, 0) << result.errors;
        EXPECT_EQ(veltro.WaitForExit(), std::optional<int>(0)) << veltro.Output();
    }

    XvfbServer server;
};

TEST_F(SettingsEndToEndTest, BgrSwitchedOnFromTheMenuIsSavedAtExitAndInForceAtTheNextStart) {
    std::string saved;
    {
        VeltroProcess veltro(server);
        Start(veltro);
        Type(veltro, {"alt+f", "o", "b"});
        EXPECT_EQ(CopyInLastNotation(veltro, Written(kLastBgrNotation, kRed)),
                  Written(kLastBgrNotation, kRed));
        const std::optional<WindowGeometry> window = veltro.ClientGeometry();
        ASSERT_TRUE(window);
        ExitFromTheMenu(veltro);
        saved = ReadFile(veltro.SettingsPath());
        EXPECT_EQ(saved, SettingsText("0,0,1,1,1,0,1,1,0", std::to_string(window->x) + ',' +
                                                               std::to_string(window->y) +
                                                               ",16777215,65535,255"));
    }
    // The next start, on that file with other colours in it.
    const std::string options = "0,0,1,1,1,0,1,1,0";
    const std::string others = "40,30,1193046,65280,11259375";
    VeltroProcess veltro(server);
    Start(veltro, SettingsText(options, others));
    const std::string slot2 = Written(kLastBgrNotation, 11259375);
    EXPECT_EQ(CopyInLastNotation(veltro, slot2), slot2);
    Type(veltro, {"alt+a"});
    const std::string all = slot2 + "\r\n" + Written(kLastBgrNotation, 65280) + "\r\n" +
                            Written(kLastBgrNotation, 1193046) + "\r\n";
    std::string copied;
    EXPECT_TRUE(WaitUntil([&] { return (copied = Clipboard(veltro)) == all; })) << copied;
    const std::optional<WindowGeometry> window = veltro.ClientGeometry();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->x, 40);
    EXPECT_EQ(window->y, 30);
    ExitFromTheMenu(veltro);
    EXPECT_EQ(ReadFile(veltro.SettingsPath()), SettingsText(options, others));
}

TEST_F(SettingsEndToEndTest, ADamagedFileGivesTheDefaultsAndAnIntactExit) {
    std::mt19937 generator(4711);
    std::string damaged;
    for (int i = 0; i < 4096; ++i)
        damaged += char(generator() & 0xFF);
    VeltroProcess veltro(server);
    Start(veltro, damaged);
    EXPECT_EQ(CopyInLastNotation(veltro, Written(kLastBaseNotation, kRed)),
              Written(kLastBaseNotation, kRed));
    ExitFromTheMenu(veltro);
    const std::string saved = ReadFile(veltro.SettingsPath());
    EXPECT_NE(saved.find("\r\n[settings]\r\noptions=0,0,1,1,0,0,1,1,0\r\nothers="),
              std::string::npos);
}

// Without a window manager the frame is the window, so the stored position is
// where the window shows: negative coordinates too, as long as part of it is
// on the screen.
TEST_F(SettingsEndToEndTest, APositionIsRestoredWhenTheWindowMeetsTheScreenOnly) {
    std::optional<WindowGeometry> placed;
    {
        VeltroProcess veltro(server);
        Start(veltro);
        placed = veltro.ClientGeometry();
        ASSERT_TRUE(placed);
    }
    struct Case {
        const char* others;
        int x;
        int y;
    } const cases[] = {
        {"-100,-50,1,2,3", -100, -50},
        {"5000,100,1,2,3", placed->x, placed->y},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.others);
        VeltroProcess veltro(server);
        Start(veltro, SettingsText("0,0,1,1,0,0,1,1,0", c.others));
        const std::optional<WindowGeometry> window = veltro.ClientGeometry();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->x, c.x);
        EXPECT_EQ(window->y, c.y);
    }
}

struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};
template <typename T> using Owned = std::unique_ptr<T, FreeDeleter>;

// A second client of the server that hears what is sent to window managers:
// client messages to the root window reach whoever selects SubstructureNotify
// on it, as a window manager does with SubstructureRedirect.
class RootListener {
  public:
    explicit RootListener(const XvfbServer& server)
        : connection_(xcb_connect(server.DisplayName().c_str(), nullptr)) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~RootListener() { xcb_disconnect(connection_); }
    RootListener(const RootListener&) = delete;
    RootListener& operator=(const RootListener&) = delete;

    xcb_atom_t Atom(const char* name) {
        const Owned<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name),
            nullptr));
        return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The next _NET_WM_STATE request about `window`: its action (1 add,
    // 0 remove) and first state.
    std::optional<std::pair<std::uint32_t, xcb_atom_t>> NextStateRequest(xcb_window_t window) {
        const xcb_atom_t state = Atom("_NET_WM_STATE");
        std::optional<std::pair<std::uint32_t, xcb_atom_t>> request;
        WaitUntil([&] {
            while (Owned<xcb_generic_event_t> event{xcb_poll_for_event(connection_)}) {
                if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
                    continue;
                const auto* message = reinterpret_cast<xcb_client_message_event_t*>(event.get());
                if (message->window == window && message->type == state) {
                    request = {{message->data.data32[0], message->data.data32[1]}};
                    return true;
                }
            }
            return false;
        });
        return request;
    }

    bool IsViewable(xcb_window_t window) {
        const Owned<xcb_get_window_attributes_reply_t> reply(xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr));
        return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    }

  private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

TEST_F(SettingsEndToEndTest, TopmostAsksTheWindowManagerAndKeepsTheWindowInPlace) {
    VeltroProcess veltro(server);
    Start(veltro);
    RootListener listener(server);
    const xcb_atom_t above = listener.Atom("_NET_WM_STATE_ABOVE");
    const std::optional<WindowGeometry> before = veltro.ClientGeometry();
    ASSERT_TRUE(before);

    for (const std::uint32_t action : {1u, 0u}) {
        SCOPED_TRACE(action ? "on" : "off");
        Type(veltro, {"alt+f", "o", "t"});
        const auto request = listener.NextStateRequest(veltro.Window());
        ASSERT_TRUE(request) << "no _NET_WM_STATE request arrived";
        EXPECT_EQ(request->first, action);
        EXPECT_EQ(request->second, above);
        EXPECT_TRUE(listener.IsViewable(veltro.Window()));
        const std::optional<WindowGeometry> after = veltro.ClientGeometry();
        ASSERT_TRUE(after);
        EXPECT_EQ(after->x, before->x);
        EXPECT_EQ(after->y, before->y);
    }
    ExitFromTheMenu(veltro);
    EXPECT_NE(ReadFile(veltro.SettingsPath()).find("options=0,0,1,1,0,0,1,1,0"), std::string::npos);
}

// Set before the window is first shown, the state is part of the window's own
// properties when it maps, which is where window managers read it then.
TEST_F(SettingsEndToEndTest, TopmostFromTheFileIsInTheWindowsStateWhenItMaps) {
    VeltroProcess veltro(server);
    Start(veltro, SettingsText("0,0,1,1,0,1,1,1,0", "10,10,1,2,3"));
    RootListener listener(server);
    const auto state = veltro.Property32("_NET_WM_STATE");
    ASSERT_TRUE(state);
    EXPECT_NE(std::find(state->begin(), state->end(), listener.Atom("_NET_WM_STATE_ABOVE")),
              state->end());
}

} // namespace
