// The built kvirlan-hill run as its users run it: a server on 127.0.0.1:0
// whose port is read from its "listening on" line, its admin commands, its
// workers and its submit, each a process of its own.
#pragma once

#include <httplib.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tests/hill/support.h"

namespace kvirlan::hill::test {

// Status is the exit code, or -1 when the program did not exit by itself, for example when a
// signal ended it. A program that could not be started gives 127.
struct TProcessResult {
    int Status = -1;
    std::string Out, Err;
};

// Runs Args to its end, its stdout and stderr kept.
inline TProcessResult RunProgram(const std::vector<std::string>& Args) {
    // Output goes to files in a folder of this call's own. The parent can then simply wait: a
    // child that writes a lot never blocks on a full pipe, and runs at the same time do not mix
    // their output.
    const std::filesystem::path Folder =
        std::filesystem::temp_directory_path() / ("hill-run-" + RandomHex(6));
    std::filesystem::create_directories(Folder);
    const std::string OutFile = (Folder / "out").string(), ErrFile = (Folder / "err").string();
    const pid_t Child = fork();
    if (Child == 0) {
        std::freopen(OutFile.c_str(), "w", stdout);
        std::freopen(ErrFile.c_str(), "w", stderr);
        std::vector<char*> Argv;
        for (const std::string& A : Args)
            Argv.push_back(const_cast<char*>(A.c_str()));
        Argv.push_back(nullptr);
        execv(Argv[0], Argv.data());
        // Reached only when execv failed. _exit leaves without running the exit handlers and stdio
        // flushes that the child inherited from the test process.
        _exit(127);
    }
    int Status = 0;
    waitpid(Child, &Status, 0);
    TProcessResult R;
    R.Status = WIFEXITED(Status) ? WEXITSTATUS(Status) : -1;
    std::ifstream O(OutFile), E(ErrFile);
    R.Out.assign(std::istreambuf_iterator<char>(O), std::istreambuf_iterator<char>());
    R.Err.assign(std::istreambuf_iterator<char>(E), std::istreambuf_iterator<char>());
    std::filesystem::remove_all(Folder);
    return R;
}

// A process left running, ended (SIGTERM, or SIGKILL with Kill) when it
// goes.
class TProcess {
  public:
    // Returns right after the fork and does not learn whether the program started; Running tells
    // that later. Stderr is opened for appending, so text already in the file is kept.
    explicit TProcess(const std::vector<std::string>& Args,
                      const std::string& StderrFile = "/dev/null",
                      rlim_t FileSizeLimit = RLIM_INFINITY) {
        Pid = fork();
        if (Pid == 0) {
            if (FileSizeLimit != RLIM_INFINITY) {
                // A write beyond the limit fails as on a full disk.
                signal(SIGXFSZ, SIG_IGN);
                const rlimit Limit{FileSizeLimit, FileSizeLimit};
                // Both the limit and the ignored signal survive execv. They are set in the child,
                // so the test process itself stays unlimited.
                setrlimit(RLIMIT_FSIZE, &Limit);
            }
            std::freopen("/dev/null", "w", stdout);
            std::freopen(StderrFile.c_str(), "a", stderr);
            std::vector<char*> Argv;
            for (const std::string& A : Args)
                Argv.push_back(const_cast<char*>(A.c_str()));
            Argv.push_back(nullptr);
            execv(Argv[0], Argv.data());
            _exit(127);
        }
    }
    // A copy would hold the same Pid, and both objects would signal and reap it.
    TProcess(const TProcess&) = delete;
    ~TProcess() { End(SIGTERM); }
    // Sends the signal and blocks until the process is gone. Pid is then -1, so a second call,
    // such as the destructor's after a kill, does nothing and cannot hit a process that was later
    // given the same number.
    void End(int Signal) {
        if (Pid <= 0)
            return;
        kill(Pid, Signal);
        int Status = 0;
        waitpid(Pid, &Status, 0);
        Pid = -1;
    }
    // Asks without waiting. A process found ended is reaped here, so Pid is cleared for End as
    // well.
    bool Running() {
        if (Pid <= 0)
            return false;
        int Status = 0;
        if (waitpid(Pid, &Status, WNOHANG) == Pid) {
            Pid = -1;
            return false;
        }
        return true;
    }
    pid_t Pid = -1;
};

// kvirlan-hill serve on a free port of 127.0.0.1.
class TServer {
  public:
    // With Listen 0 the system picks a free port, which is learnt by rereading the log every 10
    // ms, for about 30 seconds at most. The wait stops early when the process has ended, and
    // without a port the constructor throws with the log's text.
    TServer(const std::string& Url, int Workers, std::vector<std::string> Extra = {},
            int Listen = 0, rlim_t FileSizeLimit = RLIM_INFINITY) {
        Log = (std::filesystem::temp_directory_path() / ("hill-serve-" + RandomHex(6) + ".log"))
                  .string();
        std::vector<std::string> Args = {KVIRLAN_HILL, "serve",
                                         "--db",       Url,
                                         "--listen",   "127.0.0.1:" + std::to_string(Listen),
                                         "--workers",  std::to_string(Workers)};
        Args.insert(Args.end(), Extra.begin(), Extra.end());
        Process = std::make_unique<TProcess>(Args, Log, FileSizeLimit);
        for (int i = 0; i < 3000 && Port == 0; ++i) {
            std::ifstream In(Log);
            std::string Line;
            while (std::getline(In, Line))
                if (Line.starts_with("listening on http://127.0.0.1:"))
                    Port = std::stoi(Line.substr(Line.rfind(':') + 1));
            if (Port == 0) {
                if (!Process->Running())
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
        if (Port == 0)
            throw std::runtime_error("the server did not start: " + LogText());
    }
    // The process is ended before its log is removed. The error_code form keeps a failed removal
    // from throwing out of the destructor.
    ~TServer() {
        Process.reset();
        std::error_code Error;
        std::filesystem::remove(Log, Error);
    }
    std::string LogText() const {
        std::ifstream In(Log);
        return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    }
    std::string Address() const { return "http://127.0.0.1:" + std::to_string(Port); }
    httplib::Client Client() const {
        httplib::Client C("127.0.0.1", Port);
        C.set_read_timeout(30, 0);
        return C;
    }
    void Kill() { Process->End(SIGKILL); }

    std::unique_ptr<TProcess> Process;
    std::string Log;
    int Port = 0;
};

// A token of Kind from the admin command, and a file that holds it.
inline std::string IssueToken(const std::string& Url, const std::string& Kind,
                              const std::string& Name) {
    // The command prints the token with a line end, which is stripped below because the token goes
    // into an HTTP header.
    const TProcessResult R = RunProgram({KVIRLAN_HILL, "admin", "--db", Url, "token", Kind, Name});
    EXPECT_EQ(R.Status, 0) << R.Err;
    std::string Token = R.Out;
    while (!Token.empty() && Token.back() == '\n')
        Token.pop_back();
    return Token;
}

// The random part of the name lets one folder hold the tokens of several workers.
inline std::string TokenFile(const std::filesystem::path& Folder, const std::string& Token) {
    const auto Path = Folder / ("token-" + RandomHex(4));
    std::ofstream(Path) << Token << "\n";
    return Path.string();
}

inline std::string Example(const std::string& Name) {
    std::ifstream In(std::string(KVIRLAN_EXAMPLES_DIR) + "/" + Name + ".prg", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

// Waits until the hill has no queue left.
inline void WaitForQuietHill(const TServer& Server, const std::string& Hill, int Seconds = 240) {
    // A failed request or a status other than 200 counts as not yet quiet, so a short outage of
    // the server is waited through. Running out of time marks the test failed but does not end it;
    // the caller goes on.
    auto Client = Server.Client();
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(Seconds);
    while (std::chrono::steady_clock::now() < Until) {
        const auto R = Client.Get("/api/v1/hills/" + Hill + "/queue");
        if (R && R->status == 200 && TJson::parse(R->body)["queue"].empty())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the hill's queue did not empty";
}

} // namespace kvirlan::hill::test
