#pragma once
// A compositor's socket for programs, played by a thread: plain C++, for
// the tests of the questions the program asks it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

enum class Reply { AnswerAndClose, AnswerAndStayOpen, AnswerInPieces, Silence };

// A listening socket whose one connection reads the request and answers as
// told.
class FakeCompositor {
  public:
    // At `path`, or in a folder of its own that it removes again.
    FakeCompositor(Reply reply, std::string answer, std::string path = {}) {
        if (path.empty()) {
            char folder[] = "/tmp/veltro-socket-XXXXXX";
            folder_ = mkdtemp(folder);
            path = folder_ + "/ipc.sock";
        }
        path_ = path;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strcpy(address.sun_path, path_.c_str());
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        server_ = std::thread([this, reply, answer] { Serve(reply, answer); });
    }
    ~FakeCompositor() {
        ::shutdown(listener_, SHUT_RDWR);
        server_.join();
        ::close(listener_);
        ::unlink(path_.c_str());
        if (!folder_.empty())
            ::rmdir(folder_.c_str());
    }
    const std::string& Path() const { return path_; }
    std::string Request() const { return request_; }

  private:
    void Serve(Reply reply, const std::string& answer) {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client < 0)
            return;
        char buffer[256];
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        request_.assign(buffer, n > 0 ? std::size_t(n) : 0);
        if (reply == Reply::AnswerInPieces) {
            for (const char c : answer) {
                ::send(client, &c, 1, MSG_NOSIGNAL);
                usleep(2000);
            }
        } else if (reply != Reply::Silence) {
            ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
        }
        if (reply != Reply::AnswerAndClose) {
            char rest;
            ::recv(client, &rest, 1, 0);
        }
        ::close(client);
    }

    std::string folder_;
    std::string path_;
    int listener_ = -1;
    std::thread server_;
    std::string request_;
};
