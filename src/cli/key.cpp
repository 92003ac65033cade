#include "key.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>
#include <string_view>

#include "io.h"

namespace vorn::cli {
namespace {

constexpr std::string_view kTerminal = "the terminal";
constexpr std::string_view kLineBreaks = "\r\n";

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

// Signals a user sends from the keyboard or the shell while the key is typed. The
// prompt holds them back except while it waits for input, and then only notes them: it
// turns echo back on before they take their usual effect, so a user who presses Ctrl+C
// or Ctrl+Z at the prompt is never left with a silent terminal.
constexpr int kHeldSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP};
// Signals a job in the background gets when it touches the terminal; they interrupt
// that call (EINTR) and are noted the same way.
constexpr int kTerminalStops[] = {SIGTTIN, SIGTTOU};

volatile std::sig_atomic_t g_caught = 0;

extern "C" void NoteSignal(int sig) {
    if (g_caught == 0) g_caught = sig;
}

bool IsStop(int sig) {
    return sig == SIGTSTP || sig == SIGTTIN || sig == SIGTTOU;
}

// For its lifetime the signals above are noted instead of acted on (those the process
// was started ignoring stay ignored), and the held ones are blocked outside waits.
class NotedSignals {
public:
    NotedSignals() {
        g_caught = 0;
        sigset_t held;
        sigemptyset(&held);
        for (const int sig : kHeldSignals) sigaddset(&held, sig);
        sigprocmask(SIG_BLOCK, &held, &old_mask_);
        struct sigaction note {};
        note.sa_handler = NoteSignal;
        sigfillset(&note.sa_mask);
        note.sa_flags = 0;  // no SA_RESTART: a call on the terminal returns with EINTR
        std::size_t i = 0;
        for (const int sig : kHeldSignals) Note(sig, note, i++);
        for (const int sig : kTerminalStops) Note(sig, note, i++);
    }
    NotedSignals(const NotedSignals&) = delete;
    NotedSignals& operator=(const NotedSignals&) = delete;
    // Signals that came while blocked take their usual effect from here on.
    ~NotedSignals() {
        std::size_t i = 0;
        for (const int sig : kHeldSignals) sigaction(sig, &old_actions_[i++], nullptr);
        for (const int sig : kTerminalStops) sigaction(sig, &old_actions_[i++], nullptr);
        sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
    }
    // The signal mask to wait for input under: the held signals come through.
    [[nodiscard]] const sigset_t* waiting_mask() const { return &old_mask_; }

private:
    void Note(int sig, const struct sigaction& note, std::size_t i) {
        sigaction(sig, nullptr, &old_actions_[i]);
        if (old_actions_[i].sa_handler != SIG_IGN) sigaction(sig, &note, nullptr);
    }

    sigset_t old_mask_;
    struct sigaction old_actions_[std::size(kHeldSignals) + std::size(kTerminalStops)];
};

// Writes all of `text`; false when a noted signal interrupted it.
bool WriteToTerminal(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0) {
            if (errno == EINTR && g_caught != 0) return false;
            if (errno == EINTR) continue;
            throw MakeIoError("write to", kTerminal, errno);
        }
        text.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Echo is off for this object's lifetime, unless applied() says the terminal could not
// be changed because a noted signal came first.
class EchoOff {
public:
    explicit EchoOff(int fd) : fd_(fd) {
        if (::tcgetattr(fd, &saved_) != 0) throw MakeIoError("set up", kTerminal, errno);
        struct termios quiet = saved_;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL);
        quiet.c_lflag |= ICANON;
        if (::tcsetattr(fd, TCSAFLUSH, &quiet) == 0) {
            applied_ = true;
        } else if (errno != EINTR || g_caught == 0) {
            throw MakeIoError("set up", kTerminal, errno);
        }
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
    // Gives the terminal back as it was, what was typed and not read dropped, and ends
    // the prompt's line, since the Enter key was not echoed.
    ~EchoOff() {
        if (!applied_) return;
        while (::tcsetattr(fd_, TCSAFLUSH, &saved_) != 0 && errno == EINTR && g_caught != SIGTTOU) {
        }
        (void)!::write(fd_, "\n", 1);
    }
    [[nodiscard]] bool applied() const { return applied_; }

private:
    int fd_;
    struct termios saved_ {};
    bool applied_ = false;
};

struct Typed {
    std::string key;
    bool line_ended = false;  // by Enter, not by the end of input
};

// Shows the prompt once and reads one line with echo off. nullopt when a noted signal
// came; g_caught tells which, and the terminal is as it was.
std::optional<Typed> AskOnce(int fd) {
    const NotedSignals signals;
    const EchoOff quiet(fd);
    if (!quiet.applied() || !WriteToTerminal(fd, "Key: ")) return std::nullopt;
    Typed typed;
    char buffer[256];
    for (;;) {
        if (g_caught != 0) return std::nullopt;
        pollfd wait{fd, POLLIN, 0};
        if (::ppoll(&wait, 1, nullptr, signals.waiting_mask()) < 0) {
            if (errno == EINTR) continue;
            throw MakeIoError("read the key from", kTerminal, errno);
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw MakeIoError("read the key from", kTerminal, errno);
        }
        if (n == 0) return typed;
        const std::string_view chunk(buffer, static_cast<std::size_t>(n));
        const std::size_t end = chunk.find_first_of(kLineBreaks);
        typed.key.append(chunk.substr(0, end));
        if (typed.key.size() > kMaxKeyBytes) {
            throw KeyError("the key typed is longer than " + std::to_string(kMaxKeyBytes) +
                           " bytes");
        }
        if (end != chunk.npos) {
            typed.line_ended = true;
            return typed;
        }
    }
}

}  // namespace

std::string ReadKeyFile(const std::string& path) {
    const std::string name = "key file '" + path + "'";
    const Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw MakeIoError("open", name, errno);
    // One byte more than the longest key tells a key that fits from one that does not.
    char buffer[kMaxKeyBytes + 1];
    std::size_t size = 0;
    while (size < sizeof buffer) {
        const ssize_t n = ::read(fd.get(), buffer + size, sizeof buffer - size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw MakeIoError("read", name, errno);
        }
        if (n == 0) break;
        const std::string_view chunk(buffer + size, static_cast<std::size_t>(n));
        size += chunk.size();
        if (chunk.find_first_of(kLineBreaks) != chunk.npos) break;
    }
    const std::string_view read(buffer, size);
    const std::string_view key = read.substr(0, read.find_first_of(kLineBreaks));
    if (key.size() > kMaxKeyBytes) {
        throw KeyError(name + " holds a key longer than " + std::to_string(kMaxKeyBytes) +
                       " bytes");
    }
    return std::string(key);
}

std::optional<std::string> AskKeyOnTerminal() {
    const Fd tty(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (tty.get() < 0) return std::nullopt;
    for (;;) {
        if (std::optional<Typed> typed = AskOnce(tty.get())) {
            if (typed->key.empty() && !typed->line_ended) throw KeyError("no key entered");
            return std::move(typed->key);
        }
        // The terminal is as it was; the signal now does what it always does. A stop
        // returns here once the process is continued, and the prompt starts afresh.
        const int sig = g_caught;
        std::raise(sig);
        if (!IsStop(sig)) throw KeyError("interrupted while the key was typed");
    }
}

}  // namespace vorn::cli
