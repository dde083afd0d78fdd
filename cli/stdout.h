// Where the arena tool writes its results: standard output, written through
// one object, so that a full disk, a closed pipe or a device that refuses
// the bytes is reported the same way by every command.
#pragma once

#include <string>
#include <string_view>

namespace kvirlan {

// Standard output, written in large pieces; a failed write (a full disk, a
// closed pipe) is reported once, with its reason, when the output is
// finished.
class TOutput {
  public:
    // Appends Text and a line end, then empties Text for the next line.
    void Line(std::string& Text);
    void Text(std::string_view Text);
    // Writes what has been given so far, for a terminal that shows it now.
    void Flush();
    // Whether a write has failed: nothing more will reach the output, so
    // whoever makes much of it (a long game told cycle by cycle) may stop.
    bool Failed() const { return Error != 0; }
    // Writes the rest; 0 when everything was written, else 1 after
    // "kvirlan-arena: cannot write the output: REASON" on stderr (said once,
    // however often Finish is called).
    int Finish();

  private:
    std::string Buffer;
    int Error = 0; // errno of the first failed write
    bool Reported = false;
};

} // namespace kvirlan
