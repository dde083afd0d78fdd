// The server end to end: the API's shapes as docs/hill.md gives them, its
// errors in one shape with nothing stored, the page's files and routes,
// events, the terminal's submit, and the rounds played by workers elsewhere
// while workers and the server itself are killed.
#include <random>
#include <set>

#include "tests/hill/server.h"

namespace kvirlan::hill::test {
namespace {

// Runs once per backend. Db is a member, so the database exists before SetUp makes the folder, and
// both belong to a single test: hills, tokens and submission numbers start afresh in each one.
class HillServer : public testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        Folder = std::filesystem::temp_directory_path() / ("hill-server-" + RandomHex(6));
        std::filesystem::create_directories(Folder);
    }
    void TearDown() override { std::filesystem::remove_all(Folder); }

    // Creates the hill through the admin command, before or beside a running server. The ASSERT
    // returns from this helper alone, so after a failure the calling test is marked failed but
    // continues.
    void CreateHill(const std::string& Name, std::vector<std::string> Options) {
        std::vector<std::string> Args = {KVIRLAN_HILL, "admin",       "--db",
                                         Db.Url,       "create-hill", Name};
        Args.insert(Args.end(), Options.begin(), Options.end());
        const TProcessResult R = RunProgram(Args);
        ASSERT_EQ(R.Status, 0) << R.Err;
    }

    TTestDatabase Db{GetParam()};
    std::filesystem::path Folder;
};

httplib::Headers Bearer(const std::string& Token) {
    return {{"Authorization", "Bearer " + Token}};
}

// The keys docs/hill.md gives for an object: the quoted words at the level
// of the first "{" after Marker, up to where it closes.
std::set<std::string> DocumentedKeys(const std::string& Marker) {
    std::ifstream In(std::string(KVIRLAN_SOURCE_DIR) + "/docs/hill.md");
    const std::string Doc((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
    std::set<std::string> Keys;
    // A marker with a "{" names the outer object, while the keys wanted are those of an array's
    // element. For the pairs marker the search goes to its "[" and then to the next "{", which
    // gives the keys of one pair and not the word pairs.
    std::size_t At = Doc.find(Marker);
    // A marker that opens the object itself starts at its "{".
    if (At != std::string::npos && Marker.find('{') != std::string::npos)
        At = Doc.find('{', Doc.find('[', At));
    EXPECT_NE(At, std::string::npos) << Marker;
    if (At == std::string::npos)
        return Keys;
    int Depth = 0;
    // Traced on {"a":{"b":1},"c":[2]}: a is taken at depth 1, b is passed over at depth 2, c is
    // taken back at depth 1, and the last brace brings the depth to 0 and ends the loop. Quoted
    // words are taken without asking whether they are keys, so a quoted value at depth 1 would be
    // collected too.
    for (std::size_t i = Doc.find('{', At); i < Doc.size(); ++i) {
        const char C = Doc[i];
        if (C == '{' || C == '[')
            ++Depth;
        else if (C == '}' || C == ']') {
            if (--Depth == 0)
                break;
        } else if (C == '"') {
            const std::size_t End = Doc.find('"', i + 1);
            if (Depth == 1)
                Keys.insert(Doc.substr(i + 1, End - i - 1));
            // Jumping to the closing quote keeps brackets inside a quoted word from changing the
            // depth, and keeps that quote from being read as an opening one.
            i = End;
        }
    }
    return Keys;
}

// Gives the top-level keys only, to match the depth at which DocumentedKeys collects. Comparing
// whole sets catches a key missing from the answer as well as one missing from the document.
std::set<std::string> KeysOf(const TJson& Object) {
    std::set<std::string> Keys;
    for (const auto& [Key, Value] : Object.items())
        Keys.insert(Key);
    return Keys;
}

TEST_P(HillServer, TheApiAnswersInItsDocumentedShapes) {
    // Four programs are sent to three places, so the last challenge meets a full hill and leaves
    // one program out. The counts checked below follow from these sizes.
    CreateHill("shapes", {"--size", "3", "--rounds", "3", "--seed", "5"});
    const std::string Author = IssueToken(Db.Url, "author", "alice");
    TServer Server(Db.Url, 2);
    auto Client = Server.Client();
    std::vector<std::string> Status;
    for (const char* Name : {"hunter", "scout", "spiral", "crystal"}) {
        const auto R = Client.Post("/api/v1/hills/shapes/submissions", Bearer(Author),
                                   Example(Name), "application/octet-stream");
        ASSERT_TRUE(R);
        ASSERT_EQ(R->status, 202) << R->body;
        const TJson Body = TJson::parse(R->body);
        EXPECT_EQ(R->get_header_value("Location"), Body["status_url"]);
        Status.push_back(Body["status_url"]);
    }
    // The numbers below hold only once all four challenges are decided; before that, the ranking
    // and pairs would still be changing.
    WaitForQuietHill(Server, "shapes");

    const auto H = Client.Get("/api/v1/hills/shapes");
    ASSERT_EQ(H->status, 200);
    EXPECT_EQ(H->get_header_value("Content-Type"), "application/json");
    EXPECT_EQ(H->get_header_value("Content-Security-Policy"),
              "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'");
    EXPECT_EQ(H->get_header_value("X-Content-Type-Options"), "nosniff");
    const TJson Hill = TJson::parse(H->body);
    for (const char* Key : {"name", "size", "rounds", "seed", "ranking"})
        EXPECT_TRUE(Hill.contains(Key)) << Key;
    EXPECT_EQ(Hill["name"], "shapes");
    EXPECT_EQ(Hill["size"], 3);
    EXPECT_EQ(Hill["rounds"], 3);
    EXPECT_EQ(Hill["seed"], 5);
    ASSERT_EQ(Hill["ranking"].size(), 3u);
    for (const auto& Line : Hill["ranking"]) {
        for (const char* Key :
             {"place", "name", "sha256", "author", "score", "wins", "draws", "losses", "age",
              "place_low", "place_high", "better_than_next", "rating", "rating_interval"})
            EXPECT_TRUE(Line.contains(Key)) << Key;
        EXPECT_EQ(Line["author"], "alice");
        // A member of the full hill has two opponents and plays three rounds against each, so its
        // wins, draws and losses add up to 6.
        EXPECT_EQ(Line["wins"].get<int>() + Line["draws"].get<int>() + Line["losses"].get<int>(),
                  6);
    }
    // The ranking's ETag: the same answer is not sent again.
    const std::string Tag = H->get_header_value("ETag");
    ASSERT_FALSE(Tag.empty());
    // Nothing has changed the hill since the first answer, so its tag still matches and the server
    // replies 304 without the body.
    const auto Again = Client.Get("/api/v1/hills/shapes", {{"If-None-Match", Tag}});
    EXPECT_EQ(Again->status, 304);

    // The shapes are those of docs/hill.md, key for key.
    EXPECT_EQ(KeysOf(Hill), DocumentedKeys("`GET /hills/NAME`, with an ETag"));
    EXPECT_EQ(KeysOf(Hill["ranking"][0]), DocumentedKeys("\"ranking\":["));
    const TJson Pairs = TJson::parse(Client.Get("/api/v1/hills/shapes/pairs")->body);
    EXPECT_EQ(KeysOf(Pairs["pairs"][0]), DocumentedKeys("`{\"pairs\":["));
    EXPECT_EQ(KeysOf(TJson::parse(Client.Get(Status[1])->body)),
              DocumentedKeys("`GET /submissions/ID`"));
    // Three members make 3 * 2 / 2 = 3 pairs; those of the program left out are not listed.
    ASSERT_EQ(Pairs["pairs"].size(), 3u);
    for (const auto& Pair : Pairs["pairs"]) {
        // A pair's slots go by the order of the hashes, not by who entered first. The replay line
        // depends on this, since it must name the programs in the slots they were played in.
        EXPECT_LT(Pair["first"].get<std::string>(), Pair["second"].get<std::string>());
        EXPECT_EQ(Pair["rounds"], 3);
        EXPECT_EQ(Pair["replay"], "kvirlan-arena tournament --seed " + Pair["seed"].dump() +
                                      " --rounds 3 " + Pair["first"].get<std::string>() + ".prg " +
                                      Pair["second"].get<std::string>() + ".prg");
        for (const char* Key : {"first_wins", "draws", "second_wins"})
            EXPECT_TRUE(Pair.contains(Key)) << Key;
    }
    const std::string Sha = Hill["ranking"][0]["sha256"];
    const auto Raw = Client.Get("/api/v1/programs/" + Sha + "?raw=1");
    ASSERT_EQ(Raw->status, 200);
    EXPECT_EQ(Raw->get_header_value("Content-Type"), "text/plain; charset=windows-1251");
    // The hash is taken over the bytes exactly as submitted, so this fails if the raw answer
    // converts the text to another encoding or touches its line ends.
    EXPECT_EQ(Sha256Hex(Raw->body), Sha);
    const TJson Program = TJson::parse(Client.Get("/api/v1/programs/" + Sha)->body);
    EXPECT_EQ(Program["sha256"], Sha);
    EXPECT_TRUE(Program["remarks"].is_array());
    EXPECT_TRUE(Program["text"].is_string());
    // The member's results here are against the two other members.
    EXPECT_EQ(Program["hills"][0]["results"].size(), 2u);

    const TJson Pair = TJson::parse(Client
                                        .Get("/api/v1/hills/shapes/pairs/" +
                                             Pairs["pairs"][0]["first"].get<std::string>() + "/" +
                                             Pairs["pairs"][0]["second"].get<std::string>())
                                        ->body);
    ASSERT_EQ(Pair["games"].size(), 3u);
    // Round r, counted from 0, is played with the pair's seed plus r, so the second game has the
    // seed plus 1. This is what lets a single round be replayed alone.
    EXPECT_EQ(Pair["games"][1]["seed"], Pairs["pairs"][0]["seed"].get<std::uint32_t>() + 1);

    const TJson History = TJson::parse(Client.Get("/api/v1/hills/shapes/history")->body);
    // One history item for each of the four challenges; the last one shows the hill at its full
    // three places.
    ASSERT_EQ(History["history"].size(), 4u);
    EXPECT_EQ(History["history"][3]["ranking"].size(), 3u);
    const TJson Sub = TJson::parse(Client.Get(Status[0])->body);
    EXPECT_EQ(Sub["state"], "entered");
    EXPECT_EQ(TJson::parse(Client.Get("/api/v1/hills")->body)["hills"][0]["members"], 3);
    EXPECT_EQ(Client.Get("/healthz")->body, "ok\n");
    // The four challengers in turn meet 0, 1, 2 and 3 members, which makes 6 pairs, and 6 pairs of
    // 3 rounds are 18. The line end in the text keeps a total such as 180 from matching.
    EXPECT_NE(Client.Get("/metrics")->body.find("kvirlan_hill_rounds_total 18\n"),
              std::string::npos);
    const auto Feed = Client.Get("/api/v1/hills/shapes/feed.atom");
    EXPECT_NE(Feed->body.find("<feed xmlns=\"http://www.w3.org/2005/Atom\">"), std::string::npos);
}

TEST_P(HillServer, BadRequestsGetOneErrorShapeAndStoreNothing) {
    CreateHill("bad", {"--size", "3", "--rounds", "2"});
    const std::string Author = IssueToken(Db.Url, "author", "alice");
    const std::string Worker = IssueToken(Db.Url, "worker", "box");
    // The server has no playing threads, so no round is played while the refusals are checked.
    TServer Server(Db.Url, 0);
    auto Client = Server.Client();
    // A name line and 101 instructions, one more than JudgeProgram accepts.
    std::string ManyLines = "Many\n";
    for (int i = 0; i < 101; ++i)
        ManyLines += "nop\n";
    const std::string Json = "application/json", Bytes = "application/octet-stream";
    struct TCase {
        const char* What;
        std::string Path;
        std::string Token;
        std::string Body;
        std::string Type;
        int Status;
    };
    // Each case is meant to fail for one reason. The result for no lease names the current engine,
    // so that the lease is what decides. The next case differs just in its games, "9:2", and gets
    // 400 instead of 409: the text of the games is judged before the lease is looked up. The job
    // number of thirty digits fits no 64-bit integer and must be refused rather than wrapped.
    const std::vector<TCase> Cases = {
        {"no token", "/api/v1/hills/bad/submissions", "", "A\nnop\n", Bytes, 401},
        {"a bad token", "/api/v1/hills/bad/submissions", std::string(64, '0'), "A\nnop\n", Bytes,
         401},
        {"a worker's token", "/api/v1/hills/bad/submissions", Worker, "A\nnop\n", Bytes, 403},
        {"an unknown hill", "/api/v1/hills/none/submissions", Author, "A\nnop\n", Bytes, 404},
        {"a bad hill name", "/api/v1/hills/%3Cx%3E/submissions", Author, "A\nnop\n", Bytes, 404},
        {"malformed JSON", "/api/v1/hills/bad/submissions", Author, "{\"program\":", Json, 400},
        {"not an object", "/api/v1/hills/bad/submissions", Author, "[1]", Json, 400},
        {"an unknown field", "/api/v1/hills/bad/submissions", Author,
         "{\"program\":\"A\\n\",\"x\":1}", Json, 400},
        {"a wrong type", "/api/v1/hills/bad/submissions", Author, "{\"program\":5}", Json, 400},
        {"bad hex", "/api/v1/hills/bad/submissions", Author, "{\"program_hex\":\"zz\"}", Json, 400},
        {"too many lines", "/api/v1/hills/bad/submissions", Author, ManyLines, Bytes, 400},
        {"a program above 8 KiB", "/api/v1/hills/bad/submissions", Author, std::string(9000, 'n'),
         Bytes, 413},
        {"a body above 64 KiB", "/api/v1/hills/bad/submissions", Author, std::string(70000, 'n'),
         Bytes, 413},
        {"a lease without a token", "/api/v1/work/lease", "", "{\"engine\":\"1\"}", Json, 401},
        {"a lease with an author's token", "/api/v1/work/lease", Author, "{\"engine\":\"1\"}", Json,
         403},
        {"another engine", "/api/v1/work/lease", Worker, "{\"engine\":\"0.0.1\"}", Json, 422},
        {"a lost lease", "/api/v1/work/heartbeat", Worker, "{\"job\":1,\"lease\":\"x\"}", Json,
         409},
        {"a huge number", "/api/v1/work/heartbeat", Worker,
         "{\"job\":123456789012345678901234567890,\"lease\":\"x\"}", Json, 400},
        {"a negative number", "/api/v1/work/heartbeat", Worker, "{\"job\":-1,\"lease\":\"x\"}",
         Json, 400},
        {"a result for no lease", "/api/v1/work/result", Worker,
         "{\"job\":1,\"lease\":\"x\",\"engine\":\"" + EngineVersion() + "\",\"games\":\"1:2\"}",
         Json, 409},
        {"games that are no games", "/api/v1/work/result", Worker,
         "{\"job\":1,\"lease\":\"x\",\"engine\":\"" + EngineVersion() + "\",\"games\":\"9:2\"}",
         Json, 400},
        {"an admin call with an author's token", "/api/v1/admin/tokens", Author,
         "{\"kind\":\"admin\",\"name\":\"me\"}", Json, 403},
    };
    for (const TCase& C : Cases) {
        httplib::Headers Headers;
        // An empty Token sends no Authorization header at all, which is a different request from
        // one with an unknown token.
        if (!C.Token.empty())
            Headers = Bearer(C.Token);
        const auto R = Client.Post(C.Path, Headers, C.Body, C.Type);
        ASSERT_TRUE(R) << C.What;
        EXPECT_EQ(R->status, C.Status) << C.What << ": " << R->body;
        // Parsed without exceptions: a body that is not JSON becomes a discarded value, which
        // fails the next check with the case's name instead of ending the test by a throw.
        const TJson Body = TJson::parse(R->body, nullptr, false);
        ASSERT_TRUE(Body.is_object()) << C.What << ": " << R->body;
        EXPECT_TRUE(Body["error"].is_string()) << C.What;
        EXPECT_TRUE(Body.contains("detail")) << C.What;
        // Exactly two keys, so extra information that slips into an error also fails here.
        EXPECT_EQ(Body.size(), 2u) << C.What;
    }
    const auto Refused = TJson::parse(
        Client.Post("/api/v1/hills/bad/submissions", Bearer(Author), ManyLines, Bytes)->body);
    // For a refused program the detail is an object whose messages say what was wrong, so the
    // author can correct it.
    EXPECT_NE(Refused["detail"]["messages"][0].get<std::string>().find("Too many lines"),
              std::string::npos);
    for (const char* Path : {"/api/v1/hills/none", "/api/v1/programs/abc", "/api/v1/submissions/99",
                             "/api/v1/nothing"}) {
        const auto R = Client.Get(Path);
        EXPECT_EQ(R->status, 404) << Path;
        EXPECT_TRUE(TJson::parse(R->body)["error"].is_string()) << Path;
    }
    // Each refusal is logged, without the body.
    const std::string Log = Server.LogText();
    EXPECT_NE(Log.find(" POST /api/v1/hills/none/submissions: 404 unknown hill\n"),
              std::string::npos)
        << Log;
    EXPECT_NE(Log.find(" POST /api/v1/work/lease: 422 another engine version\n"),
              std::string::npos);
    EXPECT_EQ(Log.find("nop"), std::string::npos);
    // Nothing was stored.
    EXPECT_TRUE(TJson::parse(Client.Get("/api/v1/hills/bad/queue")->body)["queue"].empty());
    // Opens the same database beside the server, which shows submissions that the queue of this
    // one hill would not reveal.
    TStore Store(OpenDatabase(Db.Url));
    EXPECT_TRUE(Store.Submissions(0).empty());

    // A duplicate answers with the entry it repeats.
    const auto First =
        Client.Post("/api/v1/hills/bad/submissions", Bearer(Author), "A\nnop\n", Bytes);
    EXPECT_EQ(First->status, 202);
    // The same program is sent first as raw bytes and then as JSON text. Both forms come down to
    // the same bytes, so the second is a duplicate and its detail gives the first one's submission
    // number.
    const auto Second = Client.Post("/api/v1/hills/bad/submissions", Bearer(Author),
                                    "{\"program\":\"A\\nnop\\n\"}", Json);
    EXPECT_EQ(Second->status, 409);
    EXPECT_EQ(TJson::parse(Second->body)["detail"]["submission"],
              TJson::parse(First->body)["submission"]);
}

TEST_P(HillServer, SubmissionsAreRateLimitedPerAuthor) {
    CreateHill("busy", {"--size", "3", "--rounds", "1"});
    const std::string Author = IssueToken(Db.Url, "author", "alice");
    const std::string Other = IssueToken(Db.Url, "author", "bob");
    TServer Server(Db.Url, 0);
    auto Client = Server.Client();
    int Taken = 0, Limited = 0;
    // Each program gets a name line of its own, from P0 to P13. Equal programs would be answered
    // 409 as duplicates and would not show the limit.
    for (int i = 0; i < 14; ++i) {
        const auto R = Client.Post("/api/v1/hills/busy/submissions", Bearer(Author),
                                   "P" + std::to_string(i) + "\nnop\n", "application/octet-stream");
        if (R->status == 202)
            ++Taken;
        else {
            EXPECT_EQ(R->status, 429);
            // A refusal for rate tells the client when to try again, besides the usual error body.
            EXPECT_FALSE(R->get_header_value("Retry-After").empty());
            EXPECT_TRUE(TJson::parse(R->body)["error"].is_string());
            ++Limited;
        }
    }
    // Of 14 quick requests the first author gets 10 through and 4 refused. The count belongs to
    // the author and not to the hill or the client's address, as the next request over the same
    // connection shows.
    EXPECT_EQ(Taken, 10);
    EXPECT_EQ(Limited, 4);
    // Another author is not held up by the first.
    EXPECT_EQ(Client
                  .Post("/api/v1/hills/busy/submissions", Bearer(Other), "Q\nnop\n",
                        "application/octet-stream")
                  ->status,
              202);
}

TEST_P(HillServer, HostileNamesAreDataInEveryAnswer) {
    CreateHill("names", {"--size", "3", "--rounds", "1"});
    const std::string Author = IssueToken(Db.Url, "author", "<b>mallory</b>");
    TServer Server(Db.Url, 1);
    auto Client = Server.Client();
    // A tag, then a quote and a backslash with two control bytes, then a word in windows-1251. The
    // first two must come back from the JSON unchanged, and the third must come back converted to
    // UTF-8.
    const std::string Names[] = {"<script>", "\"\\\x01\x7f", "\xcf\xf0\xe8\xe2\xe5\xf2"};
    for (const std::string& Name : Names) {
        const auto R = Client.Post("/api/v1/hills/names/submissions", Bearer(Author),
                                   Name + "\nmov 1 1\n", "application/octet-stream");
        ASSERT_EQ(R->status, 202) << R->body;
    }
    WaitForQuietHill(Server, "names");
    const TJson Hill = TJson::parse(Client.Get("/api/v1/hills/names")->body);
    // The names are collected in a set because the order of the ranking depends on how the games
    // went.
    std::set<std::string> Shown;
    for (const auto& Line : Hill["ranking"]) {
        Shown.insert(Line["name"].get<std::string>());
        EXPECT_EQ(Line["author"], "<b>mallory</b>");
    }
    EXPECT_TRUE(Shown.contains("<script>"));
    EXPECT_TRUE(Shown.contains("\"\\\x01\x7f"));
    EXPECT_TRUE(Shown.contains("Привет"));
    const auto Feed = Client.Get("/api/v1/hills/names/feed.atom")->body;
    // JSON may carry the name as it is, but the feed is XML, where an unescaped name would become
    // an element. So the tag must be absent in its raw form and present in its escaped one.
    EXPECT_EQ(Feed.find("<script>"), std::string::npos);
    EXPECT_NE(Feed.find("&lt;script&gt;"), std::string::npos);
}

TEST_P(HillServer, ThePagesFilesAndRoutes) {
    const auto Web = Folder / "web";
    std::filesystem::create_directories(Web / "static");
    std::ofstream(Web / "index.html") << "<!doctype html><title>hill</title>";
    std::ofstream(Web / "static" / "app.js") << "export const x = 1;\n";
    // The length is passed because the literal starts with a zero byte; without it the string
    // would end there and the file would be empty.
    std::ofstream(Web / "static" / "engine.wasm", std::ios::binary)
        << std::string("\0asm\1\0\0\0", 8);
    // The content is plain text and no gzip stream. If it arrives word for word, the server sent
    // the stored file and did not compress engine.wasm itself.
    std::ofstream(Web / "static" / "engine.wasm.gz", std::ios::binary) << "gzipped";
    // Lies beside the web folder, one level above what may be served, as a target for the paths
    // tried below.
    std::ofstream(Folder / "secret.txt") << "secret";
    TServer Server(Db.Url, 0, {"--web", Web.string()});
    auto Client = Server.Client();
    // The same index page answers all these routes, even though no hill or program of these names
    // was created: the server does not look them up before sending the page.
    for (const char* Page :
         {"/", "/hills/examples", "/programs/abc", "/hills/x/pairs/a/b/rounds/3"}) {
        const auto R = Client.Get(Page);
        ASSERT_EQ(R->status, 200) << Page;
        EXPECT_EQ(R->body, "<!doctype html><title>hill</title>") << Page;
        EXPECT_EQ(R->get_header_value("Content-Security-Policy"),
                  "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'");
    }
    const auto Js = Client.Get("/static/app.js");
    ASSERT_EQ(Js->status, 200);
    EXPECT_EQ(Js->get_header_value("Content-Type"), "text/javascript; charset=utf-8");
    EXPECT_FALSE(Js->get_header_value("Cache-Control").empty());
    const std::string Tag = Js->get_header_value("ETag");
    EXPECT_EQ(Client.Get("/static/app.js", {{"If-None-Match", Tag}})->status, 304);
    const auto Wasm = Client.Get("/static/engine.wasm");
    EXPECT_EQ(Wasm->get_header_value("Content-Type"), "application/wasm");
    EXPECT_EQ(Wasm->body.size(), 8u);
    httplib::Client Raw("127.0.0.1", Server.Port);
    // With decompression left on, the client would try to unpack the text gzipped, which is not a
    // gzip stream. Switched off, the body arrives as it was stored.
    Raw.set_decompress(false);
    const auto Gz = Raw.Get("/static/engine.wasm", {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(Gz->get_header_value("Content-Encoding"), "gzip");
    EXPECT_EQ(Gz->body, "gzipped");
    // The same climb out of the static folder is tried with plain dots, with encoded dots and with
    // an encoded slash, then a hidden name and an absent file. All get 404, so the answer does not
    // reveal whether a file exists there.
    for (const char* Path : {"/static/../secret.txt", "/static/%2e%2e/secret.txt",
                             "/static/..%2fsecret.txt", "/static/.hidden", "/static/nothing.js"})
        EXPECT_EQ(Client.Get(Path)->status, 404) << Path;

    // A web folder that does not exist must not stop the server from starting; its pages then
    // answer 404 with a text that says so.
    TServer Bare(Db.Url, 0, {"--web", (Folder / "none").string()});
    const auto Missing = Bare.Client().Get("/hills/examples");
    EXPECT_EQ(Missing->status, 404);
    EXPECT_NE(Missing->body.find("not installed"), std::string::npos);
}

TEST_P(HillServer, EventsArriveAsServerSentEvents) {
    CreateHill("live", {"--size", "3", "--rounds", "1"});
    const std::string Author = IssueToken(Db.Url, "author", "alice");
    TServer Server(Db.Url, 1);
    std::string Received;
    // The request blocks for as long as the stream is open, so it runs in a thread of its own.
    // Only that thread touches Received until the join below, which is why no lock is needed.
    std::thread Listener([&] {
        auto Client = Server.Client();
        // An event may arrive split over several calls, so the text is gathered and searched as a
        // whole. Returning false closes the stream, and without that the request would keep
        // waiting for further events.
        Client.Get("/api/v1/hills/live/events?after=0", [&](const char* Data, std::size_t Size) {
            Received.append(Data, Size);
            return Received.find("event: entered") == std::string::npos;
        });
    });
    // The stream starts from the first event (?after=0), so that the
    // listener sees everything however late it connects.
    auto Client = Server.Client();
    ASSERT_EQ(Client
                  .Post("/api/v1/hills/live/submissions", Bearer(Author), Example("hunter"),
                        "application/octet-stream")
                  ->status,
              202);
    // Comes back once the listener has seen the entry, so the checks below read a finished text.
    Listener.join();
    EXPECT_NE(Received.find("event: submitted\n"), std::string::npos) << Received;
    EXPECT_NE(Received.find("event: entered\n"), std::string::npos) << Received;
    EXPECT_NE(Received.find("\"hill\":\"live\""), std::string::npos) << Received;
}

TEST_P(HillServer, SubmitFromATerminal) {
    CreateHill("examples", {"--size", "2", "--rounds", "2", "--seed", "3"});
    const std::string Author = TokenFile(Folder, IssueToken(Db.Url, "author", "alice"));
    TServer Server(Db.Url, 2);
    // Runs the command as a user would and returns when it ends, which is after the challenge is
    // decided, since its output tells how it went.
    auto Submit = [&](const std::string& File) {
        return RunProgram({KVIRLAN_HILL, "submit", "--server", Server.Address(), "--token-file",
                           Author, "--hill", "examples", File});
    };
    const std::string Examples = KVIRLAN_EXAMPLES_DIR;
    const auto First = Submit(Examples + "/hunter.prg");
    EXPECT_EQ(First.Status, 0) << First.Err;
    // The hill was empty, so the first program takes place 1 without an opponent.
    EXPECT_EQ(First.Out, "entered 1\n");
    const auto Again = Submit(Examples + "/hunter.prg");
    // Sending the same file again is not a failure: the status stays 0 and the word on stdout
    // tells a script what happened.
    EXPECT_EQ(Again.Status, 0) << Again.Err;
    EXPECT_EQ(Again.Out, "duplicate 1\n");
    // Status 1 with the reason on stderr. Stdout stays empty, so a script that reads results from
    // it does not mistake the message for one.
    const auto Missing = Submit((Folder / "none.prg").string());
    EXPECT_EQ(Missing.Status, 1);
    EXPECT_NE(Missing.Err.find("File not found"), std::string::npos) << Missing.Err;
    EXPECT_EQ(Missing.Out, "");
    // No token file is given. A wrong command line ends with 2, apart from the 1 of a command that
    // was well formed but failed.
    const auto Usage = RunProgram({KVIRLAN_HILL, "submit", "--server", Server.Address(), "--hill",
                                   "examples", Examples + "/hunter.prg"});
    EXPECT_EQ(Usage.Status, 2);
    // Everything the hill plays decides: entered at some place or refused.
    for (const char* Name : {"scout", "spiral", "crystal"}) {
        const auto R = Submit(Examples + "/" + Name + ".prg");
        EXPECT_EQ(R.Status, 0) << R.Err;
        // Being refused by the hill is also a decided challenge, so it gives status 0 too. Which
        // of the two comes out depends on the games.
        EXPECT_TRUE(R.Out == "refused\n" || R.Out.starts_with("entered ")) << R.Out;
    }
}

TEST_P(HillServer, AdminCommands) {
    CreateHill("admin", {"--size", "2", "--rounds", "1"});
    // A hill's name is taken once.
    EXPECT_EQ(RunProgram({KVIRLAN_HILL, "admin", "--db", Db.Url, "create-hill", "admin"}).Status,
              1);
    // A size of 51 is turned down as a usage error with status 2, whereas the name already taken
    // above gives 1.
    EXPECT_EQ(
        RunProgram({KVIRLAN_HILL, "admin", "--db", Db.Url, "create-hill", "x", "--size", "51"})
            .Status,
        2);
    const std::string Examples = KVIRLAN_EXAMPLES_DIR;
    // No server runs yet: the admin commands work on the database directly. The numbers 1 and 2
    // follow the order of the files on the command line.
    const auto Queued = RunProgram({KVIRLAN_HILL, "admin", "--db", Db.Url, "submit", "admin",
                                    Examples + "/hunter.prg", Examples + "/scout.prg"});
    EXPECT_EQ(Queued.Status, 0) << Queued.Err;
    EXPECT_EQ(Queued.Out, "queued 1\nqueued 2\n");
    // The files are handled one by one: the duplicate is still reported on stdout although the
    // other file is missing, and the missing one is still reported after the duplicate.
    const auto Again = RunProgram({KVIRLAN_HILL, "admin", "--db", Db.Url, "submit", "admin",
                                   Examples + "/scout.prg", (Folder / "none.prg").string()});
    EXPECT_EQ(Again.Status, 1);
    EXPECT_EQ(Again.Out, "duplicate 2\n");
    EXPECT_NE(Again.Err.find("File not found"), std::string::npos) << Again.Err;
    const auto Queue = RunProgram({KVIRLAN_HILL, "admin", "--db", Db.Url, "queue", "admin"});
    EXPECT_EQ(Queue.Status, 0);
    // A program queued by the admin command carries admin as its author, where one sent over HTTP
    // carries the name on the token.
    EXPECT_NE(Queue.Out.find("1  queued  " + Sha256Hex(Example("hunter")) + "  admin  "),
              std::string::npos)
        << Queue.Out;
    // A revoked token is refused at once.
    const std::string Token = IssueToken(Db.Url, "author", "eve");
    TServer Server(Db.Url, 1);
    auto Client = Server.Client();
    EXPECT_EQ(
        Client.Post("/api/v1/hills/admin/submissions", Bearer(Token), "E\nnop\n", "text/plain")
            ->status,
        202);
    // The token is revoked by another process while the server runs, and the server has just
    // accepted it. The next request therefore shows that it does not go on trusting a token it has
    // seen before.
    EXPECT_EQ(RunProgram({KVIRLAN_HILL, "admin", "--db", Db.Url, "revoke", "author", "eve"}).Out,
              "1 revoked\n");
    // A different program from the one before, so that the answer can come from the token alone
    // and not from a duplicate.
    EXPECT_EQ(
        Client.Post("/api/v1/hills/admin/submissions", Bearer(Token), "F\nnop\n", "text/plain")
            ->status,
        401);
    WaitForQuietHill(Server, "admin");
    // Three programs were taken, two by the admin command and one over HTTP, and the hill has two
    // places.
    EXPECT_EQ(TJson::parse(Client.Get("/api/v1/hills/admin")->body)["members"], 2);
}

// The answers of a hill that make its standings: the ranking without the
// times of entry, and the pairs as they are.
std::string Standings(const TServer& Server, const std::string& Hill) {
    // The two answers are joined as text and compared as a whole, so scores, ratings, seeds and
    // cycles all have to agree. Call it once the hill is quiet, or the two requests may see
    // different states.
    auto Client = Server.Client();
    TJson H = TJson::parse(Client.Get("/api/v1/hills/" + Hill)->body);
    for (auto& Line : H["ranking"])
        Line.erase("entered");
    return H["ranking"].dump() + "\n" + Client.Get("/api/v1/hills/" + Hill + "/pairs")->body;
}

TEST_P(HillServer, KilledWorkersAndAKilledServerLoseNothingAndCountNothingTwice) {
    // The order matters in both runs: with seven programs for four places, who meets whom depends
    // on who is still on the hill when a challenger arrives.
    const std::vector<std::string> Programs = {"hunter",   "scout",    "spiral", "crystal",
                                               "fortress", "wanderer", "hive"};
    // Both hills share these options. A pair's seed comes from the hill's seed and the two
    // programs' hashes, so the same pair plays the same games in both runs, whoever plays them.
    // That is what makes the comparison with Calm possible.
    const std::vector<std::string> Options = {"--size", "4", "--rounds", "4", "--seed", "77"};
    CreateHill("calm", Options);
    const std::string Author = IssueToken(Db.Url, "author", "alice");

    // Undisturbed, on one of the server's own threads.
    std::string Calm;
    {
        TServer Server(Db.Url, 1);
        auto Client = Server.Client();
        for (const std::string& Name : Programs)
            ASSERT_EQ(Client
                          .Post("/api/v1/hills/calm/submissions", Bearer(Author), Example(Name),
                                "application/octet-stream")
                          ->status,
                      202);
        WaitForQuietHill(Server, "calm");
        Calm = Standings(Server, "calm");
    }
    // The same programs in the same order on a fresh database, played by
    // eight worker processes of two threads each, five of which are killed
    // and started again twice a second, and a server killed twice in the
    // middle of a challenge and started again on the same port, where the
    // workers find it again.
    TTestDatabase Other{GetParam()};
    {
        // Built by hand because the fixture's CreateHill writes to Db, and this hill belongs to
        // the other database.
        std::vector<std::string> Args = {KVIRLAN_HILL, "admin",       "--db",
                                         Other.Url,    "create-hill", "calm"};
        Args.insert(Args.end(), Options.begin(), Options.end());
        ASSERT_EQ(RunProgram(Args).Status, 0);
    }
    const std::string OtherAuthor = IssueToken(Other.Url, "author", "alice");
    const std::string OtherWorker = TokenFile(Folder, IssueToken(Other.Url, "worker", "box"));
    // A fixed seed repeats the same choice of workers from run to run, though not the moments at
    // which they are killed.
    std::mt19937 Random(12345);
    // With no threads of its own the server leaves all rounds to the worker processes. The short
    // lease makes the block of a killed worker available again after about two seconds.
    auto Server =
        std::make_unique<TServer>(Other.Url, 0, std::vector<std::string>{"--lease-seconds", "2"});
    int Port = Server->Port;
    // Port is captured by reference, so a worker started after the server has moved gets the new
    // port.
    auto StartWorker = [&] {
        return std::make_unique<TProcess>(std::vector<std::string>{
            KVIRLAN_HILL, "work", "--server", "http://127.0.0.1:" + std::to_string(Port),
            "--token-file", OtherWorker, "--jobs", "2"});
    };
    std::vector<std::unique_ptr<TProcess>> Workers;
    for (int i = 0; i < 8; ++i)
        Workers.push_back(StartWorker());
    {
        auto Client = Server->Client();
        for (const std::string& Name : Programs)
            ASSERT_EQ(Client
                          .Post("/api/v1/hills/calm/submissions", Bearer(OtherAuthor),
                                Example(Name), "application/octet-stream")
                          ->status,
                      202);
    }
    int ServerKills = 0;
    // At most 4000 steps of 50 ms, about 200 seconds of sleep. A request that fails while the
    // server is down counts as not finished.
    for (int Step = 0; Step < 4000; ++Step) {
        auto Client = Server->Client();
        const auto Q = Client.Get("/api/v1/hills/calm/queue");
        if (Q && Q->status == 200 && TJson::parse(Q->body)["queue"].empty())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Steps 5, 15, 25 and so on, which are ten sleeps of 50 ms apart, hence twice a second.
        if (Step % 10 == 5) {
            // Kill five of the eight, start them again.
            for (int k = 0; k < 5; ++k) {
                // The five draws are independent, so the same worker may be killed more than once
                // in a round. End waits until the old process is gone before its replacement takes
                // the slot.
                auto& W = Workers[Random() % Workers.size()];
                W->End(SIGKILL);
                W = StartWorker();
            }
        }
        // Tried at steps 20, 60, 100 and so on until two kills are done. When no challenge is
        // being played at that moment, the kill is put off to the next of these steps.
        if (ServerKills < 2 && Step % 40 == 20) {
            // The state is read from the database and not asked of the server, and the kill
            // follows at once, so it most likely lands in the middle of the challenge.
            TStore Peek(OpenDatabase(Other.Url));
            const auto Waiting = Peek.Queue(Peek.FindHill("calm")->Id);
            if (!Waiting.empty() && Waiting.front().State == "playing") {
                Server->Kill();
                ++ServerKills;
                Server.reset();
                try {
                    // TServer throws when it finds no port in the log, for example because the old
                    // port could not be bound; the handler below then lets the system choose one.
                    Server = std::make_unique<TServer>(
                        Other.Url, 0, std::vector<std::string>{"--lease-seconds", "2"}, Port);
                } catch (const std::runtime_error&) {
                    // The port was taken meanwhile: another, and the
                    // workers told so.
                    Server = std::make_unique<TServer>(
                        Other.Url, 0, std::vector<std::string>{"--lease-seconds", "2"});
                    Port = Server->Port;
                    // The running workers were given the old port on their command line, so they
                    // have to be replaced.
                    for (auto& W : Workers) {
                        W->End(SIGKILL);
                        W = StartWorker();
                    }
                }
            }
        }
    }
    // Without a single kill the run would say nothing about a server that dies, so a hill that
    // finished too early fails the test.
    EXPECT_GE(ServerKills, 1);
    WaitForQuietHill(*Server, "calm");
    EXPECT_EQ(Standings(*Server, "calm"), Calm);
    // The workers are ended before the tables are counted, so nothing is still handing in results.
    Workers.clear();
    // Every job ended exactly once: one result a block, none left.
    TStore Check(OpenDatabase(Other.Url));
    EXPECT_EQ(Check.PendingJobs(), 0);
    auto Raw = OpenDatabase(Other.Url);
    // Equal counts, with no job pending, rule out a block whose games were lost or stored twice.
    EXPECT_EQ(Integer(Raw->Query("SELECT COUNT(*) FROM jobs").at(0), 0),
              Integer(Raw->Query("SELECT COUNT(*) FROM results").at(0), 0));
}

// A worker that lies, spoken to as raw HTTP: with every block verified, its
// games wait for a second worker's, the disagreement for a third's, and
// from then on its token is refused (403, the one error shape) while the
// pair keeps the games the honest workers played.
TEST_P(HillServer, AWorkerThatLiesIsFoundOutAndRefused) {
    // Two programs for two places make one pair, so all that happens below concerns the same
    // games.
    CreateHill("honest", {"--size", "2", "--rounds", "3", "--seed", "5"});
    const std::string Author = IssueToken(Db.Url, "author", "alice");
    const std::string Liar = IssueToken(Db.Url, "worker", "liar");
    const std::string A = TokenFile(Folder, IssueToken(Db.Url, "worker", "a"));
    const std::string B = TokenFile(Folder, IssueToken(Db.Url, "worker", "b"));
    // The server plays nothing itself, and the honest workers are not yet started, so the first
    // job can go to nobody but the liar.
    TServer Server(Db.Url, 0, {"--verify", "100"});
    auto Client = Server.Client();
    for (const char* Name : {"hunter", "scout"})
        ASSERT_EQ(Client
                      .Post("/api/v1/hills/honest/submissions", Bearer(Author), Example(Name),
                            "application/octet-stream")
                      ->status,
                  202);
    const std::string Ask = TJson{{"engine", EngineVersion()}}.dump();
    // The challenge's job appears once the server has moved the hill on.
    TJson Job;
    // A 204 means there is no job yet. It is asked again every 10 ms, for about 30 seconds at
    // most.
    for (int i = 0; i < 3000 && Job.is_null(); ++i) {
        const auto Lease = Client.Post("/api/v1/work/lease", Bearer(Liar), Ask, "application/json");
        ASSERT_TRUE(Lease);
        ASSERT_TRUE(Lease->status == 200 || Lease->status == 204) << Lease->body;
        if (Lease->status == 200)
            Job = TJson::parse(Lease->body);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(Job.is_null());
    // The right games are worked out here from the programs, seed and rounds in the lease itself.
    // The false is the full field, which this hill uses.
    const TPlayedBlock Truth =
        PlayBlock(*BytesOfHex(Job["first"]["bytes_hex"].get<std::string>()),
                  *BytesOfHex(Job["second"]["bytes_hex"].get<std::string>()), false,
                  Job["seed"].get<std::uint32_t>(), Job["first_round"].get<std::uint64_t>(),
                  Job["rounds"].get<std::uint64_t>());
    // The same rounds, one cycle longer each: games that look played.
    std::string Lie;
    // Traced: "1:20" keeps its first two characters, so the winner stays, and 20 becomes 21. A
    // game of 50000 cycles becomes 1, because 50001 would be refused as no valid game and the lie
    // would be caught by its form instead of by comparison.
    for (std::size_t At = 0; At < Truth.Games.size();) {
        const std::size_t End = std::min(Truth.Games.find(',', At), Truth.Games.size());
        const std::string Game = Truth.Games.substr(At, End - At);
        Lie += (Lie.empty() ? "" : ",") + Game.substr(0, 2) +
               std::to_string(std::stoi(Game.substr(2)) % 50000 + 1);
        At = End + 1;
    }
    const auto Posted = Client.Post("/api/v1/work/result", Bearer(Liar),
                                    TJson{{"job", Job["job"]},
                                          {"lease", Job["lease"]},
                                          {"engine", EngineVersion()},
                                          {"games", Lie}}
                                        .dump(),
                                    "application/json");
    ASSERT_TRUE(Posted);
    ASSERT_EQ(Posted->status, 200) << Posted->body;
    // The server accepts the result but marks it as waiting for verification, so it does not yet
    // tell the worker that the games disagree with anyone's.
    EXPECT_EQ(TJson::parse(Posted->body).value("verifying", false), true);
    // Not its own block to verify.
    EXPECT_EQ(Client.Post("/api/v1/work/lease", Bearer(Liar), Ask, "application/json")->status,
              204);

    // Two processes with different tokens are needed: one to contradict the liar and one to settle
    // which of the two is right.
    std::vector<std::unique_ptr<TProcess>> Honest;
    for (const std::string& Token : {A, B})
        Honest.push_back(std::make_unique<TProcess>(
            std::vector<std::string>{KVIRLAN_HILL, "work", "--server", Server.Address(),
                                     "--token-file", Token, "--jobs", "1"}));
    WaitForQuietHill(Server, "honest");
    Honest.clear();

    // The same body goes to both paths, although a heartbeat would need a job and a lease: the
    // blocked token alone decides the answer.
    for (const char* Path : {"/api/v1/work/lease", "/api/v1/work/heartbeat"}) {
        const auto Refused = Client.Post(Path, Bearer(Liar), Ask, "application/json");
        ASSERT_TRUE(Refused);
        EXPECT_EQ(Refused->status, 403) << Path;
        const TJson Body = TJson::parse(Refused->body);
        EXPECT_EQ(KeysOf(Body), (std::set<std::string>{"error", "detail"}));
        EXPECT_EQ(Body["error"], "worker blocked");
    }
    const TJson Pairs = TJson::parse(Client.Get("/api/v1/hills/honest/pairs")->body)["pairs"];
    ASSERT_EQ(Pairs.size(), 1u);
    EXPECT_EQ(Pairs[0]["first_wins"], Truth.Count.FirstWins);
    EXPECT_EQ(Pairs[0]["draws"], Truth.Count.Draws);
    EXPECT_EQ(Pairs[0]["second_wins"], Truth.Count.SecondWins);
    // The lie left winners and draws as they were, so the cycles are the one number here that
    // shows whose games were kept.
    EXPECT_EQ(Pairs[0]["cycles"], Truth.Count.Cycles);
    TStore Peek(OpenDatabase(Db.Url));
    // Workers are recorded under their kind and name. The two honest ones must stay unblocked
    // although one of them, too, disagreed with an earlier result.
    EXPECT_TRUE(Peek.WorkerBlocked("worker:liar"));
    EXPECT_FALSE(Peek.WorkerBlocked("worker:a"));
    EXPECT_FALSE(Peek.WorkerBlocked("worker:b"));
}

// Repeats the HillServer tests for each backend; the two tests below are tied to one database and
// stand outside it.
INSTANTIATE_TEST_SUITE_P(Backends, HillServer, testing::ValuesIn(Backends()));

// SQLite on a full disk (a file size limit stands in for it): a clear
// error in the one shape, and the database intact afterwards, with every
// submission that was taken.
TEST(HillSqlite, AFullDiskIsAClearErrorAndTheDatabaseStaysIntact) {
    TTestDatabase Db("sqlite");
    ASSERT_EQ(
        RunProgram({KVIRLAN_HILL, "admin", "--db", Db.Url, "create-hill", "full", "--rounds", "1"})
            .Status,
        0);
    const std::string Author = IssueToken(Db.Url, "author", "alice");
    // Measured after the hill and the token exist, so that the limit leaves room for the server to
    // start and take some submissions.
    const auto Size = std::filesystem::file_size(Db.Folder / "hill.db");
    std::vector<std::int64_t> Taken;
    bool Full = false;
    {
        // The limit binds the server process alone. The checks after this block open the database
        // from the test process and are free of it.
        TServer Server(Db.Url, 0, {}, 0, static_cast<rlim_t>(Size + 32 * 1024));
        auto Client = Server.Client();
        std::string Padding(7000, ';');
        for (int i = 0; i < 400 && !Full; ++i) {
            // A program of long comment lines fills the file fast.
            const auto R =
                Client.Post("/api/v1/hills/full/submissions", Bearer(Author),
                            "P" + std::to_string(i) + "\nnop" + Padding.substr(0, 6000 + i) + "\n",
                            "application/octet-stream");
            ASSERT_TRUE(R);
            if (R->status == 202) {
                Taken.push_back(TJson::parse(R->body)["submission"]);
                continue;
            }
            // The author's rate limit is not what is tested here, so such an answer is passed over
            // and the next program is tried.
            if (R->status == 429)
                continue;
            // The first answer that is neither taken nor rate limited has to be the storage error,
            // and it ends the loop.
            EXPECT_EQ(R->status, 503) << R->body;
            const TJson Body = TJson::parse(R->body);
            // A full disk says "database or disk is full"; a file too
            // large, "disk I/O error".
            EXPECT_TRUE(Body["detail"].get<std::string>().starts_with("SQLite: ")) << R->body;
            Full = true;
        }
    }
    EXPECT_TRUE(Full);
    auto Connection = OpenDatabase(Db.Url);
    // SQLite answers this check with the single row ok when it finds nothing wrong.
    EXPECT_EQ(Text(Connection->Query("PRAGMA integrity_check").at(0), 0), "ok");
    TStore Store(std::move(Connection));
    // A 202 means the submission was stored, so each of these numbers must still be found after
    // the failure.
    for (const std::int64_t Id : Taken)
        EXPECT_TRUE(Store.Submission(Id)) << Id;
}

// PostgreSQL restarted under load, on a cluster of the test's own (the
// shared one serves the other tests meanwhile): the server and its workers
// find it again and the challenges end as they do on SQLite undisturbed.
TEST(HillPostgresql, ARestartedDatabaseIsFoundAgain) {
    const std::vector<std::string> Programs = {"hunter", "scout", "spiral", "crystal", "fortress"};
    const std::vector<std::string> Options = {"--size", "3", "--rounds", "6", "--seed", "9"};
    // Plays the same scenario on the database at Url and returns its standings. During runs after
    // the programs are sent and before the hill is quiet. The checks inside are EXPECT because
    // ASSERT cannot be used in a function that returns a value.
    auto Fill = [&](const std::string& Url, const std::function<void(TServer&)>& During) {
        std::vector<std::string> Args = {KVIRLAN_HILL, "admin", "--db", Url, "create-hill", "pg"};
        Args.insert(Args.end(), Options.begin(), Options.end());
        EXPECT_EQ(RunProgram(Args).Status, 0);
        const std::string Author = IssueToken(Url, "author", "alice");
        TServer Server(Url, 2);
        auto Client = Server.Client();
        for (const std::string& Name : Programs)
            EXPECT_EQ(Client
                          .Post("/api/v1/hills/pg/submissions", Bearer(Author), Example(Name),
                                "application/octet-stream")
                          ->status,
                      202);
        During(Server);
        WaitForQuietHill(Server, "pg");
        return Standings(Server, "pg");
    };
    TTestDatabase Sqlite("sqlite");
    // The undisturbed run sets the expected standings. The same options and order of programs must
    // give the same text on either database.
    const std::string Calm = Fill(Sqlite.Url, [](TServer&) {});

    const std::string File =
        (std::filesystem::temp_directory_path() / ("hill-pg-" + RandomHex(6) + ".url")).string();
    const std::string Script = std::string(KVIRLAN_SOURCE_DIR) + "/tests/hill/postgresql.sh";
    // The script starts the cluster and leaves its URL in File, whose first line is read below.
    // The later calls pass the same File to say which cluster is meant.
    ASSERT_EQ(RunProgram({"/bin/bash", Script, "start", File}).Status, 0);
    std::ifstream In(File);
    std::string Url;
    std::getline(In, Url);
    const std::string Restarted = Fill(Url, [&](TServer& Server) {
        // Once the first challenges are decided, mid-way through the rest.
        auto Client = Server.Client();
        // Two members mean that at least two of the five challenges are decided. If that takes
        // longer than about 40 seconds, the restart happens anyway.
        for (int i = 0; i < 2000; ++i) {
            const auto H = Client.Get("/api/v1/hills/pg");
            if (H && H->status == 200 && TJson::parse(H->body)["members"].get<int>() >= 2)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The server keeps running with its connections open, so it has to notice their loss and
        // connect again by itself.
        const TProcessResult R = RunProgram({"/bin/bash", Script, "restart", File});
        EXPECT_EQ(R.Status, 0) << R.Err;
    });
    // The cluster is stopped before the comparison, so a difference in the standings does not
    // leave it running.
    RunProgram({"/bin/bash", Script, "stop", File});
    EXPECT_EQ(Restarted, Calm);
}

} // namespace
} // namespace kvirlan::hill::test
