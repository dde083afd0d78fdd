// Ctrl-C during a long computation (the rounds of a tournament or a hill):
// the first asks it to stop after the rounds under way, so that the tool can
// still print what was played; a second ends the tool at once, as Ctrl-C
// always does.
#pragma once

#include <atomic>
#include <csignal>

namespace kvirlan {

// While it exists, Ctrl-C (SIGINT) sets Requested instead of ending the tool;
// then the next Ctrl-C ends it, as Ctrl-C always does, after it has ended
// the line a progress bar left open (NoteOpenLine). Where SIGINT was ignored
// (a job started in the background), it stays ignored. A watch made while
// another is in place keeps the Ctrl-C that the outer one saw.
class TInterruptWatch {
  public:
    TInterruptWatch();
    ~TInterruptWatch();
    TInterruptWatch(const TInterruptWatch&) = delete;
    TInterruptWatch& operator=(const TInterruptWatch&) = delete;

    // Set once Ctrl-C was pressed; read by any thread.
    const std::atomic<bool>& Requested() const;

  private:
    struct sigaction Former {};
    bool Installed = false;
};

// The descriptor of a terminal whose last line has no end yet (a progress
// bar, redrawn in place), or -1 once it has one. A Ctrl-C that ends the tool
// ends that line first, so that what the shell writes next starts on a line
// of its own.
void NoteOpenLine(int Fd);

} // namespace kvirlan
