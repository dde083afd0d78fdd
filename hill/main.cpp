// kvirlan-hill: the hill service. serve runs the server (the API, the page,
// the rounds on its own threads), work plays a server's rounds on any
// machine, admin makes hills and tokens in the database, submit sends a
// program from a terminal and follows its challenge (docs/hill.md).
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "arena/cpus.h"
#include "arena/text.h"
#include "engine/loader.h"
#include "hill/api.h"
#include "hill/client.h"
#include "hill/crypto.h"
#include "hill/service.h"

using namespace kvirlan;
using namespace kvirlan::hill;

namespace {

// The status for a command line that can't be used, which here includes a token file that can't be
// read. A failure met while running ends in 1.
constexpr int ExitUsage = 2;

// Messages go to stderr, so that stdout carries results alone: a token, a hill's JSON or a queue
// can be piped into another program.
void Say(const std::string& Text) {
    std::fprintf(stderr, "kvirlan-hill: %s\n", Text.c_str());
}

// The page beside the program: share/kvirlan/web above the program's
// folder (the build tree's bin/, or an installed /usr/lib/kvirlan), else
// the installed page.
std::string DefaultWebRoot() {
    namespace fs = std::filesystem;
    // The error_code forms of the calls below report failure here rather than throw, so a process
    // without a readable /proc still gets the installed path.
    std::error_code Error;
    // The link gives the program's real path, whatever the working directory. From
    // /x/bin/kvirlan-hill two steps up give /x and the first candidate, /x/share/kvirlan/web; from
    // /usr/lib/kvirlan/kvirlan-hill three steps up give /usr and the second,
    // /usr/share/kvirlan/web. A folder counts when it holds an index.html.
    const fs::path Self = fs::read_symlink("/proc/self/exe", Error);
    if (!Error)
        for (const fs::path& Candidate :
             {Self.parent_path().parent_path() / "share" / "kvirlan" / "web",
              Self.parent_path().parent_path().parent_path() / "share" / "kvirlan" / "web"})
            if (fs::is_regular_file(Candidate / "index.html", Error))
                return Candidate.string();
    return "/usr/share/kvirlan/web";
}

// SIGINT and SIGTERM end the server; they are waited for on a thread of
// their own, so that no handler runs in the middle of a request.
sigset_t EndSignals() {
    // The same set is used to block the signals and to wait for them. A signal in one use and not
    // in the other would either end the process at once or never be taken.
    sigset_t Set;
    sigemptyset(&Set);
    sigaddset(&Set, SIGINT);
    sigaddset(&Set, SIGTERM);
    return Set;
}

// Runs the server until a signal or the API itself ends it. The order matters: signals are blocked
// before any thread exists, the port is bound before any thread starts, and at the end the
// scheduler and the workers are stopped before the objects they use go out of scope.
int Serve(const std::string& Url, const std::string& Listen, int Workers, const std::string& Web,
          int LeaseSeconds, bool Archive, double VerifyPercent) {
    // The last colon parts host and port, as an IPv6 host has colons of its own: "[::1]:8080"
    // gives "[::1]" and "8080". A text without a colon, or with nothing before it, is refused.
    const auto Colon = Listen.rfind(':');
    if (Colon == std::string::npos || Colon == 0) {
        Say("--listen takes HOST:PORT, not " + Listen);
        return ExitUsage;
    }
    std::string Host = Listen.substr(0, Colon);
    // The brackets belong to the written address and not to the host that is bound: "[::1]"
    // becomes "::1".
    if (Host.starts_with("[") && Host.ends_with("]"))
        Host = Host.substr(1, Host.size() - 2);
    int Port = 0;
    // std::stoi throws both for text that is no number, as in "HOST:", and for one too large for
    // an int. Either becomes -1, so the range check below gives the one message for all of them.
    try {
        Port = std::stoi(Listen.substr(Colon + 1));
    } catch (const std::exception&) {
        Port = -1;
    }
    if (Port < 0 || Port > 65535) {
        Say("--listen takes HOST:PORT, not " + Listen);
        return ExitUsage;
    }
    // A new thread inherits the signal mask of the thread that makes it. Blocked here, the two
    // signals stay blocked in the scheduler, the workers and the API's threads, and stay pending
    // until the waiter takes them.
    const sigset_t Signals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &Signals, nullptr);

    // The store is declared before the service and the API, so it is destroyed after both, which
    // hold on to it.
    TStore Store(OpenDatabase(Url));
    TServiceOptions Options;
    Options.LeaseSeconds = LeaseSeconds;
    Options.Archive = Archive;
    // The option is in percent, the service works with a share: 2 becomes 0.02.
    Options.VerifyShare = VerifyPercent / 100;
    THillService Service(Store, Options);
    // The server's own threads of an earlier run are gone with it: their
    // jobs go back to the queue at once rather than when their leases run
    // out.
    Store.ReleaseLeases(LocalWorker);
    TApiOptions ApiOptions;
    ApiOptions.WebRoot = Web.empty() ? DefaultWebRoot() : Web;
    THillApi Api(Service, ApiOptions);
    // No thread of this function runs yet, so a failed bind can simply return. A std::thread still
    // joinable when it is destroyed would terminate the process.
    const int Bound = Api.Bind(Host, Port);
    if (Bound < 0) {
        Say("cannot listen on " + Listen);
        return 1;
    }
    std::atomic<bool> Ending{false};
    // The scheduler repeats Advance until a pass changes nothing, then sleeps until there is news,
    // or for a second. The second also bounds how long a submission queued by another process,
    // such as admin submit, goes unnoticed, since no news is given here for it. An exception is
    // logged and the next pass tries again.
    std::thread Scheduler([&] {
        std::uint64_t Seen = 0;
        while (!Ending) {
            try {
                while (Service.Advance() && !Ending) {
                }
            } catch (const std::exception& Error) {
                Say(std::string("scheduler: ") + Error.what());
            }
            Seen = Service.WaitForNews(Seen, 1.0);
        }
    });
    // With --workers 0 no rounds are played in this process, and the jobs are left to machines
    // that run work.
    Service.StartWorkers(Workers);
    // Stop makes Listen return on the main thread, where the rest of the shutdown is then done in
    // order.
    std::thread Waiter([&] {
        int Signal = 0;
        sigwait(&Signals, &Signal);
        Api.Stop();
    });
    // An IPv6 host gets its brackets back, so that the printed address can be opened. The port
    // printed is the one bound, which --listen doesn't tell when it asks for port 0.
    const std::string Shown = Host.find(':') != std::string::npos ? "[" + Host + "]" : Host;
    std::fprintf(stderr, "listening on http://%s:%d\n", Shown.c_str(), Bound);
    std::fflush(stderr);
    Api.Listen();
    // Ending is set before Service.Stop: once the service is stopping, WaitForNews returns at
    // once, and a scheduler that didn't yet see Ending would spin. Stop also wakes the scheduler
    // from its wait, so the join is short unless a pass is under way.
    Ending = true;
    Service.Stop();
    Scheduler.join();
    // The waiter is still in sigwait where the server stopped on its own.
    pthread_kill(Waiter.native_handle(), SIGTERM);
    Waiter.join();
    return 0;
}

} // namespace

int main(int Argc, char** Argv) {
    CLI::App App{"kvirlan-hill: the Kvirlan hill service (docs/hill.md)", "kvirlan-hill"};
    // Exactly one subcommand is taken. That is why several of them can share a variable, such as
    // DbUrl, Server or Hill, and why the code after the parse can test them one after another.
    App.require_subcommand(1);
    App.set_version_flag("--version", std::string("kvirlan-hill ") + KVIRLAN_VERSION);

    // Stays empty unless --db is given. The default is worked out after the parse, and just for
    // the commands that open a database.
    std::string DbUrl;
    std::string Listen = "127.0.0.1:8080";
    int Workers = static_cast<int>(AllowedCpus());
    std::string Web;
    int LeaseSeconds = 60;
    bool Archive = false;
    double VerifyPercent = DefaultVerifyShare * 100;
    auto* ServeCommand =
        App.add_subcommand("serve", "Run the server: the API, the page and the rounds");
    ServeCommand->add_option("--db", DbUrl,
                             "sqlite:PATH or postgresql://... (default: the user's data folder)");
    ServeCommand->add_option("--listen", Listen,
                             "HOST:PORT (default 127.0.0.1:8080; port 0: any free one)");
    ServeCommand
        ->add_option("--workers", Workers, "Threads that play rounds (default: the allowed CPUs)")
        ->check(CLI::Range(0, 1024));
    ServeCommand->add_option("--web", Web,
                             "The page's folder (default: the built or installed page)");
    ServeCommand
        ->add_option("--lease-seconds", LeaseSeconds,
                     "How long a job's lease lasts without a heartbeat")
        ->check(CLI::Range(1, 3600));
    ServeCommand
        ->add_option("--verify", VerifyPercent,
                     "Percent of the blocks played by workers elsewhere that a second one "
                     "plays too (default 2)")
        ->check(CLI::Range(0.0, 100.0));

    std::string Server, TokenFile;
    int Jobs = static_cast<int>(AllowedCpus());
    double IdleSeconds = 0;
    auto* WorkCommand = App.add_subcommand("work", "Play a server's rounds on this machine");
    WorkCommand->add_option("--server", Server, "http://HOST:PORT")->required();
    WorkCommand->add_option("--token-file", TokenFile, "A file that holds a worker token")
        ->required();
    WorkCommand->add_option("--jobs", Jobs, "Rounds played at once (default: the allowed CPUs)")
        ->check(CLI::Range(1, 1024));
    WorkCommand
        ->add_option("--idle-exit", IdleSeconds,
                     "End after this many seconds without work (default: never)")
        ->check(CLI::Range(0.0, 1e9));

    std::string Hill, File;
    auto* SubmitCommand =
        App.add_subcommand("submit", "Submit a program and wait for its challenge's end");
    SubmitCommand->add_option("--server", Server, "http://HOST:PORT")->required();
    SubmitCommand->add_option("--token-file", TokenFile, "A file that holds an author token")
        ->required();
    SubmitCommand->add_option("--hill", Hill, "The hill (default: examples)");
    SubmitCommand->add_option("FILE", File, "The program file")->required();

    auto* Admin =
        App.add_subcommand("admin", "Make hills and tokens, retire programs, show a queue");
    Admin->add_option("--db", DbUrl,
                      "sqlite:PATH or postgresql://... (default: the user's data folder)");
    Admin->require_subcommand(1);
    // The options write straight into the hill's fields, so an option left out keeps the value
    // that THill starts with.
    THill NewHill;
    bool Private = false;
    auto* Create = Admin->add_subcommand("create-hill", "Make a hill; prints its settings");
    Create->add_option("NAME", NewHill.Name, "The hill's name")->required();
    Create->add_option("--size", NewHill.Size, "Members it keeps (default 20, at most 50)")
        ->check(CLI::Range(2, MaxHillSize));
    Create->add_option("--rounds", NewHill.Rounds, "Rounds per pair (default 100)")
        ->check(CLI::Range(1, 100000));
    Create
        ->add_option("--max-rounds", NewHill.MaxRounds,
                     "Rounds per pair at most, with those that settle the cut (default 400)")
        ->check(CLI::Range(1, 1000000));
    Create->add_option("--seed", NewHill.Seed, "The hill's seed (default 0)");
    Create->add_flag("--small", NewHill.Small, "Play on the small field");
    Create->add_flag("--private", Private, "Keep the programs' texts unpublished");
    std::string Kind, Name;
    auto* Token = Admin->add_subcommand(
        "token", "Issue a token (printed once) for an author, a worker or an admin");
    // IsMember keeps Kind to three words. The dereference of TokenKindOf(Kind) further down relies
    // on it, here and for revoke.
    Token->add_option("KIND", Kind, "author, worker or admin")
        ->required()
        ->check(CLI::IsMember({"author", "worker", "admin"}));
    Token->add_option("NAME", Name, "Whose it is")->required();
    auto* Revoke = Admin->add_subcommand("revoke", "Revoke every token of that kind and name");
    Revoke->add_option("KIND", Kind, "author, worker or admin")
        ->required()
        ->check(CLI::IsMember({"author", "worker", "admin"}));
    Revoke->add_option("NAME", Name, "Whose they are")->required();
    std::string Sha;
    auto* Retire = Admin->add_subcommand("retire", "Take a program off a hill");
    Retire->add_option("HILL", Hill, "The hill")->required();
    Retire->add_option("SHA256", Sha, "The program's hash")->required();
    std::vector<std::string> Files;
    std::string Author = "admin";
    auto* Enqueue = Admin->add_subcommand(
        "submit", "Queue program files on a hill, past the limits of the API (one line each)");
    Enqueue->add_option("HILL", Hill, "The hill")->required();
    Enqueue->add_option("FILE", Files, "Program files")->required();
    Enqueue->add_option("--author", Author, "Whose they are (default: admin)");
    auto* Queue = Admin->add_subcommand("queue", "Show a hill's queue");
    Queue->add_option("HILL", Hill, "The hill")->required();

    // CLI11 reports --version and --help by exceptions that derive from ParseError, so they are
    // caught before it. In the other order a request for help would be told as a usage error.
    try {
        App.parse(Argc, Argv);
    } catch (const CLI::CallForVersion&) {
        std::cout << "kvirlan-hill " << KVIRLAN_VERSION << "\n";
        return 0;
    } catch (const CLI::CallForHelp&) {
        std::cout << App.help();
        return 0;
    } catch (const CLI::CallForAllHelp&) {
        std::cout << App.help("", CLI::AppFormatMode::All);
        return 0;
    } catch (const CLI::ParseError& Error) {
        Say(Error.what());
        return ExitUsage;
    }

    try {
        if (DbUrl.empty() && (ServeCommand->parsed() || Admin->parsed()))
            DbUrl = DefaultDatabaseUrl();
        if (ServeCommand->parsed())
            return Serve(DbUrl, Listen, Workers, Web, LeaseSeconds, Archive, VerifyPercent);
        // Both commands speak to a server over HTTP and open no database, so they return before
        // the store is made below.
        if (WorkCommand->parsed() || SubmitCommand->parsed()) {
            const auto Address = ParseServerUrl(Server);
            if (!Address) {
                Say("--server takes http://HOST:PORT, not " + Server);
                return ExitUsage;
            }
            std::string Error;
            const auto Secret = ReadTokenFile(TokenFile, Error);
            if (!Secret) {
                Say(Error);
                return ExitUsage;
            }
            if (SubmitCommand->parsed())
                return RunSubmit(*Address, *Secret, Hill.empty() ? "examples" : Hill, File);
            std::atomic<bool> Stop{false};
            return RunWorker(*Address, *Secret, Jobs, Stop, IdleSeconds);
        }
        // What is left from here on is admin, which works on the database directly and needs no
        // running server.
        TStore Store(OpenDatabase(DbUrl));
        if (Create->parsed()) {
            // count tells whether the option was given. Without it the cap follows the rounds:
            // --rounds 100 gives 400, --rounds 1000 gives 1000. A cap given below the rounds is
            // refused, as a pair's first rounds alone would exceed it.
            if (!Create->count("--max-rounds"))
                NewHill.MaxRounds = std::max(NewHill.Rounds, DefaultHillMaxRounds);
            else if (NewHill.MaxRounds < NewHill.Rounds) {
                Say("--max-rounds is below --rounds");
                return ExitUsage;
            }
            NewHill.PublishTexts = !Private;
            try {
                // The hill is replaced by what the store returns, and that is what gets printed. A
                // name already taken comes back as a Unique error and gets a plain message;
                // another database error goes on to the outer handler.
                NewHill = Store.CreateHill(NewHill);
            } catch (const TDatabaseError& Error) {
                if (!Error.Unique)
                    throw;
                Say("a hill named " + NewHill.Name + " exists");
                return 1;
            }
            // No workers are started on this service. It serves to print the hill in the same form
            // as HillJson gives elsewhere.
            THillService Service(Store);
            std::cout << Service.HillJson(NewHill).dump() << "\n";
            return 0;
        }
        if (Token->parsed()) {
            std::cout << Store.IssueToken(*TokenKindOf(Kind), Name) << "\n";
            return 0;
        }
        if (Revoke->parsed()) {
            std::cout << Store.RevokeTokens(*TokenKindOf(Kind), Name) << " revoked\n";
            return 0;
        }
        // The remaining commands, submit, retire and queue, all name an existing hill, so it is
        // looked up once for them.
        const auto Found = Store.FindHill(Hill);
        if (!Found) {
            Say("no hill named " + Hill);
            return 1;
        }
        THillService Service(Store);
        if (Enqueue->parsed()) {
            // A file that can't be taken is reported and the next one goes on. The status is 1 if
            // at least one was refused; a duplicate does not count as a failure.
            int Status = 0;
            for (const std::string& Path : Files) {
                const TReadResult Read = ReadProgramFile(Path);
                if (Read.Error) {
                    Say(Printable(Path) + ": " + *Read.Error);
                    Status = 1;
                    continue;
                }
                // The bytes are read again in binary, as the hash, the judgement and the stored
                // program must all be of the file exactly as it stands.
                std::ifstream In(Path, std::ios::binary);
                const std::string Bytes((std::istreambuf_iterator<char>(In)),
                                        std::istreambuf_iterator<char>());
                const TProgramVerdict Verdict = JudgeProgram(Bytes);
                if (Verdict.Refusal) {
                    Say(Printable(Path) + ": " + *Verdict.Refusal);
                    Status = 1;
                    continue;
                }
                const TProgram Program{Sha256Hex(Bytes), Bytes, Verdict.Name,
                                       TJson(Verdict.Remarks).dump()};
                // The program is stored before it is submitted, since the submission names it just
                // by its hash.
                Store.PutProgram(Program);
                const auto Outcome = Store.Submit(Found->Id, Program.Sha256, Author, INT32_MAX);
                std::cout << (Outcome.Duplicate ? "duplicate " : "queued ")
                          << Outcome.Submission->Id << "\n";
            }
            return Status;
        }
        if (Retire->parsed()) {
            if (!Store.Retire(Found->Id, Sha)) {
                Say("no member " + Sha + " on " + Hill);
                return 1;
            }
            return 0;
        }
        // The last command left is queue. Strings are taken out with get, as streaming a JSON
        // value would print them in quotes.
        const TJson Waiting = Service.QueueJson(*Found);
        for (const auto& Item : Waiting["queue"])
            std::cout << Item["submission"] << "  " << Item["state"].get<std::string>() << "  "
                      << Item["sha256"].get<std::string>() << "  "
                      << Item["author"].get<std::string>() << "  "
                      << Item["name"].get<std::string>() << "\n";
        return 0;
    } catch (const std::exception& Error) {
        Say(Error.what());
        return 1;
    }
}
