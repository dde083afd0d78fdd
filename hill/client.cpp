/*
 * Runs the client side of the hill's HTTP API: it plays leased blocks of games for the server,
 * submits a program and follows it to its outcome, and downloads a hill's members. All three paths
 * build their connection and word their failures through the same two helpers. A worker thread
 * repeats lease, play and post, with a second thread sending heartbeats while the block is played.
 * A submission is one post followed by polling, and a download checks each program against the
 * hash in the ranking before keeping it.
 */
#include "hill/client.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "arena/text.h"
#include "engine/loader.h"
#include "hill/crypto.h"
#include "hill/ladder.h"

namespace kvirlan::hill {

namespace {

using TJson = nlohmann::json;

// Messages go to stderr, which leaves stdout to the single result line that RunSubmit prints.
void Say(const std::string& Text) {
    std::fprintf(stderr, "kvirlan-hill: %s\n", Text.c_str());
}

// An empty token sends no authorization header, which is how DownloadHill asks. The caller owns
// the client, and each worker thread and each heartbeat thread makes its own.
std::unique_ptr<httplib::Client> ClientOf(const TServerAddress& Server, const std::string& Token) {
    auto Client = std::make_unique<httplib::Client>(Server.Host, Server.Port);
    Client->set_connection_timeout(10, 0);
    Client->set_read_timeout(60, 0);
    Client->set_write_timeout(60, 0);
    if (!Token.empty())
        Client->set_bearer_token_auth(Token.c_str());
    return Client;
}

// Takes both kinds of failure: no answer at all, and an answer with an error status. A body of
// {"error":"full","detail":"try later"} gives "full: try later"; a null detail is left out, and
// one that is not a string is shown as JSON. A body that is not a JSON object throws inside the
// try and falls back to the bare status.
std::string ErrorOf(const httplib::Result& R) {
    if (!R)
        return "cannot reach the server: " + httplib::to_string(R.error());
    try {
        const TJson Body = TJson::parse(R->body);
        std::string Text = Body.value("error", "HTTP " + std::to_string(R->status));
        if (Body.contains("detail") && !Body["detail"].is_null())
            Text += ": " + (Body["detail"].is_string() ? Body["detail"].get<std::string>()
                                                       : Body["detail"].dump());
        return Text;
    } catch (const TJson::exception&) {
        return "HTTP " + std::to_string(R->status);
    }
}

// One thread of a worker: lease, play with heartbeats, post.
int WorkLoop(const TServerAddress& Server, const std::string& Token, const std::atomic<bool>& Stop,
             double IdleSeconds) {
    auto Client = ClientOf(Server, Token);
    const TJson Ask = {{"engine", EngineVersion()}};
    // Starts the idle clock now, so a worker that is never given a job can also time out.
    auto LastWork = std::chrono::steady_clock::now();
    double Backoff = 0.2;
    while (!Stop) {
        const auto R = Client->Post("/api/v1/work/lease", Ask.dump(), "application/json");
        // No answer or a server error is retried for as long as Stop is unset, with waits of 0.2,
        // 0.4, 0.8, 1.6, 3.2 and then 5 seconds. The idle limit is not looked at here, so an
        // outage alone does not end the worker.
        if (!R || R->status >= 500) {
            std::this_thread::sleep_for(std::chrono::duration<double>(Backoff));
            Backoff = std::min(Backoff * 2, 5.0);
            continue;
        }
        Backoff = 0.2;
        // These answers end the thread instead of being retried; the 1 becomes RunWorker's exit
        // status.
        if (R->status == 401 || R->status == 403 || R->status == 422) {
            Say(ErrorOf(R));
            return 1;
        }
        if (R->status == 204) {
            // An IdleSeconds of zero or less means wait for work without limit. Running out of
            // work is a normal end and returns 0.
            if (IdleSeconds > 0 &&
                std::chrono::duration<double>(std::chrono::steady_clock::now() - LastWork).count() >
                    IdleSeconds)
                return 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            continue;
        }
        if (R->status != 200) {
            Say(ErrorOf(R));
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        LastWork = std::chrono::steady_clock::now();
        TJson Job;
        try {
            Job = TJson::parse(R->body);
        } catch (const TJson::exception&) {
            continue;
        }
        // The hashes are computed again from the decoded bytes. A job that does not decode or does
        // not match is dropped without posting a result, so no games are reported for the wrong
        // program.
        const auto First = BytesOfHex(Job["first"]["bytes_hex"].get<std::string>());
        const auto Second = BytesOfHex(Job["second"]["bytes_hex"].get<std::string>());
        if (!First || !Second || Sha256Hex(*First) != Job["first"]["sha256"] ||
            Sha256Hex(*Second) != Job["second"]["sha256"])
            continue;
        const int LeaseSeconds = Job.value("lease_seconds", 60);
        std::atomic<bool> Done{false};
        // The thread captures Job, Done and LeaseSeconds by reference, so it must be joined before
        // this pass of the loop ends.
        std::thread Heart([&] {
            auto Beats = ClientOf(Server, Token);
            const TJson Beat = {{"job", Job["job"]}, {"lease", Job["lease"]}};
            auto Next = std::chrono::steady_clock::now();
            while (!Done) {
                // Short sleeps let the thread notice Done within about 100 ms; sleeping the whole
                // interval would hold up the join, and with it the result.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                if (std::chrono::steady_clock::now() < Next)
                    continue;
                // Three beats fit in a lease: 60 seconds gives one every 20. The lower bound of 1
                // keeps a lease under 3 seconds, where the division gives 0, from beating on every
                // wake. The first beat goes out at once, because Next starts at the current time.
                Next = std::chrono::steady_clock::now() +
                       std::chrono::seconds(std::max(1, LeaseSeconds / 3));
                Beats->Post("/api/v1/work/heartbeat", Beat.dump(), "application/json");
            }
        });
        // Stop is not passed in, so a block that has begun is played to its end before the worker
        // can shut down.
        const TPlayedBlock Played =
            PlayBlock(*First, *Second, Job["small"].get<bool>(), Job["seed"].get<std::uint32_t>(),
                      Job["first_round"].get<std::uint64_t>(), Job["rounds"].get<std::uint64_t>());
        // Must be set before the join, or the heartbeat loop would never finish.
        Done = true;
        Heart.join();
        const TJson Result = {{"job", Job["job"]},
                              {"lease", Job["lease"]},
                              {"engine", EngineVersion()},
                              {"games", Played.Games}};
        // A result is taken once per lease: posting it again after a lost
        // answer is safe.
        for (int Try = 0; Try < 20 && !Stop; ++Try) {
            const auto Posted =
                Client->Post("/api/v1/work/result", Result.dump(), "application/json");
            // Any answer below 500 ends the attempts, a refusal included, since only a lost answer
            // or a server error is worth repeating.
            if (Posted && Posted->status < 500)
                break;
            // The wait grows by 250 ms a try, from 0.25 to 5 seconds, about 52 seconds over all
            // 20. After that the result is given up and the loop asks for a new lease.
            std::this_thread::sleep_for(std::chrono::milliseconds(250 * (Try + 1)));
        }
    }
    return 0;
}

} // namespace

std::optional<TServerAddress> ParseServerUrl(const std::string& Url) {
    static const std::regex Pattern(R"(http://(\[[0-9a-fA-F:]+\]|[A-Za-z0-9.-]+)(:(\d{1,5}))?/?)");
    std::smatch Match;
    if (!std::regex_match(Url, Match, Pattern))
        return std::nullopt;
    TServerAddress A;
    A.Host = Match[1];
    // The brackets only separate an IPv6 address from the port in a URL, so the host is kept
    // without them.
    if (A.Host.starts_with("["))
        A.Host = A.Host.substr(1, A.Host.size() - 2);
    if (Match[3].matched) {
        // The pattern allows at most five digits, so stoi cannot overflow; the range check then
        // turns away 0 and 65536 to 99999.
        A.Port = std::stoi(Match[3]);
        if (A.Port < 1 || A.Port > 65535)
            return std::nullopt;
    }
    return A;
}

// Only the first line counts, with white space trimmed from both ends, which also removes the
// carriage return of a CRLF file. Error is written only when nullopt is returned.
std::optional<std::string> ReadTokenFile(const std::string& Path, std::string& Error) {
    std::ifstream In(Path);
    if (!In) {
        Error = "cannot read the token file " + Printable(Path);
        return std::nullopt;
    }
    std::string Line;
    std::getline(In, Line);
    // The cast matters because isspace is undefined for negative values, which a plain char can
    // hold.
    while (!Line.empty() && std::isspace(static_cast<unsigned char>(Line.back())))
        Line.pop_back();
    while (!Line.empty() && std::isspace(static_cast<unsigned char>(Line.front())))
        Line.erase(Line.begin());
    if (Line.empty()) {
        Error = "the token file " + Printable(Path) + " holds no token";
        return std::nullopt;
    }
    return Line;
}

// Blocks until every thread has ended. One failing thread makes the status 1 but does not stop the
// others.
int RunWorker(const TServerAddress& Server, const std::string& Token, int Jobs,
              const std::atomic<bool>& Stop, double IdleSeconds) {
    std::vector<std::thread> Threads;
    // Atomic because several threads may write it.
    std::atomic<int> Status{0};
    for (int i = 0; i < Jobs; ++i)
        Threads.emplace_back([&] {
            if (WorkLoop(Server, Token, Stop, IdleSeconds) != 0)
                Status = 1;
        });
    for (std::thread& T : Threads)
        T.join();
    return Status;
}

int RunSubmit(const TServerAddress& Server, const std::string& Token, const std::string& Hill,
              const std::string& File) {
    const TReadResult Read = ReadProgramFile(File);
    if (Read.Error) {
        Say(Printable(File) + ": " + *Read.Error);
        return 1;
    }
    // The file is read again in binary mode so that the server gets its exact bytes, not the
    // parsed form.
    std::ifstream In(File, std::ios::binary);
    std::string Bytes((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    const TSubmitted Submitted = SubmitProgram(Server, Token, Hill, Printable(File), Bytes, Say);
    if (!Submitted.Result)
        return 1;
    std::printf("%s\n", Submitted.Result->c_str());
    // The flush brings out a failed write, such as a full disk, as exit status 1. A refused
    // program still exits with 0, because its outcome was delivered.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// Posts the program, then polls its status until it is entered or refused. A return without Result
// means either a failure already told through Say, or a stop, which is marked by Stopped and
// carries the submission's id. The Say parameter hides the function of that name above.
TSubmitted SubmitProgram(const TServerAddress& Server, const std::string& Token,
                         const std::string& Hill, const std::string& Shown,
                         const std::string& Bytes, const TSay& Say, const std::atomic<bool>* Stop) {
    auto Client = ClientOf(Server, Token);
    const auto R =
        Client->Post("/api/v1/hills/" + Hill + "/submissions", Bytes, "application/octet-stream");
    if (!R) {
        Say(ErrorOf(R));
        return {};
    }
    TJson Body;
    try {
        Body = TJson::parse(R->body);
    } catch (const TJson::exception&) {
        Say("the server's answer is not JSON (HTTP " + std::to_string(R->status) + ")");
        return {};
    }
    bool Duplicate = false;
    // A duplicate's detail object takes the place of the body, so the status URL and id below are
    // read the same way as for a new submission.
    if (R->status == 409 && Body.contains("detail") && Body["detail"].is_object()) {
        Duplicate = true;
        Body = Body["detail"];
    } else if (R->status == 400) {
        for (const auto& Message : Body["detail"].value("messages", TJson::array()))
            Say(Shown + ": " + Message.get<std::string>());
        return {};
    } else if (R->status != 202) {
        Say(ErrorOf(R));
        return {};
    }
    for (const auto& Remark : Body.value("remarks", TJson::array()))
        std::fprintf(stderr, "%s:%s\n", Shown.c_str(), Remark.get<std::string>().c_str());
    const std::string Status = Body["status_url"];
    const std::int64_t Id = Body["submission"];
    // Holds the last progress line told, so that polling speaks only when something changes.
    std::string Told;
    for (;;) {
        if (Stop && *Stop) {
            TSubmitted Stopped;
            Stopped.Submission = Id;
            Stopped.Stopped = true;
            return Stopped;
        }
        const auto S = Client->Get(Status);
        // A failed poll does not give up the submission, which the server has already taken; it is
        // tried again after a second until Stop is set.
        if (!S || S->status != 200) {
            Say(ErrorOf(S));
            std::this_thread::sleep_for(std::chrono::seconds(1));
            continue;
        }
        const TJson Sub = TJson::parse(S->body);
        const std::string State = Sub["state"];
        if (State == "entered" || State == "refused") {
            TSubmitted Done;
            Done.Submission = Id;
            if (Duplicate) {
                // Its place now, where it is still on the hill.
                int Place = Sub["place"].is_null() ? 0 : Sub["place"].get<int>();
                // The ranking is searched by hash for the current place. If the request fails or
                // the program is not listed, the place in the submission's own record stays, or 0
                // where that is null.
                const auto H = Client->Get("/api/v1/hills/" + Hill);
                if (H && H->status == 200) {
                    const TJson Standing = TJson::parse(H->body);
                    for (const auto& Line : Standing["ranking"])
                        if (Line["sha256"] == Sub["sha256"])
                            Place = Line["place"];
                }
                Done.Result = "duplicate " + std::to_string(Place);
            } else if (State == "entered")
                Done.Result = "entered " + std::to_string(Sub["place"].get<int>());
            else
                Done.Result = "refused";
            return Done;
        }
        std::string Now = State;
        if (State == "playing") {
            const auto H = Client->Get("/api/v1/hills/" + Hill);
            if (H && H->status == 200) {
                const TJson HillBody = TJson::parse(H->body);
                const TJson& C = HillBody["challenge"];
                // The rounds are shown only when the hill's current challenge is this submission;
                // otherwise the line stays plain "playing".
                if (C.is_object() && C["submission"] == Id)
                    Now = "playing: " + C["rounds_done"].dump() + " of " +
                          C["rounds_planned"].dump() + " rounds";
            }
        } else if (State == "queued") {
            const auto Q = Client->Get("/api/v1/hills/" + Hill + "/queue");
            if (Q && Q->status == 200) {
                int Ahead = 0;
                const TJson Waiting = TJson::parse(Q->body);
                // Lower ids count as ahead: for id 12 in a queue of 9, 11, 12 and 15, the line
                // reads "queued, 2 ahead".
                for (const auto& Item : Waiting["queue"])
                    if (Item["submission"].get<std::int64_t>() < Id)
                        ++Ahead;
                Now = "queued, " + std::to_string(Ahead) + " ahead";
            }
        }
        if (Now != Told) {
            Say(Now);
            Told = Now;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
}

// Members come back in ranking order. A failure partway leaves those already fetched in Members,
// so callers must look at Error before using them.
THillDownload DownloadHill(const TServerAddress& Server, const std::string& Hill) {
    THillDownload Download;
    auto Client = ClientOf(Server, "");
    try {
        const auto H = Client->Get("/api/v1/hills/" + Hill);
        if (!H || H->status != 200) {
            Download.Error = ErrorOf(H);
            return Download;
        }
        // From here fields are read with at(), which throws when one is missing, so a malformed
        // answer ends in the catch below as an Error.
        const TJson Standing = TJson::parse(H->body);
        Download.Small = Standing.at("small").get<bool>();
        if (!Standing.at("publish_texts").get<bool>()) {
            Download.Error = "the hill publishes no program texts: its members cannot be "
                             "downloaded";
            return Download;
        }
        for (const TJson& Line : Standing.at("ranking")) {
            THillMember Member;
            Member.Place = Line.at("place").get<int>();
            Member.Name = Line.at("name").get<std::string>();
            Member.Sha256 = Line.at("sha256").get<std::string>();
            const auto P = Client->Get("/api/v1/programs/" + Member.Sha256 + "?raw=1");
            if (!P || P->status != 200) {
                Download.Error = "program " + Member.Sha256 + ": " + ErrorOf(P);
                return Download;
            }
            // The program was asked for by its hash, so hashing the body proves it is the one the
            // ranking lists.
            if (Sha256Hex(P->body) != Member.Sha256) {
                Download.Error = "program " + Member.Sha256 +
                                 ": the bytes the server sent are not the program the hill names";
                return Download;
            }
            Member.Bytes = P->body;
            Download.Members.push_back(std::move(Member));
        }
    } catch (const TJson::exception& E) {
        Download.Error = std::string("the server's answer is not a hill's: ") + E.what();
        return Download;
    }
    // An empty ranking is reported as an error, so a download without Error has at least one
    // member.
    if (Download.Members.empty())
        Download.Error = "the hill has no members yet";
    return Download;
}

} // namespace kvirlan::hill
