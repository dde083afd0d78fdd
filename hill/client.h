// The hill's programs that talk to a server over HTTP: the worker, which
// leases jobs, plays them and posts their games, and the terminal's submit,
// which sends a program and follows its challenge to the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kvirlan::hill {

// A server's address as given (http://HOST:PORT), split for the client.
struct TServerAddress {
    std::string Host;
    int Port = 80;
};
std::optional<TServerAddress> ParseServerUrl(const std::string& Url);

// The first line of a token file, without blanks; none where it cannot be
// read or holds none (Error tells why).
std::optional<std::string> ReadTokenFile(const std::string& Path, std::string& Error);

// Plays the server's jobs on Jobs threads until Stop, or until no job came
// for IdleSeconds (when above 0). The exit status: 0, or 1 when the server
// refuses the worker (its token, its engine version).
int RunWorker(const TServerAddress& Server, const std::string& Token, int Jobs,
              const std::atomic<bool>& Stop, double IdleSeconds = 0);

// Submits File to Hill and waits for its challenge's end: "entered N",
// "refused" or "duplicate N" on stdout, progress on stderr. 0, or 1 for a
// program refused or a server that fails.
int RunSubmit(const TServerAddress& Server, const std::string& Token, const std::string& Hill,
              const std::string& File);

// What a client says while it talks to a server (a message, without the
// program's name before it).
using TSay = std::function<void(const std::string&)>;

// How a submission ended: Result is the line RunSubmit prints ("entered N",
// "refused", "duplicate N"); without one, the program was refused, the
// server failed or Stop was set, and Say told why.
struct TSubmitted {
    std::optional<std::string> Result;
    std::int64_t Submission = 0; // its number, once the server took it
    bool Stopped = false;
};

// Submits a program file's Bytes to Hill and follows its challenge to its
// end, as RunSubmit does: the server's remarks on the program and what it
// refuses are told through Say after Shown (the file's name as shown), the
// progress through Say. Stop, where given, ends the following early.
TSubmitted SubmitProgram(const TServerAddress& Server, const std::string& Token,
                         const std::string& Hill, const std::string& Shown,
                         const std::string& Bytes, const TSay& Say,
                         const std::atomic<bool>* Stop = nullptr);

// A member of a hill as a client downloads it: its place, name (as the
// server shows it), SHA-256 and the bytes of its file, which hash to it.
struct THillMember {
    int Place = 0;
    std::string Name, Sha256, Bytes;
};

// A hill's members in the order of its ranking, with the field it plays
// on; or Error, what went wrong (the server cannot be reached, the hill is
// unknown, it publishes no texts, a program's bytes are not the ones the
// hill names).
struct THillDownload {
    bool Small = false;
    std::vector<THillMember> Members;
    std::optional<std::string> Error;
};
THillDownload DownloadHill(const TServerAddress& Server, const std::string& Hill);

} // namespace kvirlan::hill
