#include "cli/interrupt.h"

#include <cerrno>

#include <unistd.h>

#include "arena/files.h"

namespace kvirlan {

namespace {

std::atomic<bool> InterruptRequested{false};
// The watches in place: a watch within another (a command's rounds within
// the command) keeps a Ctrl-C that came before it.
int Watches = 0;
std::atomic<int> OpenLineFd{-1};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
static_assert(std::atomic<int>::is_always_lock_free, "read by a signal handler");

extern "C" void NoteInterrupt(int Signal) {
    if (!InterruptRequested.exchange(true))
        return;
    // The second Ctrl-C: the tool ends as Ctrl-C ends it, its open line
    // ended and no file of its own half written.
    if (const int Fd = OpenLineFd.exchange(-1); Fd >= 0)
        while (::write(Fd, "\n", 1) < 0 && errno == EINTR) {
        }
    EndBySignal(Signal);
}

} // namespace

TInterruptWatch::TInterruptWatch() {
    if (Watches++ == 0)
        InterruptRequested.store(false);
    struct sigaction Action {};
    Action.sa_handler = NoteInterrupt;
    // The handler stays for the second Ctrl-C, which it gives its usual
    // effect.
    Action.sa_flags = SA_RESTART;
    sigemptyset(&Action.sa_mask);
    Installed = sigaction(SIGINT, nullptr, &Former) == 0 && Former.sa_handler != SIG_IGN &&
                sigaction(SIGINT, &Action, nullptr) == 0;
}

TInterruptWatch::~TInterruptWatch() {
    if (Installed)
        sigaction(SIGINT, &Former, nullptr);
    --Watches;
}

const std::atomic<bool>& TInterruptWatch::Requested() const {
    return InterruptRequested;
}

void NoteOpenLine(int Fd) {
    OpenLineFd.store(Fd);
}

} // namespace kvirlan
