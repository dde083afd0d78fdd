/*
 * Serves the hill over HTTP: JSON answers for readers, calls for authors, workers and admins,
 * event streams, an Atom feed, metrics and the web page. Requests run on the library's pool
 * threads, and the small helpers that check a token, a body or a field write the refusal
 * themselves and return nothing, so a handler that gets nothing just returns. Most hill answers
 * are cached by path and stamped with the service's two news counters; calls that change something
 * end by notifying the service. Two more threads follow the news and renew cached answers. Bind
 * must come before Listen, which serves until Stop.
 */
#include "hill/api.h"

#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>

#include "arena/text.h"
#include "hill/crypto.h"
#include "hill/ladder.h"

namespace kvirlan::hill {

namespace {

using httplib::Request;
using httplib::Response;

constexpr const char* JsonType = "application/json";
constexpr int ListenBacklog = 1024;

// Every error has one shape: {"error": "...", "detail": ...}.
void Fail(Response& Res, int Status, const std::string& Error, TJson Detail = nullptr) {
    // A detail left out is written as null, so a client finds both keys in every error made here.
    Res.status = Status;
    Res.set_content(TJson{{"error", Error}, {"detail", Detail}}.dump() + "\n", JsonType);
}

void Answer(Response& Res, const TJson& Body, int Status = 200) {
    Res.status = Status;
    Res.set_content(Body.dump() + "\n", JsonType);
}

// A request's JSON object, with only the fields Allowed; none (and the
// answer given) where it is not one.
std::optional<TJson> JsonBody(const Request& Req, Response& Res,
                              std::initializer_list<const char*> Allowed) {
    TJson Body;
    try {
        // An empty body is malformed JSON too and throws here, so a call without fields still has
        // to send {}.
        Body = TJson::parse(Req.body);
    } catch (const TJson::exception& Error) {
        Fail(Res, 400, "malformed JSON", Error.what());
        return std::nullopt;
    }
    // A bare number or an array is valid JSON, but the lookups by name that follow need an object.
    if (!Body.is_object()) {
        Fail(Res, 400, "the body must be a JSON object");
        return std::nullopt;
    }
    // An unknown key is refused and not passed over: a misspelt "max_round" would otherwise leave
    // the default in force without a word to the caller.
    for (const auto& [Key, Value] : Body.items()) {
        bool Known = false;
        for (const char* Name : Allowed)
            Known = Known || Key == Name;
        if (!Known) {
            Fail(Res, 400, "unknown field", Key);
            return std::nullopt;
        }
    }
    return Body;
}

// A whole number field between Least and Most.
std::optional<std::int64_t> NumberField(const TJson& Body, const char* Name, Response& Res,
                                        std::int64_t Least, std::int64_t Most,
                                        std::optional<std::int64_t> Default = std::nullopt) {
    // A default makes the field optional and leaves Res untouched. Without one the 400 is written
    // here, so an empty result always means that the request has been answered.
    if (!Body.contains(Name)) {
        if (!Default)
            Fail(Res, 400, "missing field", Name);
        return Default;
    }
    const TJson& V = Body[Name];
    // 3.0 is a floating point number in JSON and is refused like a string or a boolean.
    if (!V.is_number_integer()) {
        Fail(Res, 400, "wrong type", std::string(Name) + " must be a whole number");
        return std::nullopt;
    }
    // Tested before the conversion to a signed number: 18446744073709551615 would turn into -1
    // there and be judged as a different number. The cast of Most relies on Most not being
    // negative.
    if (V.is_number_unsigned() && V.get<std::uint64_t>() > static_cast<std::uint64_t>(Most)) {
        Fail(Res, 400, "number out of range", Name);
        return std::nullopt;
    }
    const auto N = V.get<std::int64_t>();
    if (N < Least || N > Most) {
        Fail(Res, 400, "number out of range", Name);
        return std::nullopt;
    }
    return N;
}

// An optional field that is absent gives an empty string. An empty optional always means that the
// error has been written to Res.
std::optional<std::string> StringField(const TJson& Body, const char* Name, Response& Res,
                                       bool Required = true) {
    if (!Body.contains(Name)) {
        if (Required)
            Fail(Res, 400, "missing field", Name);
        return Required ? std::nullopt : std::optional<std::string>("");
    }
    if (!Body[Name].is_string()) {
        Fail(Res, 400, "wrong type", std::string(Name) + " must be a string");
        return std::nullopt;
    }
    return Body[Name].get<std::string>();
}

// The whole text must match, in lower case, so one program has one spelling of its hash in paths
// and cache keys. The pattern is compiled once, on first use.
bool ValidSha(const std::string& Text) {
    static const std::regex Pattern("[0-9a-f]{64}");
    return std::regex_match(Text, Pattern);
}

// The type also decides, through Compressible, whether StaticFile looks for a compressed copy.
// Extensions are compared as written, so ".PNG" is not ".png" and gets the general type.
std::string ContentTypeOf(const std::filesystem::path& Path) {
    static const std::map<std::string, std::string> Types = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".mjs", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".wasm", "application/wasm"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"},
        {".prg", "text/plain; charset=windows-1251"},
        {".woff2", "font/woff2"},
    };
    const auto Found = Types.find(Path.extension().string());
    return Found == Types.end() ? "application/octet-stream" : Found->second;
}

// Nothing means that the file could not be opened; an empty file gives an empty string.
std::optional<std::string> ReadWhole(const std::filesystem::path& Path) {
    std::ifstream In(Path, std::ios::binary);
    if (!In)
        return std::nullopt;
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

// Fits both element text and values in double quotes. Bytes above 127 pass unchanged, which is why
// the control character test goes through unsigned char: as negative numbers they would fall below
// 0x20 and become '?'. A carriage return becomes '?' as well.
std::string XmlEscaped(std::string_view Text) {
    std::string Out;
    for (const char C : Text) {
        switch (C) {
        case '<':
            Out += "&lt;";
            break;
        case '>':
            Out += "&gt;";
            break;
        case '&':
            Out += "&amp;";
            break;
        case '"':
            Out += "&quot;";
            break;
        default:
            // XML 1.0 has no control characters but tab and line ends.
            if (static_cast<unsigned char>(C) < 0x20 && C != '\t' && C != '\n')
                Out += '?';
            else
                Out += C;
        }
    }
    return Out;
}

// The Z is true because gmtime_r gives UTC. Second 0 gives 1970-01-01T00:00:00Z, 20 characters and
// an end mark in a buffer of 32.
std::string IsoTime(std::int64_t Seconds) {
    const std::time_t T = Seconds;
    std::tm Parts{};
    gmtime_r(&T, &Parts);
    char Buffer[32];
    std::strftime(Buffer, sizeof Buffer, "%Y-%m-%dT%H:%M:%SZ", &Parts);
    return Buffer;
}

// The types the HTTP library compresses by itself for a client that takes
// gzip.
bool Compressible(const std::string& Type) {
    // Compared by prefix, so a charset after the type does not matter.
    return Type.starts_with("text/") || Type.starts_with("application/json") ||
           Type.starts_with("application/javascript") || Type.starts_with("application/xml") ||
           Type.starts_with("image/svg+xml");
}

// Tokens is a fraction, since a bucket refills smoothly and not one token at a time. The steady
// clock keeps a change of the system's time from filling or draining it.
struct TBucket {
    double Tokens;
    std::chrono::steady_clock::time_point Last;
};

} // namespace

// The routes and both threads hold this object's address, so it must stay where it is; THillApi
// keeps it on the heap. The service and its store are held by reference and must outlive it.
struct THillApi::TImpl {
    THillService& Service;
    TStore& Db;
    TApiOptions Options;
    httplib::Server Server;
    // The socket the server listens on, once bound.
    int ListenSocket = -1;
    std::mutex BucketLock;
    // One bucket for each key ever taken from, guarded by BucketLock.
    std::map<std::string, TBucket> Buckets;
    // Atomic, because the handlers count from many pool threads at once and Metrics reads without
    // a lock.
    std::atomic<std::uint64_t> Requests{0}, Errors{0}, Submitted{0};
    // The last news number the watcher saw; a new event stream starts counting from it.
    std::atomic<std::uint64_t> NewsSeen{0};
    std::thread NewsWatcher;
    std::atomic<bool> Stopping{false};

    // The threads start in the body, not in the initialisers, because they use locks and maps
    // declared further down, which exist only once all members are built.
    TImpl(THillService& S, TApiOptions O) : Service(S), Db(S.Store()), Options(std::move(O)) {
        Routes();
        NewsWatcher = std::thread([this] {
            std::uint64_t Seen = 0;
            while (!Stopping) {
                // Waits at most half a second, so Stopping is noticed even when no news comes.
                Seen = Service.WaitForNews(Seen, 0.5);
                NewsSeen = Seen;
            }
        });
        Refresher = std::thread([this] { RefreshLoop(); });
    }
    ~TImpl() {
        // Set before anything is woken, so that a thread that wakes finds it and leaves its loop.
        Stopping = true;
        Service.Notify();
        NewsWatcher.join();
        { std::lock_guard Guard(RefreshLock); }
        // RefreshLock was taken and released just before this. A refresher that has tested its
        // condition but does not sleep yet still holds that lock; without the wait for it this
        // wake-up could fall into the gap and be lost, and the join below would hang.
        RefreshWanted.notify_all();
        Refresher.join();
    }

    // A token bucket for each key. With Burst 5 and RefillSeconds 60, five calls in a row pass and
    // the sixth is refused; 90 seconds after the bucket was emptied it holds 0 + 90/60 = 1.5, so
    // one call passes and leaves 0.5. It never holds more than Burst.
    bool Take(const std::string& Key, double Burst, double RefillSeconds) {
        std::lock_guard Guard(BucketLock);
        const auto Time = std::chrono::steady_clock::now();
        // A key not seen before starts with a full bucket; for a known key try_emplace changes
        // nothing.
        auto [It, New] = Buckets.try_emplace(Key, TBucket{Burst, Time});
        TBucket& B = It->second;
        const double Elapsed = std::chrono::duration<double>(Time - B.Last).count();
        B.Tokens = std::min(Burst, B.Tokens + Elapsed / RefillSeconds);
        // Moved on a refusal too: the time up to now is already in Tokens and would be counted
        // twice otherwise.
        B.Last = Time;
        if (B.Tokens < 1)
            return false;
        B.Tokens -= 1;
        return true;
    }

    // A missing or unknown token gets 401, a good token of another kind 403. The kind must be the
    // very one asked for, so an admin's token does not open the author's or the worker's calls.
    std::optional<TTokenOwner> Authorize(const Request& Req, Response& Res, TTokenKind Kind) {
        const std::string Header = Req.get_header_value("Authorization");
        if (!Header.starts_with("Bearer ")) {
            Res.set_header("WWW-Authenticate", "Bearer");
            Fail(Res, 401, "a bearer token is needed");
            return std::nullopt;
        }
        // Drops the 7 characters of "Bearer ", whose presence was tested above.
        const auto Owner = Db.Authenticate(Header.substr(7));
        if (!Owner) {
            Res.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
            Fail(Res, 401, "token refused");
            return std::nullopt;
        }
        if (Owner->Kind != Kind) {
            Fail(Res, 403, std::string("this needs a ") + TokenKindName(Kind) + " token");
            return std::nullopt;
        }
        // A worker whose games disagreed with the others' is refused for good.
        if (Kind == TTokenKind::Worker && Db.WorkerBlocked("worker:" + Owner->Name)) {
            Fail(Res, 403, "worker blocked",
                 "its games disagreed with those of other workers; its results were discarded");
            return std::nullopt;
        }
        return Owner;
    }

    std::optional<THill> HillOf(const std::string& Name, Response& Res) {
        // A name that no hill can have is answered without asking the store, and gets the same 404
        // as an unknown one.
        auto Hill = ValidHillName(Name) ? Db.FindHill(Name) : std::nullopt;
        if (!Hill)
            Fail(Res, 404, "unknown hill", Name);
        return Hill;
    }

    // GET answers, each kept with its ETag as an immutable whole, swapped
    // for a new one as news comes: after news that only adds rounds the
    // answer before it is served while a thread of its own makes the new
    // one, so that a request never waits for the store while a challenge
    // plays; after strong news the first request makes it anew and the
    // others wait for it.
    struct TAnswer {
        // The two counters as they stood before the body was made. Make is kept with the answer so
        // that the refresher can build the next one without a request.
        std::uint64_t News = 0, Strong = 0;
        std::string Body, Tag;
        std::function<TJson()> Make;
    };
    // CacheLock guards Cache and MakeLocks, RefreshLock guards Refreshes. Neither is held while an
    // answer is made.
    std::mutex CacheLock, RefreshLock;
    std::map<std::string, std::shared_ptr<const TAnswer>> Cache;
    std::map<std::string, std::shared_ptr<std::mutex>> MakeLocks;
    std::condition_variable RefreshWanted;
    // A set, so a path that hundreds of requests ask for meanwhile waits here only once.
    std::set<std::string> Refreshes;
    std::thread Refresher;

    // Gives a shared pointer, so an answer that is replaced or cleared from the map stays alive
    // for the requests still sending it.
    std::shared_ptr<const TAnswer> Kept(const std::string& Path) {
        std::lock_guard Guard(CacheLock);
        const auto Found = Cache.find(Path);
        return Found == Cache.end() ? nullptr : Found->second;
    }

    std::shared_ptr<const TAnswer> MakeAnswer(std::function<TJson()> Make) {
        auto Answer = std::make_shared<TAnswer>();
        // Both counters are read before Make runs. News that comes while the body is built then
        // leaves the stamp behind, and the answer is made again; read afterwards, the stamp could
        // pass off an old body as new.
        Answer->Strong = Service.StrongNewsNow();
        Answer->News = Service.NewsNow();
        Answer->Body = Make().dump() + "\n";
        // The tag depends on the body alone, so an answer made anew with the same content keeps
        // its tag and clients still get 304.
        Answer->Tag = "\"" + Sha256Hex(Answer->Body).substr(0, 32) + "\"";
        // Moved only now, after its call above.
        Answer->Make = std::move(Make);
        return Answer;
    }

    void Keep(const std::string& Path, std::shared_ptr<const TAnswer> Answer) {
        std::lock_guard Guard(CacheLock);
        auto& Slot = Cache[Path];
        // The refresher and a request may make the same path at once; the slower of them must not
        // put its older answer over a newer one.
        if (Slot && Slot->News > Answer->News)
            return;
        // Keeps the cache bounded by dropping everything. Slot refers into the map and is dead
        // after clear, hence the new lookup by Path. Threads that hold a path's lock keep it alive
        // by their own shared pointer.
        if (Cache.size() > 1000) {
            Cache.clear();
            MakeLocks.clear();
            Cache[Path] = std::move(Answer);
        } else
            Slot = std::move(Answer);
    }

    void Send(const Request& Req, Response& Res, const TAnswer& Answer) {
        Res.set_header("ETag", Answer.Tag);
        // In HTTP no-cache lets a client store the answer but makes it ask each time; with its tag
        // sent along, an unchanged answer costs a 304 without a body.
        Res.set_header("Cache-Control", "no-cache");
        if (Req.get_header_value("If-None-Match") == Answer.Tag) {
            Res.status = 304;
            return;
        }
        Res.set_content(Answer.Body, JsonType);
    }

    // Serves Req from what is kept where it may; false where the answer is
    // to be made.
    bool FromCache(const Request& Req, Response& Res) {
        // The path alone is the key, so an answer served from here must not depend on the query.
        const auto Answer = Kept(Req.path);
        // After strong news the kept answer may not be served at all, so the caller has to make a
        // new one.
        if (!Answer || Answer->Strong != Service.StrongNewsNow())
            return false;
        // Only the weaker counter has moved: the old answer goes out at once and the refresher is
        // asked for the next.
        if (Answer->News != Service.NewsNow()) {
            {
                std::lock_guard Guard(RefreshLock);
                Refreshes.insert(Req.path);
            }
            RefreshWanted.notify_one();
        }
        Send(Req, Res, *Answer);
        return true;
    }

    // One lock for each path, so that a request for one answer never waits
    // while another is made.
    std::shared_ptr<std::mutex> MakeLockOf(const std::string& Path) {
        std::lock_guard Guard(CacheLock);
        auto& Slot = MakeLocks[Path];
        // Made on first use under CacheLock, so two requests for one path cannot end up with two
        // locks.
        if (!Slot)
            Slot = std::make_shared<std::mutex>();
        return Slot;
    }

    // Makes the answer (one request at a time; those that come meanwhile
    // take the one made), keeps it and serves it.
    void Cached(const Request& Req, Response& Res, std::function<TJson()> Make) {
        if (FromCache(Req, Res))
            return;
        const auto Lock = MakeLockOf(Req.path);
        std::lock_guard Making(*Lock);
        // Looked up again once the lock is held: of ten requests that missed together, the first
        // makes the answer and the other nine find it here.
        if (FromCache(Req, Res))
            return;
        const auto Answer = MakeAnswer(std::move(Make));
        Keep(Req.path, Answer);
        Send(Req, Res, *Answer);
    }

    // An answer about the hill the path names, made as Cached makes one.
    // The hill is looked up only by the request that makes the answer:
    // after a challenge is decided, the hundreds of requests that wait for
    // the new answer do not each take the store's connection in turn
    // before it, while the one that makes it needs the connection too.
    void CachedHill(const Request& Req, Response& Res, std::function<TJson(const THill&)> Of) {
        if (FromCache(Req, Res))
            return;
        const auto Lock = MakeLockOf(Req.path);
        std::lock_guard Making(*Lock);
        if (FromCache(Req, Res))
            return;
        // An unknown hill is answered with 404 and nothing is kept, so made-up names do not fill
        // the cache.
        const auto Hill = HillOf(Req.matches[1], Res);
        if (!Hill)
            return;
        // The hill is copied into the function, because the kept answer outlives this request and
        // the refresher calls it later. That copy serves until strong news, after which a request
        // looks the hill up again.
        const auto Answer = MakeAnswer([H = *Hill, Of = std::move(Of)] { return Of(H); });
        Keep(Req.path, Answer);
        Send(Req, Res, *Answer);
    }

    // An answer is made again after news that only adds rounds at most
    // this often: a challenge's blocks come in every few milliseconds on a
    // server with many threads, and every answer made takes the store's
    // connection from them and a core from the requests.
    static constexpr std::chrono::milliseconds RefreshInterval{100};

    void RefreshLoop() {
        // When each path was last taken up. Only this thread uses it, so it needs no lock.
        std::map<std::string, std::chrono::steady_clock::time_point> Made;
        while (true) {
            std::string Path;
            {
                std::unique_lock Guard(RefreshLock);
                RefreshWanted.wait(Guard, [&] { return Stopping || !Refreshes.empty(); });
                if (Stopping)
                    return;
                Path = *Refreshes.begin();
                // Taken out before the answer is made, so that a request that meets newer news
                // meanwhile can ask for the path again.
                Refreshes.erase(Refreshes.begin());
                const auto Last = Made.find(Path);
                // Waits out the rest of the interval: a path taken up at 0 ms and wanted again at
                // 30 ms waits until 100 ms. The condition is Stopping alone, so true means leave
                // and a plain timeout gives false and goes on. The lock is free during the wait,
                // so requests can still add paths.
                if (Last != Made.end() &&
                    RefreshWanted.wait_until(Guard, Last->second + RefreshInterval,
                                             [&] { return Stopping.load(); }))
                    return;
                // Forgetting the times only lets some paths be made again sooner than the
                // interval, and keeps the map bounded.
                if (Made.size() > 1000)
                    Made.clear();
                Made[Path] = std::chrono::steady_clock::now();
            }
            // The state may have changed during the wait: the answer may be gone from the cache,
            // made stale by strong news and so left to the next request, or already up to date.
            const auto Old = Kept(Path);
            if (!Old || Old->Strong != Service.StrongNewsNow() || Old->News == Service.NewsNow())
                continue;
            try {
                // An exception that left the thread's function would end the whole program. Caught
                // here, it leaves the old answer in place, and the next request that finds it
                // behind asks again.
                Keep(Path, MakeAnswer(Old->Make));
            } catch (const std::exception& Error) {
                std::fprintf(stderr, "kvirlan-hill: %s: %s\n", Printable(Path).c_str(),
                             Error.what());
            }
        }
    }

    void Routes();
    void Submit(const Request& Req, Response& Res);
    void StaticFile(const Request& Req, Response& Res);
    void PageRoute(const Request& Req, Response& Res);
    void EventStream(const Request& Req, Response& Res, std::int64_t Hill);
    void Feed(const THill& Hill, Response& Res);
    void Metrics(Response& Res);
};

void THillApi::TImpl::Routes() {
    auto& S = Server;
    // Timeouts in seconds: a client that is slow to send or take data, or that holds a connection
    // idle, gives its thread back.
    S.set_read_timeout(10, 0);
    S.set_write_timeout(10, 0);
    S.set_keep_alive_timeout(5);
    S.set_tcp_nodelay(true);
    S.set_keep_alive_max_count(10000);
    S.set_payload_max_length(MaxRequestBytes);
    // A callback of one's own replaces the library's default options, so these are applied by
    // hand. The socket is remembered for Bind, which listens on it a second time.
    S.set_socket_options([this](socket_t Socket) {
        httplib::default_socket_options(Socket);
        ListenSocket = Socket;
    });
    // A connection holds its thread while it is kept alive: enough of them
    // for some hundreds of clients at once.
    S.new_task_queue = [] { return new httplib::ThreadPool(512); };

    // Counts each request and returns Unhandled, so that the normal routing goes on.
    S.set_pre_routing_handler([this](const Request&, Response&) {
        ++Requests;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    S.set_post_routing_handler([](const Request&, Response& Res) {
        // Nothing from another origin and no inline script; the page's
        // engine is WebAssembly, which a browser compiles only where the
        // policy allows it by name.
        Res.set_header("Content-Security-Policy",
                       "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'");
        // Keeps browsers from guessing another type than the one sent, so the types given by
        // ContentTypeOf must be right.
        Res.set_header("X-Content-Type-Options", "nosniff");
        Res.set_header("Referrer-Policy", "no-referrer");
        Res.set_header("X-Frame-Options", "DENY");
        Res.set_header("Cross-Origin-Opener-Policy", "same-origin");
    });
    // What the library answers by itself (a body too large, an unknown
    // route) gets the one error shape too.
    S.set_error_handler([](const Request& Req, Response& Res) {
        // The library calls this for errors the handlers wrote as well; a body already there is
        // theirs and must stay.
        if (!Res.body.empty())
            return;
        if (Res.status == 413)
            Fail(Res, 413, "request too large",
                 "at most " + std::to_string(MaxRequestBytes) + " bytes");
        else if (Res.status == 404)
            Fail(Res, 404, "not found", Req.path);
        else
            Fail(Res, Res.status, Res.status == 400 ? "bad request" : "request refused");
    });
    // Every request refused is logged, with its error (never the body,
    // which may hold a program or a token).
    S.set_logger([this](const Request& Req, const Response& Res) {
        if (Res.status < 400)
            return;
        ++Errors;
        std::string Error;
        // Parsed without exceptions: an error body in plain text, such as the missing page's,
        // gives a value that is not an object, and the logged error stays empty.
        if (const TJson Body = TJson::parse(Res.body, nullptr, false); Body.is_object())
            Error = Body.value("error", "");
        std::fprintf(stderr, "kvirlan-hill: %s %s %s: %d %s\n", Req.remote_addr.c_str(),
                     Req.method.c_str(), Printable(Req.path).c_str(), Res.status, Error.c_str());
    });
    // Whatever a handler throws ends here as a 503, which tells a client to try again later; a
    // database error that a handler passes on takes this way too.
    S.set_exception_handler([](const Request& Req, Response& Res, std::exception_ptr Error) {
        std::string What = "unknown";
        try {
            std::rethrow_exception(Error);
        } catch (const std::exception& E) {
            What = E.what();
        } catch (...) {
        }
        std::fprintf(stderr, "kvirlan-hill: %s %s: %s\n", Req.method.c_str(), Req.path.c_str(),
                     What.c_str());
        Fail(Res, 503, "the database cannot answer now", What);
    });

    S.Get("/healthz", [](const Request&, Response& Res) { Res.set_content("ok\n", "text/plain"); });
    S.Get("/metrics", [this](const Request&, Response& Res) { Metrics(Res); });

    S.Get("/api/v1/hills", [this](const Request& Req, Response& Res) {
        // The function is kept in the cache beyond this request, so it may capture this object but
        // never Req or Res.
        Cached(Req, Res, [this] { return Service.HillsJson(); });
    });
    // The group stops at a slash, so /hills/a/pairs does not match here but at its own route.
    S.Get(R"(/api/v1/hills/([^/]+))", [this](const Request& Req, Response& Res) {
        CachedHill(Req, Res, [this](const THill& H) { return Service.HillJson(H); });
    });
    S.Get(R"(/api/v1/hills/([^/]+)/pairs)", [this](const Request& Req, Response& Res) {
        CachedHill(Req, Res, [this](const THill& H) { return Service.PairsJson(H); });
    });
    S.Get(R"(/api/v1/hills/([^/]+)/pairs/([^/]+)/([^/]+))",
          [this](const Request& Req, Response& Res) {
              const auto Hill = HillOf(Req.matches[1], Res);
              if (!Hill)
                  return;
              // Checked before the cache is asked, so only well-formed pairs take a place in it.
              // The order of the two hashes is part of the path, and A/B and B/A are kept as two
              // answers.
              const std::string A = Req.matches[2], B = Req.matches[3];
              if (!ValidSha(A) || !ValidSha(B) || A == B)
                  return Fail(Res, 400, "a pair is two different SHA-256 hashes");
              Cached(Req, Res, [this, H = *Hill, A, B] { return Service.PairJson(H, A, B); });
          });
    S.Get(R"(/api/v1/hills/([^/]+)/queue)", [this](const Request& Req, Response& Res) {
        CachedHill(Req, Res, [this](const THill& H) { return Service.QueueJson(H); });
    });
    S.Get(R"(/api/v1/hills/([^/]+)/archive)", [this](const Request& Req, Response& Res) {
        CachedHill(Req, Res, [this](const THill& H) { return Service.ArchiveJson(H); });
    });
    S.Get(R"(/api/v1/hills/([^/]+)/history)", [this](const Request& Req, Response& Res) {
        CachedHill(Req, Res, [this](const THill& H) { return Service.HistoryJson(H); });
    });
    S.Get(R"(/api/v1/hills/([^/]+)/events)", [this](const Request& Req, Response& Res) {
        if (const auto Hill = HillOf(Req.matches[1], Res))
            EventStream(Req, Res, Hill->Id);
    });
    S.Get("/api/v1/events",
          [this](const Request& Req, Response& Res) { EventStream(Req, Res, 0); });
    S.Get(R"(/api/v1/hills/([^/]+)/feed\.atom)", [this](const Request& Req, Response& Res) {
        if (const auto Hill = HillOf(Req.matches[1], Res))
            Feed(*Hill, Res);
    });
    S.Post(R"(/api/v1/hills/([^/]+)/submissions)",
           [this](const Request& Req, Response& Res) { Submit(Req, Res); });
    // At most 18 digits, which always fit 64 signed bits, so stoll cannot overflow; a longer
    // number matches no route.
    S.Get(R"(/api/v1/submissions/(\d{1,18}))", [this](const Request& Req, Response& Res) {
        const auto Sub = Db.Submission(std::stoll(Req.matches[1]));
        if (!Sub)
            return Fail(Res, 404, "unknown submission", std::string(Req.matches[1]));
        Answer(Res, Service.SubmissionJson(*Sub));
    });
    S.Get(R"(/api/v1/programs/([^/]+))", [this](const Request& Req, Response& Res) {
        const std::string Sha = Req.matches[1];
        // A malformed hash gets the same 404 as an unknown one, without a question to the store.
        const auto Program = ValidSha(Sha) ? Db.Program(Sha) : std::nullopt;
        if (!Program)
            return Fail(Res, 404, "unknown program", Sha);
        TJson Body = Service.ProgramJson(*Program);
        // Whether the text may be given out is decided in ProgramJson, which leaves "text" null
        // where it may not; the raw form goes by that and sends the stored bytes. Sha has passed
        // ValidSha, so it brings no quote into the header below.
        if (Req.get_param_value("raw") == "1") {
            if (Body["text"].is_null())
                return Fail(Res, 403, "no hill of this program publishes its text");
            Res.set_header("Content-Disposition", "attachment; filename=\"" + Sha + ".prg\"");
            Res.set_content(Program->Bytes, "text/plain; charset=windows-1251");
            return;
        }
        Answer(Res, Body);
    });

    // The worker's calls.
    S.Post("/api/v1/work/lease", [this](const Request& Req, Response& Res) {
        const auto Owner = Authorize(Req, Res, TTokenKind::Worker);
        if (!Owner)
            return;
        const auto Body = JsonBody(Req, Res, {"engine"});
        if (!Body)
            return;
        const auto Engine = StringField(*Body, "engine", Res);
        if (!Engine)
            return;
        // Games are comparable only between equal engines, so a worker with another one gets no
        // job and learns both versions.
        if (*Engine != Service.Options().Engine)
            return Fail(Res, 422, "another engine version",
                        TJson{{"server", Service.Options().Engine}, {"worker", *Engine}});
        // The owner's name carries the prefix "worker:", the same key that Authorize asks
        // WorkerBlocked about and that FinishJob gets; the three must stay alike.
        const auto Job =
            Db.ClaimJob(*Engine, "worker:" + Owner->Name, Service.Options().LeaseSeconds);
        // No job is not an error: 204 has no body and the worker may ask again.
        if (!Job) {
            Res.status = 204;
            return;
        }
        const auto First = Db.Program(Job->Pair.Programs.First);
        const auto Second = Db.Program(Job->Pair.Programs.Second);
        // The lease goes back with each heartbeat and with the result, to show that the job is
        // still this worker's. The programs travel in hexadecimal because a JSON string must be
        // UTF-8, which a file's raw bytes need not be.
        Answer(Res,
               {{"job", Job->Id},
                {"lease", Job->Lease},
                {"lease_seconds", Service.Options().LeaseSeconds},
                {"engine", Job->Pair.Engine},
                {"small", Job->Pair.Small},
                {"seed", Job->Pair.Seed},
                {"first_round", Job->FirstRound},
                {"rounds", Job->Rounds},
                {"first", {{"sha256", First->Sha256}, {"bytes_hex", HexOf(First->Bytes)}}},
                {"second", {{"sha256", Second->Sha256}, {"bytes_hex", HexOf(Second->Bytes)}}}});
    });
    S.Post("/api/v1/work/heartbeat", [this](const Request& Req, Response& Res) {
        if (!Authorize(Req, Res, TTokenKind::Worker))
            return;
        const auto Body = JsonBody(Req, Res, {"job", "lease"});
        if (!Body)
            return;
        // Each field is read only where the one before was good, so a request with several faults
        // gets exactly one error.
        const auto Job = NumberField(*Body, "job", Res, 1, INT64_MAX);
        const auto Lease = Job ? StringField(*Body, "lease", Res) : std::nullopt;
        if (!Lease)
            return;
        // False means that the job is no longer held under this lease; the 409 tells the worker
        // that its work on it is void.
        if (!Db.Heartbeat(*Job, *Lease, Service.Options().LeaseSeconds))
            return Fail(Res, 409, "lease lost", TJson{{"job", *Job}});
        Answer(Res, {{"job", *Job}, {"lease_seconds", Service.Options().LeaseSeconds}});
    });
    S.Post("/api/v1/work/result", [this](const Request& Req, Response& Res) {
        const auto Owner = Authorize(Req, Res, TTokenKind::Worker);
        if (!Owner)
            return;
        const auto Body = JsonBody(Req, Res, {"job", "lease", "engine", "games"});
        if (!Body)
            return;
        const auto Job = NumberField(*Body, "job", Res, 1, INT64_MAX);
        const auto Lease = Job ? StringField(*Body, "lease", Res) : std::nullopt;
        const auto Engine = Lease ? StringField(*Body, "engine", Res) : std::nullopt;
        const auto Games = Engine ? StringField(*Body, "games", Res) : std::nullopt;
        if (!Games)
            return;
        // A job for which no engine is found passes here, as value_or puts in the worker's own,
        // and is left for FinishJob to judge.
        if (*Engine != Service.Options().Engine || Db.JobEngine(*Job).value_or(*Engine) != *Engine)
            return Fail(Res, 422, "another engine version",
                        TJson{{"server", Service.Options().Engine}, {"worker", *Engine}});
        // The counts come from the games themselves.
        TPlayedBlock Played;
        Played.Games = *Games;
        // The expected number of games is one more than the commas: "1:200,0:500,2:80" has two and
        // gives 3. An empty text gives 0.
        const auto Count = CountGames(
            *Games, static_cast<std::uint64_t>(std::count(Games->begin(), Games->end(), ',') +
                                               (Games->empty() ? 0 : 1)));
        if (!Count)
            return Fail(Res, 400, "games must be W:C,W:C,... with W 0..2 and C 0..50000");
        Played.Count = *Count;
        switch (Db.FinishJob(*Job, *Lease, Played, "worker:" + Owner->Name)) {
        case TFinish::Accepted:
            // Only accepted rounds are counted; a held block adds nothing here. Notify(false)
            // marks news that only adds rounds, so cached answers stay in use while the refresher
            // renews them.
            Service.RoundsPlayed += Count->Rounds();
            Service.Notify(false);
            return Answer(Res, {{"job", *Job}, {"accepted", true}});
        case TFinish::Held:
            // Kept until a second worker has played the same block.
            Service.Notify(false);
            return Answer(Res, {{"job", *Job}, {"accepted", true}, {"verifying", true}});
        case TFinish::Blocked:
            return Fail(Res, 403, "worker blocked",
                        "its games disagreed with those of other workers; its results were "
                        "discarded");
        // A result sent twice, say because the first answer was lost, is no error for the worker,
        // but it is not counted again.
        case TFinish::Repeated:
            return Answer(Res, {{"job", *Job}, {"accepted", false}, {"repeated", true}});
        case TFinish::WrongSize:
            return Fail(Res, 400, "the games are not the job's rounds", TJson{{"job", *Job}});
        // Leaves the switch for the 409 below it; the other cases return by themselves.
        case TFinish::LostLease:
            break;
        }
        Fail(Res, 409, "lease lost", TJson{{"job", *Job}});
    });

    // The admin's calls.
    S.Post("/api/v1/admin/hills", [this](const Request& Req, Response& Res) {
        if (!Authorize(Req, Res, TTokenKind::Admin))
            return;
        const auto Body = JsonBody(
            Req, Res, {"name", "size", "rounds", "max_rounds", "seed", "small", "publish_texts"});
        if (!Body)
            return;
        THill Hill;
        const auto Name = StringField(*Body, "name", Res);
        if (!Name)
            return;
        if (!ValidHillName(*Name))
            return Fail(Res, 400, "a hill's name is 1 to 64 letters, digits, '_', '.' or '-'");
        Hill.Name = *Name;
        const auto Size = NumberField(*Body, "size", Res, 2, MaxHillSize, DefaultHillSize);
        const auto Rounds =
            Size ? NumberField(*Body, "rounds", Res, 1, 100000, DefaultHillRounds) : std::nullopt;
        // The least value is the rounds just read, so rounds 300 with max_rounds 200 is out of
        // range. The default is raised to the rounds where they exceed it, so leaving max_rounds
        // out cannot make a request fail.
        const auto Max = Rounds ? NumberField(*Body, "max_rounds", Res, *Rounds, 1000000,
                                              std::max<std::int64_t>(*Rounds, DefaultHillMaxRounds))
                                : std::nullopt;
        const auto Seed = Max ? NumberField(*Body, "seed", Res, 0, UINT32_MAX, 0) : std::nullopt;
        if (!Seed)
            return;
        // Types are checked before the fields are read: value() throws on a string, and the caller
        // would then see a 503 instead of a 400.
        for (const char* Flag : {"small", "publish_texts"})
            if (Body->contains(Flag) && !(*Body)[Flag].is_boolean())
                return Fail(Res, 400, "wrong type", std::string(Flag) + " must be true or false");
        Hill.Size = static_cast<int>(*Size);
        Hill.Rounds = static_cast<std::uint32_t>(*Rounds);
        Hill.MaxRounds = static_cast<std::uint32_t>(*Max);
        Hill.Seed = static_cast<std::uint32_t>(*Seed);
        Hill.Small = Body->value("small", false);
        Hill.PublishTexts = Body->value("publish_texts", true);
        // Only a broken uniqueness rule means that the name is taken; any other database error
        // goes on to the exception handler. Leaving the question to the store also settles two
        // requests for one name at the same moment.
        try {
            Hill = Db.CreateHill(Hill);
        } catch (const TDatabaseError& Error) {
            if (Error.Unique)
                return Fail(Res, 409, "a hill of that name exists", Hill.Name);
            throw;
        }
        Service.Notify();
        Answer(Res, Service.HillJson(Hill), 201);
    });
    S.Post("/api/v1/admin/tokens", [this](const Request& Req, Response& Res) {
        if (!Authorize(Req, Res, TTokenKind::Admin))
            return;
        // One route for both directions: "revoke" set to true withdraws the tokens of that kind
        // and name instead of issuing a new one.
        const auto Body = JsonBody(Req, Res, {"kind", "name", "revoke"});
        if (!Body)
            return;
        const auto Kind = StringField(*Body, "kind", Res);
        const auto Name = Kind ? StringField(*Body, "name", Res) : std::nullopt;
        if (!Name)
            return;
        const auto Parsed = TokenKindOf(*Kind);
        if (!Parsed || Name->empty() || Name->size() > 100)
            return Fail(Res, 400, "a token is of kind author, worker or admin, with a name");
        if (Body->value("revoke", false))
            return Answer(Res, {{"revoked", Db.RevokeTokens(*Parsed, *Name)}});
        Answer(Res, {{"token", Db.IssueToken(*Parsed, *Name)}, {"kind", *Kind}, {"name", *Name}},
               201);
    });
    S.Post(R"(/api/v1/admin/hills/([^/]+)/retire)", [this](const Request& Req, Response& Res) {
        if (!Authorize(Req, Res, TTokenKind::Admin))
            return;
        const auto Hill = HillOf(Req.matches[1], Res);
        const auto Body = Hill ? JsonBody(Req, Res, {"sha256"}) : std::nullopt;
        const auto Sha = Body ? StringField(*Body, "sha256", Res) : std::nullopt;
        if (!Sha)
            return;
        // Where nothing was retired neither an event nor news follows.
        if (!Db.Retire(Hill->Id, *Sha))
            return Fail(Res, 404, "no such member", *Sha);
        // The event is stored before the notice, so that the streams it wakes find it.
        Db.AddEvent(Hill->Id, "retired", TJson{{"sha256", *Sha}}.dump());
        Service.Notify();
        Answer(Res, {{"retired", *Sha}});
    });

    // The page.
    S.Get(R"(/static/(.+))", [this](const Request& Req, Response& Res) { StaticFile(Req, Res); });
    // All these paths give the same index.html, so a link to a hill or a program opens directly.
    for (const char* Route : {"/", R"(/hills(/.*)?)", R"(/programs/[^/]+)", "/index.html"})
        S.Get(Route, [this](const Request& Req, Response& Res) { PageRoute(Req, Res); });
}

// The checks run from cheap to costly: token, hill, form, size, the program itself, and only then
// the rate limits and the store. Each refusal ends the request before anything is stored.
void THillApi::TImpl::Submit(const Request& Req, Response& Res) {
    const auto Owner = Authorize(Req, Res, TTokenKind::Author);
    if (!Owner)
        return;
    const auto Hill = HillOf(Req.matches[1], Res);
    if (!Hill)
        return;
    // The program file's bytes, sent as they are, or in JSON as its text
    // ("program") or its bytes in hexadecimal ("program_hex").
    std::string Bytes;
    // Compared by prefix, so "application/json; charset=utf-8" counts as JSON too; with any other
    // type the body is the file.
    if (Req.get_header_value("Content-Type").starts_with(JsonType)) {
        const auto Body = JsonBody(Req, Res, {"program", "program_hex"});
        if (!Body)
            return;
        // Where both fields are given, the hexadecimal one counts and the text is not looked at.
        if (Body->contains("program_hex")) {
            const auto Hex = StringField(*Body, "program_hex", Res);
            if (!Hex)
                return;
            const auto Decoded = BytesOfHex(*Hex);
            if (!Decoded)
                return Fail(Res, 400, "program_hex is not hexadecimal");
            Bytes = *Decoded;
        } else {
            const auto Text = StringField(*Body, "program", Res);
            if (!Text)
                return;
            // The string's bytes are taken as JSON gives them, with no change of code page here; a
            // file that is not UTF-8 has to come as hexadecimal or as the raw body.
            Bytes = *Text;
        }
    } else {
        Bytes = Req.body;
    }
    // Measured on the decoded bytes, since hexadecimal doubles the length of a request; a program
    // of 1000 bytes arrives as 2000 digits.
    if (Bytes.size() > MaxSubmittedBytes)
        return Fail(Res, 413, "program too large",
                    TJson{{"messages",
                           {"File too large: " + std::to_string(Bytes.size()) + " bytes, at most " +
                            std::to_string(MaxSubmittedBytes)}}});
    const TProgramVerdict Verdict = JudgeProgram(Bytes);
    if (Verdict.Refusal)
        return Fail(Res, 400, "program refused",
                    TJson{{"messages", {*Verdict.Refusal}}, {"remarks", Verdict.Remarks}});
    // Only a program that would be stored costs a token of the author's and
    // the address's buckets.
    if (!Take("address:" + Req.remote_addr, Options.AddressBurst, Options.AddressRefillSeconds) ||
        !Take("author:" + Owner->Name, Options.AuthorBurst, Options.AuthorRefillSeconds)) {
        // Either bucket may have been empty. The address's is asked first, so a refusal there
        // takes nothing from the author's. The seconds are cut to a whole number and one is added,
        // so that the header never says 0: 0.5 gives 1 and 30 gives 31.
        Res.set_header("Retry-After",
                       std::to_string(static_cast<int>(Options.AuthorRefillSeconds) + 1));
        return Fail(Res, 429, "too many submissions; try again later");
    }
    TProgram Program{Sha256Hex(Bytes), Bytes, Verdict.Name, TJson(Verdict.Remarks).dump()};
    // Stored before the submission, which names its program only by the hash.
    Db.PutProgram(Program);
    const auto Outcome =
        Db.Submit(Hill->Id, Program.Sha256, Owner->Name, Service.Options().MaxQueuedPerAuthor);
    if (Outcome.QueueFull)
        return Fail(Res, 429, "too many submissions waiting",
                    "at most " + std::to_string(Service.Options().MaxQueuedPerAuthor) +
                        " per author");
    // The answer carries the submission already there, so that the author can follow that one.
    if (Outcome.Duplicate)
        return Fail(Res, 409, "duplicate", Service.SubmissionJson(*Outcome.Submission));
    ++Submitted;
    Db.AddEvent(Hill->Id, "submitted",
                TJson{{"submission", Outcome.Submission->Id},
                      {"sha256", Program.Sha256},
                      {"name", Program.Name}}
                    .dump());
    // Full news, unlike the workers' results: the cached answers may no longer be served, and the
    // next reader gets a newly made one.
    Service.Notify();
    TJson Body = Service.SubmissionJson(*Outcome.Submission);
    Body["remarks"] = Verdict.Remarks;
    // 202 and not 201, since the program is only queued here; the author follows it at this
    // address.
    Res.set_header("Location", Body["status_url"].get<std::string>());
    Answer(Res, Body, 202);
}

void THillApi::TImpl::StaticFile(const Request& Req, Response& Res) {
    namespace fs = std::filesystem;
    // The group may hold slashes, so "js/app.js" passes, while "a/../b", "a//b", ".git/x" and
    // "a/.x" get a 404, as does everything when no web root is set.
    const std::string Relative = Req.matches[1];
    // Only plain names below the web root: no "..", no hidden files.
    if (Options.WebRoot.empty() || Relative.find("..") != std::string::npos ||
        Relative.find('\\') != std::string::npos || Relative.find("//") != std::string::npos ||
        Relative.starts_with("/") || Relative.find("/.") != std::string::npos ||
        Relative.starts_with("."))
        return Fail(Res, 404, "not found", Req.path);
    const fs::path Path = fs::path(Options.WebRoot) / "static" / Relative;
    std::error_code Error;
    // With an error code the call reports a failure as false and does not throw, so a path that
    // cannot be examined is simply not found.
    if (!fs::is_regular_file(Path, Error))
        return Fail(Res, 404, "not found", Req.path);
    const std::string Type = ContentTypeOf(Path);
    // A file kept compressed beside it is sent as it is where the client
    // takes gzip (the library compresses text itself).
    fs::path Sent = Path;
    // "engine.wasm" is sent from "engine.wasm.gz" if that exists. Types the library compresses are
    // left out, or their bytes would be compressed twice.
    const bool Gzip = Req.get_header_value("Accept-Encoding").find("gzip") != std::string::npos &&
                      !Compressible(Type) && fs::is_regular_file(Path.string() + ".gz", Error);
    if (Gzip)
        Sent = Path.string() + ".gz";
    const auto Bytes = ReadWhole(Sent);
    if (!Bytes)
        return Fail(Res, 404, "not found", Req.path);
    // Hashed over the bytes really sent and marked "-gz" for the compressed form: the two forms
    // are different answers and must not share a tag.
    const std::string Tag = "\"" + Sha256Hex(*Bytes).substr(0, 32) + (Gzip ? "-gz" : "") + "\"";
    Res.set_header("ETag", Tag);
    Res.set_header("Cache-Control", "public, max-age=300");
    // Tells caches in between that the answer depends on this header; otherwise one could hand the
    // compressed form to a client that cannot read it.
    Res.set_header("Vary", "Accept-Encoding");
    if (Req.get_header_value("If-None-Match") == Tag) {
        Res.status = 304;
        return;
    }
    if (Gzip)
        Res.set_header("Content-Encoding", "gzip");
    // The type is that of the file asked for, not of its ".gz".
    Res.set_content(*Bytes, Type);
}

void THillApi::TImpl::PageRoute(const Request&, Response& Res) {
    namespace fs = std::filesystem;
    const fs::path Index = fs::path(Options.WebRoot) / "index.html";
    // Read anew for each request, so a replaced page is served at once without a restart.
    const auto Bytes = Options.WebRoot.empty() ? std::nullopt : ReadWhole(Index);
    if (!Bytes) {
        Res.status = 404;
        Res.set_content(
            "The hill's page is not installed here (no " +
                (Options.WebRoot.empty() ? std::string("web root") : Index.string()) +
                "); the API is at /api/v1/hills. Give the page's folder with --web DIR.\n",
            "text/plain; charset=utf-8");
        return;
    }
    Res.set_header("Cache-Control", "no-cache");
    Res.set_content(*Bytes, "text/html; charset=utf-8");
}

void THillApi::TImpl::EventStream(const Request& Req, Response& Res, std::int64_t Hill) {
    std::int64_t After = 0;
    // A browser sends the header by itself when it connects again, so it goes before the "after"
    // parameter, which a client can set on its first connection.
    const std::string Last = Req.has_header("Last-Event-ID") ? Req.get_header_value("Last-Event-ID")
                                                             : Req.get_param_value("after");
    // Up to 18 digits always fit 64 signed bits. Anything else, such as "abc" or "-5", counts as
    // no position given.
    if (!Last.empty() && Last.size() < 19 &&
        Last.find_first_not_of("0123456789") == std::string::npos)
        After = std::stoll(Last);
    else {
        const auto Latest = Db.Events(0, Hill, 1000000);
        After = Latest.empty() ? 0 : Latest.back().Id;
    }
    Res.set_header("Cache-Control", "no-cache");
    Res.set_header("X-Accel-Buffering", "no");
    // The provider is called again and again after this function has returned, so what it
    // remembers between calls lives on the heap, shared by its copies.
    auto Position = std::make_shared<std::int64_t>(After);
    auto Seen = std::make_shared<std::uint64_t>(NewsSeen.load());
    auto Written =
        std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::now());
    Res.set_chunked_content_provider(
        "text/event-stream",
        [this, Hill, Position, Seen, Written](std::size_t, httplib::DataSink& Sink) {
            if (Stopping)
                return false;
            std::string Out;
            // At most 100 events a call, each moving Position on: a backlog of 250 goes out as
            // 100, 100 and 50, and a client that falls behind misses none of them.
            for (const TEvent& E : Db.Events(*Position, Hill, 100)) {
                TJson Data = TJson::parse(E.Data, nullptr, false);
                Data["hill"] = E.Hill;
                Data["at"] = E.At;
                Out += "id: " + std::to_string(E.Id) + "\nevent: " + E.Kind +
                       "\ndata: " + Data.dump() + "\n\n";
                *Position = E.Id;
            }
            // Waits only when there is nothing to send, so a backlog goes out without a pause. An
            // event stored during the wait is picked up by the next call.
            if (Out.empty()) {
                // Waits a second at a time, so that a server that stops
                // is not held up by its listeners.
                const std::uint64_t News = Service.WaitForNews(*Seen, 1.0);
                // News without an event of its own: rounds played, a
                // provisional standing moved.
                if (News != *Seen)
                    Out = "event: update\ndata: {}\n\n";
                else if (std::chrono::steady_clock::now() - *Written > std::chrono::seconds(15))
                    Out = ": waiting\n\n";
                *Seen = News;
            }
            // Nothing to write yet: true makes the library call again, false ends the stream. The
            // ": waiting" line, a comment that event stream readers skip, is sent after 15 silent
            // seconds and shows whether the client is still there.
            if (Out.empty())
                return !Stopping.load();
            *Written = std::chrono::steady_clock::now();
            return Sink.write(Out.data(), Out.size());
        });
}

void THillApi::TImpl::Feed(const THill& Hill, Response& Res) {
    const auto All = Db.Events(0, Hill.Id, 1000000);
    std::string Out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed "
                      "xmlns=\"http://www.w3.org/2005/Atom\">\n";
    // A hill without events shows the time it was created, because Atom requires an updated time.
    Out += "<title>Kvirlan hill " + XmlEscaped(Hill.Name) +
           "</title>\n<id>urn:kvirlan-hill:" + XmlEscaped(Hill.Name) + "</id>\n<updated>" +
           IsoTime(All.empty() ? Hill.Created : All.back().At) + "</updated>\n";
    int Shown = 0;
    // Walks from the newest event back and stops at 50 entries; kinds that are passed over do not
    // count towards the 50.
    for (auto It = All.rbegin(); It != All.rend() && Shown < 50; ++It) {
        if (It->Kind != "entered" && It->Kind != "refused" && It->Kind != "fell_off" &&
            It->Kind != "king")
            continue;
        ++Shown;
        // Data that is no JSON object gives an empty name instead of an exception, so one odd
        // event does not cost the whole feed.
        const TJson Data = TJson::parse(It->Data, nullptr, false);
        const std::string Name = Data.is_object() ? Data.value("name", "") : "";
        std::string Title = It->Kind == "entered"   ? Name + " entered"
                            : It->Kind == "refused" ? Name + " did not enter"
                            : It->Kind == "king"    ? Name + " is the new king"
                                                    : Name + " fell off";
        // The id is made of the hill's name and the event's number and never changes, so a feed
        // reader knows an entry it has already shown.
        Out += "<entry><id>urn:kvirlan-hill:" + XmlEscaped(Hill.Name) +
               ":event:" + std::to_string(It->Id) + "</id><title>" + XmlEscaped(Title) +
               "</title><updated>" + IsoTime(It->At) + "</updated><content type=\"text\">" +
               XmlEscaped(It->Data) + "</content></entry>\n";
    }
    Out += "</feed>\n";
    Res.set_content(Out, "application/atom+xml; charset=utf-8");
}

void THillApi::TImpl::Metrics(Response& Res) {
    std::string Out;
    // Writes the three lines of one metric in the Prometheus text format: help, type, then name
    // and value, as in "kvirlan_hill_requests_total 12".
    auto Line = [&](const char* Name, const char* Type, const char* Help, std::uint64_t Value) {
        Out += std::string("# HELP ") + Name + " " + Help + "\n# TYPE " + Name + " " + Type + "\n" +
               Name + " " + std::to_string(Value) + "\n";
    };
    Line("kvirlan_hill_requests_total", "counter", "HTTP requests served.", Requests);
    Line("kvirlan_hill_errors_total", "counter", "HTTP requests answered with an error.", Errors);
    Line("kvirlan_hill_submissions_total", "counter", "Submissions taken.", Submitted);
    Line("kvirlan_hill_rounds_total", "counter", "Rounds played and kept.", Service.RoundsPlayed);
    Line("kvirlan_hill_jobs_pending", "gauge", "Jobs not done.",
         static_cast<std::uint64_t>(Db.PendingJobs()));
    const TStore::TLockCounters Lock = Db.LockCounters();
    Line("kvirlan_hill_store_transactions_total", "counter",
         "Transactions on the server's database connection.", Lock.Transactions);
    Line("kvirlan_hill_store_waits_total", "counter",
         "Transactions that waited for another on the connection.", Lock.Waits);
    // Written by hand because Line takes whole numbers, and the waits add up to fractions of a
    // second.
    Out += "# HELP kvirlan_hill_store_wait_seconds_total Time transactions waited for the "
           "connection.\n# TYPE kvirlan_hill_store_wait_seconds_total counter\n"
           "kvirlan_hill_store_wait_seconds_total " +
           std::to_string(Lock.WaitSeconds) + "\n";
    Res.set_content(Out, "text/plain; version=0.0.4");
}

// Building the implementation sets the routes and starts its threads; no port is opened before
// Bind.
THillApi::THillApi(THillService& Service, TApiOptions Options)
    : Impl(std::make_unique<TImpl>(Service, std::move(Options))) {}

// Defined here and not in the header, because the destructor of the unique_ptr needs the complete
// TImpl.
THillApi::~THillApi() = default;

int THillApi::Bind(const std::string& Host, int Port) {
    // Port 0 lets the system choose a free one. The result is the port really bound, or -1 on
    // failure, so a caller can learn the chosen number.
    const int Bound = Port == 0                               ? Impl->Server.bind_to_any_port(Host)
                      : Impl->Server.bind_to_port(Host, Port) ? Port
                                                              : -1;
    // Debian's build of the HTTP library listens with a backlog of 5 (its
    // compile-time setting, which a define here does not reach): some
    // hundreds of clients connecting at once would have their handshakes
    // dropped and their first requests retried after 200 ms, 400 ms, ...
    // Listening again on the same socket only raises its backlog.
    if (Bound > 0 && Impl->ListenSocket >= 0)
        ::listen(Impl->ListenSocket, ListenBacklog);
    return Bound;
}

// Blocks while the server runs and needs a successful Bind before it, so Stop has to come from
// another thread.
bool THillApi::Listen() {
    return Impl->Server.listen_after_bind();
}

void THillApi::Stop() {
    Impl->Server.stop();
}

} // namespace kvirlan::hill
