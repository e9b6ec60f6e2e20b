/*
 * Sends one request over a Unix stream socket and gathers the reply, giving up when a single wait
 * runs out. AskUnixSocket builds a Connection, whose descriptor stays or becomes -1 when
 * connecting fails; Send tests it, so a failed connect ends in an empty answer with no error path
 * of its own.
 */
#include "screen/wayland/UnixSocketQuery.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// A non-blocking connection that waits, bounded, wherever the socket would
// block, so a busy or hung compositor costs the press at most a few waits.
class Connection {
  public:
    Connection(const std::string& path, int waitMs) : waitMs_(waitMs) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The zeroed address supplies the terminating zero, so the path must be shorter than the
        // field: with the 108 bytes Linux gives it, 107 characters still fit.
        if (path.empty() || path.size() >= sizeof address.sun_path)
            return;
        std::memcpy(address.sun_path, path.data(), path.size());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd_ < 0)
            return;
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            return;
        // A pending connect turns writable on failure as well as on success; only SO_ERROR tells
        // the two apart.
        if (errno != EINPROGRESS || !WaitFor(POLLOUT) || ConnectError() != 0)
            Close();
    }
    ~Connection() { Close(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (fd_ >= 0 && sent < bytes.size()) {
            // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE, which by default
            // ends the process.
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += std::size_t(n);
            else if (!MayRetry() || !WaitFor(POLLOUT))
                return false;
        }
        return fd_ >= 0;
    }

    void Receive(std::string& answer, const std::function<bool(const std::string&)>& complete) {
        char buffer[4096];
        // The predicate is asked before the first read too, so it must be false for an empty
        // answer or nothing is read.
        while (fd_ >= 0 && !complete(answer)) {
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0)
                answer.append(buffer, std::size_t(n));
            else if (n == 0 || !MayRetry() || !WaitFor(POLLIN))
                return;
        }
    }

  private:
    static bool MayRetry() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }

    // The limit holds for one wait, not the whole exchange: with 1000 ms, a peer sending a byte
    // every 900 ms keeps Receive going.
    bool WaitFor(short events) const {
        pollfd ready{fd_, events, 0};
        int result = 0;
        do
            result = ::poll(&ready, 1, waitMs_);
        while (result < 0 && errno == EINTR);
        return result > 0;
    }

    int ConnectError() const {
        int error = 0;
        socklen_t length = sizeof error;
        return ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) == 0 ? error : errno;
    }

    void Close() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

    int waitMs_;
    int fd_ = -1;
};

} // namespace

std::string AskUnixSocket(const std::string& path, const std::string& request,
                          const std::function<bool(const std::string&)>& complete, int waitMs) {
    Connection connection(path, waitMs);
    std::string answer;
    if (connection.Send(request))
        connection.Receive(answer, complete);
    return answer;
}
