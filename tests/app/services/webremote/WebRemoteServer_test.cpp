// The web remote's interface over loopback, request by request as a browser or a script sends
// them: the page's files, the table of requests and their statuses, pairing, removal, and what
// peers that misbehave get.
#include "app/services/webremote/PairedBrowserStore.h"
#include "app/services/webremote/PairingSession.h"
#include "app/services/webremote/WebRemoteBackend.h"
#include "app/services/webremote/WebRemoteServer.h"
#include "platform/PreferencesStore.h"
#include "tests/support/Async.h"
#include "tests/support/HttpExchange.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <future>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

using halvane::test::exchangeHttp;
using halvane::test::HttpAnswer;
using halvane::test::httpRequest;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

struct PowerCall {
    contract::PowerAction action;
    QString ip;
    QString name;
};

class FakeBackend : public WebRemoteBackend {
public:
    QString computerName() const override { return "test-computer"; }
    QString serverStatus() const override { return status; }
    QString version() const override { return "2.2.0"; }
    QCoro::Task<PowerOutcome> requestPower(contract::PowerAction action, QString ip, QString name) override {
        calls.push_back({action, ip, name});
        co_return outcome;
    }

    QString status = "running";
    PowerOutcome outcome = PowerOutcome::accepted;
    std::vector<PowerCall> calls;
};

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class WebRemoteServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(dir.filePath("web/index.html"), "<!doctype html><title>remote</title>");
        writeFile(dir.filePath("web/app.js"), "console.log('remote')");
        writeFile(dir.filePath("web/secret.txt"), "not part of the page");
        writeFile(dir.filePath("secret.txt"), "outside the page");
        writeFile(dir.filePath("translations/en.json"), R"({"status":{"x":"y"},"web":{"title":"Remote"}})");
        writeFile(dir.filePath("translations/de.json"), R"({"status":{"x":"y"}})");
        token = browsers.pair("Pixel 8");
        start();
    }

    void start(WebRemoteServer::Options options = fastOptions()) {
        server = std::make_unique<WebRemoteServer>(
            pairing, browsers, backend, WebPageFiles::load(dir.filePath("web"), dir.filePath("translations")),
            options);
        const Result<void> listening = server->listen(0);
        ASSERT_TRUE(listening) << listening.reason().toStdString();
        port = server->port();
    }

    static WebRemoteServer::Options fastOptions() {
        WebRemoteServer::Options options;
        options.requestsPerSecond = 1000;
        options.limits.requestTime = 500ms;
        return options;
    }

    // Sends from another thread while this one runs the server's event loop.
    HttpAnswer ask(const QByteArray& request, const char* source = nullptr) {
        auto answer =
            std::async(std::launch::async, [=, this] { return exchangeHttp(port, request, 10s, source); });
        EXPECT_TRUE(spinUntil([&] { return answer.wait_for(0ms) == std::future_status::ready; }, 15s));
        return answer.get();
    }
    HttpAnswer get(const QByteArray& path, QList<QPair<QByteArray, QByteArray>> headers = {}) {
        return ask(httpRequest("GET", path, port, headers));
    }
    HttpAnswer post(const QByteArray& path, const QByteArray& body,
                    QList<QPair<QByteArray, QByteArray>> headers = {}) {
        return ask(httpRequest("POST", path, port, headers, body));
    }
    QPair<QByteArray, QByteArray> bearer(const QString& value) const {
        return {"Authorization", "Bearer " + value.toLatin1()};
    }
    QByteArray pairBody(const QString& code, const QString& name = "Pixel 8") const {
        return QJsonDocument(QJsonObject{{"code", code}, {"name", name}}).toJson(QJsonDocument::Compact);
    }

    QTemporaryDir dir;
    QtPreferencesStore preferences{dir.filePath("prefs.ini")};
    PairingSession::Clock::time_point now{std::chrono::hours(1)};
    PairingSession pairing{[this] {
        return now;
    }};
    PairedBrowserStore browsers{preferences};
    FakeBackend backend;
    QString token;
    std::unique_ptr<WebRemoteServer> server;
    int port = 0;
};

// --- the table of requests ------------------------------------------------------------------

struct RequestCase {
    const char* name;
    // "{port}" and "{token}" are filled in; the rest goes on the wire as it stands.
    QByteArray request;
    int status;
    const char* error; // the error word, or null for a success
};

std::ostream& operator<<(std::ostream& out, const RequestCase& c) {
    return out << c.name;
}

class WebRemoteRequests : public WebRemoteServerTest, public ::testing::WithParamInterface<RequestCase> {};

const QByteArray host = "Host: 127.0.0.1:{port}\r\n";
const QByteArray auth = "Authorization: Bearer {token}\r\n";

const RequestCase requestCases[] = {
    {"ThePage", "GET / HTTP/1.1\r\n" + host + "\r\n", 200, nullptr},
    {"APageFile", "GET /app.js HTTP/1.1\r\n" + host + "\r\n", 200, nullptr},
    {"APageFileNotInTheBundle", "GET /app.css HTTP/1.1\r\n" + host + "\r\n", 404, "not_found"},
    {"AFileOfTheFolderNotInTheList", "GET /secret.txt HTTP/1.1\r\n" + host + "\r\n", 404, "not_found"},
    {"TheIndexByName", "GET /index.html HTTP/1.1\r\n" + host + "\r\n", 404, "not_found"},
    {"DotDot", "GET /../secret.txt HTTP/1.1\r\n" + host + "\r\n", 404, "not_found"},
    {"EncodedDotDot", "GET /%2e%2e/secret.txt HTTP/1.1\r\n" + host + "\r\n", 404, "not_found"},
    {"AbsoluteForm", "GET http://127.0.0.1/../secret.txt HTTP/1.1\r\n" + host + "\r\n", 404, "not_found"},
    {"Texts", "GET /i18n/en.json HTTP/1.1\r\n" + host + "\r\n", 200, nullptr},
    {"TextsOfALanguageWithoutAWebSection", "GET /i18n/de.json HTTP/1.1\r\n" + host + "\r\n", 404,
     "not_found"},
    {"TextsOfAnUnknownLanguage", "GET /i18n/xx.json HTTP/1.1\r\n" + host + "\r\n", 404, "not_found"},
    {"TextsOutsideTheFolder", "GET /i18n/../translations/en.json HTTP/1.1\r\n" + host + "\r\n", 404,
     "not_found"},
    {"HeadOfThePage", "HEAD / HTTP/1.1\r\n" + host + "\r\n", 200, nullptr},
    {"PostToThePage", "POST / HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 405, "method_not_allowed"},
    {"GetPairing", "GET /api/pair HTTP/1.1\r\n" + host + "\r\n", 405, "method_not_allowed"},
    {"PostStatus", "POST /api/status HTTP/1.1\r\n" + host + auth + "Content-Length: 0\r\n\r\n", 405,
     "method_not_allowed"},
    {"GetPower", "GET /api/power/sleep HTTP/1.1\r\n" + host + auth + "\r\n", 405, "method_not_allowed"},
    {"DeletePower", "DELETE /api/power/sleep HTTP/1.1\r\n" + host + auth + "\r\n", 405, "method_not_allowed"},
    {"CorsPreflight",
     "OPTIONS /api/power/sleep HTTP/1.1\r\n" + host +
         "Origin: http://evil.example\r\nAccess-Control-Request-Method: POST\r\n\r\n",
     405, "method_not_allowed"},
    {"AnUnknownAction", "POST /api/power/hibernate HTTP/1.1\r\n" + host + auth + "Content-Length: 0\r\n\r\n",
     404, "not_found"},
    {"AnUnknownApiPath", "GET /api/tokens HTTP/1.1\r\n" + host + auth + "\r\n", 404, "not_found"},
    {"StatusWithoutToken", "GET /api/status HTTP/1.1\r\n" + host + "\r\n", 401, "unauthorized"},
    {"StatusWithAnUnknownToken",
     "GET /api/status HTTP/1.1\r\n" + host +
         "Authorization: Bearer AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA\r\n\r\n",
     401, "unauthorized"},
    {"StatusWithAMalformedToken", "GET /api/status HTTP/1.1\r\n" + host + "Authorization: Bearer x\r\n\r\n",
     401, "unauthorized"},
    {"StatusWithBasicAuth", "GET /api/status HTTP/1.1\r\n" + host + "Authorization: Basic {token}\r\n\r\n",
     401, "unauthorized"},
    {"StatusWithTheTokenInTheQuery", "GET /api/status?token={token} HTTP/1.1\r\n" + host + "\r\n", 401,
     "unauthorized"},
    {"Status", "GET /api/status HTTP/1.1\r\n" + host + auth + "\r\n", 200, nullptr},
    {"StatusWithALowerCaseScheme",
     "GET /api/status HTTP/1.1\r\n" + host + "authorization: bearer {token}\r\n\r\n", 200, nullptr},
    {"PowerWithoutToken", "POST /api/power/shutdown HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 401,
     "unauthorized"},
    {"Power", "POST /api/power/restart HTTP/1.1\r\n" + host + auth + "Content-Length: 0\r\n\r\n", 202,
     nullptr},
    {"PairingWithMalformedJson",
     "POST /api/pair HTTP/1.1\r\n" + host + "Content-Length: {length}\r\n\r\n{\"code\":1", 400,
     "bad_request"},
    {"PairingWithAnArray", "POST /api/pair HTTP/1.1\r\n" + host + "Content-Length: {length}\r\n\r\n[]", 400,
     "bad_request"},
    {"PairingWithANumberCode",
     "POST /api/pair HTTP/1.1\r\n" + host +
         "Content-Length: {length}\r\n\r\n{\"code\":123456,\"name\":\"x\"}",
     400, "bad_request"},
    {"PairingWithoutName",
     "POST /api/pair HTTP/1.1\r\n" + host + "Content-Length: {length}\r\n\r\n{\"code\":\"123456\"}", 400,
     "bad_request"},
    {"PairingWithABlankName",
     "POST /api/pair HTTP/1.1\r\n" + host +
         "Content-Length: {length}\r\n\r\n{\"code\":\"123456\",\"name\":\" \"}",
     400, "bad_request"},
    {"PairingWithoutBody", "POST /api/pair HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 400,
     "bad_request"},
    {"PairingWhileNoDialogIsOpen",
     "POST /api/pair HTTP/1.1\r\n" + host +
         "Content-Length: {length}\r\n\r\n{\"code\":\"123456\",\"name\":\"x\"}",
     403, "pairing_refused"},
    {"AnotherHost", "GET / HTTP/1.1\r\nHost: evil.example:{port}\r\n\r\n", 421, "wrong_host"},
    {"AnotherHostForTheApi", "GET /api/status HTTP/1.1\r\nHost: evil.example\r\n" + auth + "\r\n", 421,
     "wrong_host"},
    {"AHostThatEndsLikeOurs", "GET / HTTP/1.1\r\nHost: localhost.evil.example\r\n\r\n", 421, "wrong_host"},
    {"AnAddressOfAnotherComputer", "GET / HTTP/1.1\r\nHost: 203.0.113.9:{port}\r\n\r\n", 421, "wrong_host"},
    {"NoHost", "GET / HTTP/1.0\r\n\r\n", 421, "wrong_host"},
    {"Localhost", "GET / HTTP/1.1\r\nHost: localhost:{port}\r\n\r\n", 200, nullptr},
    {"LoopbackV6", "GET / HTTP/1.1\r\nHost: [::1]:{port}\r\n\r\n", 200, nullptr},
    {"AnUnbracketedV6Host", "GET / HTTP/1.1\r\nHost: ::1\r\n\r\n", 421, "wrong_host"},
    {"ABodyOverFourKilobytes", "POST /api/pair HTTP/1.1\r\n" + host + "Content-Length: 4097\r\n\r\n{", 413,
     "body_too_large"},
    {"ANegativeLength", "POST /api/pair HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n", 400,
     "bad_request"},
    {"AChunkedBody",
     "POST /api/pair HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", 411,
     "length_required"},
    {"AHeadOverEightKilobytes",
     "GET / HTTP/1.1\r\n" + host + "X-Filler: " + QByteArray(9000, 'a') + "\r\n\r\n", 431,
     "headers_too_large"},
    {"ManySmallHeaders", "GET / HTTP/1.1\r\n" + host + QByteArray("X-A: b\r\n").repeated(1200) + "\r\n", 431,
     "headers_too_large"},
};

TEST_P(WebRemoteRequests, AnswerWithTheirStatusAndTheSameSafeHeaders) {
    const RequestCase& c = GetParam();
    QByteArray request = c.request;
    request.replace("{port}", QByteArray::number(port)).replace("{token}", token.toLatin1());
    const qsizetype bodyStart = request.indexOf("\r\n\r\n") + 4;
    request.replace("{length}", QByteArray::number(request.size() - bodyStart));
    const HttpAnswer answer = ask(request);

    ASSERT_EQ(answer.status, c.status) << answer.raw.left(600).toStdString();
    if (c.error) {
        EXPECT_EQ(answer.error(), c.error);
        EXPECT_EQ(answer.header("Content-Type"), "application/json; charset=utf-8");
    }
    EXPECT_EQ(answer.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(answer.header("Referrer-Policy"), "no-referrer");
    EXPECT_EQ(answer.header("Content-Security-Policy"), WebReply::kContentSecurityPolicy);
    EXPECT_EQ(answer.header("Connection"), "close");
    EXPECT_TRUE(answer.header("Access-Control-Allow-Origin").isNull()) << "same origin only";
    const bool pageFile = c.status == 200 && !request.contains("/api/");
    EXPECT_EQ(answer.header("Cache-Control"), pageFile ? "no-cache" : "no-store");
    if (c.status == 405) {
        EXPECT_FALSE(answer.header("Allow").isEmpty());
    }
    EXPECT_TRUE(backend.calls.empty() || c.status == 202) << "only an accepted request acts";
}

INSTANTIATE_TEST_SUITE_P(Table, WebRemoteRequests, ::testing::ValuesIn(requestCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- what each route gives ----------------------------------------------------------------

TEST_F(WebRemoteServerTest, ThePageFilesComeWithTheirTypes) {
    const HttpAnswer page = get("/");
    EXPECT_EQ(page.header("Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(page.body, "<!doctype html><title>remote</title>");
    EXPECT_EQ(get("/app.js").header("Content-Type"), "text/javascript; charset=utf-8");
    const HttpAnswer texts = get("/i18n/en.json");
    EXPECT_EQ(texts.header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(texts.json(), QJsonObject({{"title", "Remote"}})) << "the web section alone";
    const HttpAnswer head = ask(httpRequest("HEAD", "/", port));
    EXPECT_TRUE(head.body.isEmpty());
    EXPECT_EQ(head.header("Content-Length"), QByteArray::number(page.body.size()));
}

TEST_F(WebRemoteServerTest, StatusNamesTheComputerItsServerAndTheActions) {
    backend.status = "stopped";
    const HttpAnswer answer = get("/api/status", {bearer(token)});
    ASSERT_EQ(answer.status, 200);
    EXPECT_EQ(answer.json(), QJsonObject({{"computer", "test-computer"},
                                          {"server", "stopped"},
                                          {"version", "2.2.0"},
                                          {"actions", QJsonArray{"shutdown", "restart", "sleep"}}}));
}

TEST_F(WebRemoteServerTest, EachPowerActionReachesTheBackendOnceWithTheBrowsersName) {
    const std::pair<const char*, contract::PowerAction> actions[] = {
        {"shutdown", contract::PowerAction::shutdown},
        {"restart", contract::PowerAction::restart},
        {"sleep", contract::PowerAction::sleep}};
    for (const auto& [word, action] : actions) {
        backend.calls.clear();
        const HttpAnswer answer = post(QByteArray("/api/power/") + word, {}, {bearer(token)});
        ASSERT_EQ(answer.status, 202) << word;
        EXPECT_EQ(answer.json(), QJsonObject({{"accepted", word}}));
        ASSERT_EQ(backend.calls.size(), 1u);
        EXPECT_EQ(backend.calls[0].action, action);
        EXPECT_EQ(backend.calls[0].ip, "127.0.0.1");
        EXPECT_EQ(backend.calls[0].name, "Pixel 8");
    }
}

TEST_F(WebRemoteServerTest, APowerActionWhileTheCommandServerIsStoppedIsRefused) {
    backend.outcome = WebRemoteBackend::PowerOutcome::serverNotRunning;
    const HttpAnswer answer = post("/api/power/sleep", {}, {bearer(token)});
    EXPECT_EQ(answer.status, 503);
    EXPECT_EQ(answer.error(), "server_not_running");
}

// --- pairing and removal -------------------------------------------------------------------

TEST_F(WebRemoteServerTest, EitherCodePairsABrowserWhoseTokenThenWorks) {
    for (const bool typed : {true, false}) {
        pairing.open();
        const QString code = typed ? pairing.typedCode() : pairing.qrCode();
        QList<PairedBrowser> announced;
        QObject::connect(server.get(), &WebRemoteServer::browserPaired,
                         [&](const PairedBrowser& browser) { announced << browser; });
        const HttpAnswer paired = post("/api/pair", pairBody(code, " iPhone\n"));
        ASSERT_EQ(paired.status, 200) << paired.raw.toStdString();
        const QString newToken = paired.json().value("token").toString();
        EXPECT_EQ(newToken.size(), 43);
        ASSERT_EQ(announced.size(), 1);
        EXPECT_EQ(announced[0].name, "iPhone");
        EXPECT_EQ(get("/api/status", {bearer(newToken)}).status, 200);
        EXPECT_EQ(post("/api/pair", pairBody(code)).status, 403) << "a code pairs once";
        QObject::disconnect(server.get(), &WebRemoteServer::browserPaired, nullptr, nullptr);
    }
}

TEST_F(WebRemoteServerTest, AnExpiredOrClosedCodeIsRefused) {
    pairing.open();
    const QString expired = pairing.typedCode();
    now += 5min;
    EXPECT_EQ(post("/api/pair", pairBody(expired)).error(), "pairing_refused");
    const QString closed = pairing.typedCode();
    pairing.close();
    EXPECT_EQ(post("/api/pair", pairBody(closed)).error(), "pairing_refused");
    EXPECT_EQ(browsers.browsers().size(), 1u);
}

TEST_F(WebRemoteServerTest, FiveWrongTypedCodesBringANewCode) {
    pairing.open();
    const QString right = pairing.typedCode();
    const QString wrong = right == "111111" ? "222222" : "111111";
    int codeChanges = 0;
    QObject::connect(server.get(), &WebRemoteServer::pairingCodesChanged, [&] { ++codeChanges; });
    for (int attempt = 0; attempt < 5; ++attempt)
        EXPECT_EQ(post("/api/pair", pairBody(wrong)).status, 403);
    EXPECT_EQ(codeChanges, 1);
    EXPECT_EQ(post("/api/pair", pairBody(right)).status, 403);
    EXPECT_EQ(post("/api/pair", pairBody(pairing.typedCode())).status, 200);
}

TEST_F(WebRemoteServerTest, ARemovedBrowserIsRefusedAtItsNextRequest) {
    ASSERT_EQ(get("/api/status", {bearer(token)}).status, 200);
    ASSERT_TRUE(browsers.remove(browsers.browsers().front().tokenHash));
    EXPECT_EQ(get("/api/status", {bearer(token)}).status, 401);
    EXPECT_EQ(post("/api/power/sleep", {}, {bearer(token)}).status, 401);
    EXPECT_TRUE(backend.calls.empty());
}

// The computer's names: the QR code may carry its ".local" name, which the DNS-SD service forms
// from the host name's first label, also where the host name is a longer one.
TEST_F(WebRemoteServerTest, TheComputersNamesAreItsHostAndNoOtherName) {
    WebRemoteServer::Options options = fastOptions();
    options.hostName = "Studio.home.example";
    start(options);
    const QHostAddress local(QHostAddress::LocalHost);
    const std::pair<const char*, bool> names[] = {
        {"studio.local", true},
        {"Studio.Local:8082", true},
        {"studio.local.", true},
        {"studio.home.example", true},
        {"studio.home.example.local", true},
        {"localhost:8082", true},
        {"studio", false},
        {"studio-2.local", false},
        {"other.local", false},
        {"studio.local.evil.example", false},
        {".local", false},
    };
    for (const auto& [host, ours] : names)
        EXPECT_EQ(server->namesThisComputer(host, local), ours) << host;

    const HttpAnswer page =
        ask("GET / HTTP/1.1\r\nHost: studio.local:" + QByteArray::number(port) + "\r\n\r\n");
    EXPECT_EQ(page.status, 200) << page.raw.left(300).toStdString();
}

// --- peers that misbehave ------------------------------------------------------------------

TEST_F(WebRemoteServerTest, OverTenRequestsASecondFromOneAddressGet429) {
    PairingSession::Clock::time_point frozen{std::chrono::hours(2)};
    WebRemoteServer::Options options = fastOptions();
    options.requestsPerSecond = 10;
    options.now = [&] {
        return frozen;
    };
    start(options);
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(get("/").status, 200) << i;
    const HttpAnswer limited = get("/api/status", {bearer(token)});
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(limited.error(), "too_many_requests");
    EXPECT_EQ(limited.header("Retry-After"), "1");
    EXPECT_EQ(ask(httpRequest("GET", "/", port), "127.0.0.2").status, 200) << "another address is served";
    frozen += 1s;
    EXPECT_EQ(get("/api/status", {bearer(token)}).status, 200);
}

TEST_F(WebRemoteServerTest, ARequestThatTakesTooLongIsDropped) {
    const HttpAnswer slow = ask("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    EXPECT_EQ(slow.status, 408);
    EXPECT_EQ(slow.error(), "request_timeout");
    const HttpAnswer halfBody =
        ask("POST /api/pair HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 40\r\n\r\n{\"code\"");
    EXPECT_EQ(halfBody.status, 408);
    EXPECT_EQ(get("/").status, 200);
}

TEST_F(WebRemoteServerTest, GarbageIsDroppedAndTheNextPeerServed) {
    const QByteArray garbage[] = {
        QByteArray("\x00\x01\x02\xff\r\n\r\n", 8),
        "NOT HTTP AT ALL\r\n\r\n",
        "GET / HTTP/9.9\r\n\r\n",
        "GET / HTTP/1.1\r\nHost 127.0.0.1\r\n\r\n",
        "GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
        "\r\n\r\n",
    };
    for (const QByteArray& bytes : garbage) {
        const HttpAnswer answer = ask(bytes);
        EXPECT_NE(answer.status, 200) << bytes.toStdString();
    }
    EXPECT_EQ(get("/").status, 200);
    EXPECT_TRUE(backend.calls.empty());
}

TEST_F(WebRemoteServerTest, MoreThanOneRequestOnAConnectionIsNotServed) {
    QByteArray twice = httpRequest("POST", "/api/power/sleep", port, {bearer(token)});
    twice += twice;
    const HttpAnswer answer = ask(twice);
    EXPECT_EQ(answer.status, 202);
    EXPECT_EQ(answer.raw.count("HTTP/1.1"), 1);
    EXPECT_EQ(backend.calls.size(), 1u);
}

TEST_F(WebRemoteServerTest, HundredsOfIdleConnectionsLeaveOtherBrowsersServed) {
    // Opened aside while this thread runs the server, which accepts them.
    auto opening = std::async(std::launch::async, [this] {
        std::vector<int> idle;
        for (int i = 0; i < 300; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in remote{};
            remote.sin_family = AF_INET;
            remote.sin_port = htons(static_cast<uint16_t>(port));
            ::inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&remote), sizeof remote) == 0)
                ::send(fd, "GET / HTTP/1.1\r\n", 16, MSG_NOSIGNAL);
            idle.push_back(fd);
        }
        return idle;
    });
    ASSERT_TRUE(spinUntil([&] { return opening.wait_for(0ms) == std::future_status::ready; }, 60s));
    const std::vector<int> idle = opening.get();
    const HttpAnswer other = ask(httpRequest("GET", "/api/status", port, {bearer(token)}), "127.0.0.3");
    EXPECT_EQ(other.status, 200);
    EXPECT_LE(server->findChild<WebConnectionGate*>()->openConnections(), 33)
        << "one address holds 32 at most";
    for (const int fd : idle)
        ::close(fd);
    EXPECT_TRUE(spinUntil([&] { return get("/").status == 200; }, 10s));
}

TEST_F(WebRemoteServerTest, ClosingStopsListening) {
    server->close();
    EXPECT_FALSE(server->isListening());
    EXPECT_EQ(get("/").status, 0);
}

} // namespace
