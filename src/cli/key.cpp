#include "key.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string_view>

#include "io.h"

namespace vorn::cli {
namespace {

constexpr std::string_view kTerminal = "the terminal";

// Closes a descriptor when its owner goes.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    [[nodiscard]] int get() const { return fd_; }

private:
    int fd_;
};

// The terminal's settings from before echo was turned off, for the signal handler:
// a user who presses Ctrl+C at the prompt must not be left with a silent terminal.
int g_tty_fd = -1;
struct termios g_saved_tty;

constexpr int kRestoringSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP};

extern "C" void RestoreTtyAndRaise(int sig) {
    if (g_tty_fd >= 0) ::tcsetattr(g_tty_fd, TCSAFLUSH, &g_saved_tty);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// Echo is off for this object's lifetime.
class EchoOff {
public:
    explicit EchoOff(int fd) {
        if (::tcgetattr(fd, &g_saved_tty) != 0) throw MakeIoError("set up", kTerminal, errno);
        struct termios quiet = g_saved_tty;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        quiet.c_lflag |= ICANON;
        g_tty_fd = fd;
        for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i) {
            old_handlers_[i] = std::signal(kRestoringSignals[i], RestoreTtyAndRaise);
        }
        if (::tcsetattr(fd, TCSAFLUSH, &quiet) != 0) {
            const int error = errno;
            Restore();
            throw MakeIoError("set up", kTerminal, error);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    ~EchoOff() { Restore(); }

private:
    void Restore() {
        if (g_tty_fd >= 0) ::tcsetattr(g_tty_fd, TCSAFLUSH, &g_saved_tty);
        g_tty_fd = -1;
        for (std::size_t i = 0; i < std::size(kRestoringSignals); ++i) {
            std::signal(kRestoringSignals[i], old_handlers_[i]);
        }
    }

    void (*old_handlers_[std::size(kRestoringSignals)])(int) = {};
};

void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw MakeIoError("write to", kTerminal, errno);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

bool IsLineBreak(char c) {
    return c == '\n' || c == '\r';
}

}  // namespace

std::string ReadKeyFile(const std::string& path) {
    const std::string name = "key file '" + path + "'";
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw MakeIoError("open", name, errno);
    std::string key;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw MakeIoError("read", name, errno);
        }
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        const std::size_t end = chunk.find_first_of("\r\n");
        key.append(chunk.substr(0, end));
        if (n == 0 || end != chunk.npos) return key;
    }
}

std::optional<std::string> AskKeyOnTerminal() {
    const Fd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (tty.get() < 0) return std::nullopt;

    std::string key;
    {
        const EchoOff quiet(tty.get());
        WriteAll(tty.get(), "Key: ");
        char c;
        for (;;) {
            const ssize_t n = ::read(tty.get(), &c, 1);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw MakeIoError("read the key from", kTerminal, errno);
            }
            if (n == 0 || IsLineBreak(c)) break;
            key.push_back(c);
        }
    }
    // The Enter key was not echoed; end the prompt's line.
    WriteAll(tty.get(), "\n");
    return key;
}

}  // namespace vorn::cli
