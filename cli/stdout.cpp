/*
 * Gathers text in one buffer, hands it to stdout in pieces of about a mebibyte, and keeps the
 * first error until Finish turns it into an exit code.
 */
#include "cli/stdout.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/exit.h"
#include "cli/message.h"

namespace kvirlan {

void TOutput::Line(std::string& Text) {
    Text += '\n';
    this->Text(Text);
    Text.clear();
}

void TOutput::Text(std::string_view Text) {
    Buffer += Text;
    if (Buffer.size() >= (1u << 20))
        Flush();
}

void TOutput::Flush() {
    if (!Buffer.empty() && std::fwrite(Buffer.data(), 1, Buffer.size(), stdout) != Buffer.size() &&
        Error == 0)
        Error = errno != 0 ? errno : EIO;
    // Emptied after a failed write too, so the buffer does not keep growing while the caller goes
    // on.
    Buffer.clear();
    if (std::fflush(stdout) != 0 && Error == 0)
        Error = errno != 0 ? errno : EIO;
}

int TOutput::Finish() {
    Flush();
    if (Error == 0 && std::ferror(stdout))
        Error = EIO;
    if (Error == 0)
        return ExitDone;
    if (!Reported)
        ReportMessage(std::string("cannot write the output: ") + std::strerror(Error));
    Reported = true;
    return ExitFailed;
}

} // namespace kvirlan
