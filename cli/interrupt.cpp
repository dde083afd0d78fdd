#include "cli/interrupt.h"

namespace kvirlan {

namespace {

std::atomic<bool> InterruptRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

extern "C" void NoteInterrupt(int) {
    InterruptRequested.store(true);
}

} // namespace

TInterruptWatch::TInterruptWatch() {
    InterruptRequested.store(false);
    struct sigaction Action {};
    Action.sa_handler = NoteInterrupt;
    // Once caught, Ctrl-C has its usual effect again.
    Action.sa_flags = static_cast<int>(SA_RESETHAND | SA_RESTART);
    sigemptyset(&Action.sa_mask);
    Installed = sigaction(SIGINT, nullptr, &Former) == 0 && Former.sa_handler != SIG_IGN &&
                sigaction(SIGINT, &Action, nullptr) == 0;
}

TInterruptWatch::~TInterruptWatch() {
    if (Installed)
        sigaction(SIGINT, &Former, nullptr);
}

const std::atomic<bool>& TInterruptWatch::Requested() const {
    return InterruptRequested;
}

} // namespace kvirlan
