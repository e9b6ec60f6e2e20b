// A question to a compositor's socket: answers whole by their length or by
// the socket closing, and bounded waits where the other side is missing,
// silent or slow.
#include "FakeCompositorSocket.h"
#include "screen/wayland/UnixSocketQuery.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// No content counts as whole, so the wait can end only by the socket closing or the time running
// out.
bool Never(const std::string&) { return false; }
// Tests for at least four bytes, so an answer that arrives with more at once still counts.
bool FourBytes(const std::string& got) { return got.size() >= 4; }

TEST(UnixSocketQueryTest, AnAnswerIsWholeWhenTheSocketClosesOrItSaysSo) {
    struct Case {
        const char* name;
        Reply reply;
        bool (*complete)(const std::string&);
        // Serves both as what the fake compositor sends and as what the query must return.
        std::string want;
    };
    const Case cases[] = {
        {"closed after the answer", Reply::AnswerAndClose, Never, "whole answer"},
        {"complete by its length, socket left open", Reply::AnswerAndStayOpen, FourBytes, "abcd"},
        {"arriving a byte at a time", Reply::AnswerInPieces, FourBytes, "wxyz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCompositor compositor(c.reply, c.want);
        EXPECT_EQ(AskUnixSocket(compositor.Path(), "question", c.complete, 2000), c.want);
        EXPECT_EQ(compositor.Request(), "question");
    }
}

TEST(UnixSocketQueryTest, ASilentCompositorEndsTheWaitWithWhatCame) {
    FakeCompositor silent(Reply::Silence, "");
    EXPECT_EQ(AskUnixSocket(silent.Path(), "question", Never, 50), "");
    // Two bytes never satisfy FourBytes and the socket stays open, so only the time limit ends the
    // wait; what had come is still returned.
    FakeCompositor partial(Reply::AnswerAndStayOpen, "ab");
    EXPECT_EQ(AskUnixSocket(partial.Path(), "question", FourBytes, 50), "ab");
}

TEST(UnixSocketQueryTest, NoSocketGivesNothing) {
    EXPECT_EQ(AskUnixSocket("/tmp/veltro-no-such-folder/ipc.sock", "question", Never, 50), "");
    EXPECT_EQ(AskUnixSocket("", "question", Never, 50), "");
    // 200 characters do not fit the path field of a Unix socket address, which holds 108 bytes on
    // Linux.
    EXPECT_EQ(AskUnixSocket(std::string(200, 'x'), "question", Never, 50), "");
}

} // namespace
