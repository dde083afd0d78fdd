// The hill's programs that talk to a server over HTTP: the worker, which
// leases jobs, plays them and posts their games, and the terminal's submit,
// which sends a program and follows its challenge to the end.
#pragma once

#include <atomic>
#include <optional>
#include <string>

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

} // namespace kvirlan::hill
