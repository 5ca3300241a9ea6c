/*
 * Checks where configuration values come from and which one wins: defaults from an asset file,
 * fetched JSON laid over them, and a cache file that outlives the service. The service makes its
 * client through a factory, and init() loads the defaults and starts the fetch without waiting for
 * its answer. A failed load or fetch becomes a warning, and the values already there stay in use.
 * Two HTTP clients take the place of the network: one answers with a preset result, the other
 * holds the request until the test replies.
 */
#include "foundation/services/GuidesService.h"
#include "foundation/services/RemoteConfigService.h"
#include "tests/support/Async.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::FakeHttpClient;
using halvane::test::RecordingLogger;

namespace {

class RemoteConfigServiceTest : public testing::Test {
protected:
    // The folder must exist before writeDefaults() runs, because opening a QFile for writing does
    // not create missing directories.
    RemoteConfigServiceTest() { QDir(dir.path()).mkpath("assets"); }

    // A failed ASSERT_TRUE ends only this helper, not the test that called it.
    void writeDefaults(const QByteArray& json) {
        QFile file(dir.filePath("assets/remote_config_defaults.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

    // With the default empty URL nothing is fetched. The services of one test share the cache
    // path, so a later one can find what an earlier one fetched.
    RemoteConfigService makeService(QUrl source = {}) {
        return RemoteConfigService(
            logger,
            [this, source] {
                auto client =
                    std::make_unique<RemoteConfigClient>(http, source, dir.filePath("cache/remote.json"));
                // Kept only so that tests can inspect the client. Ownership leaves with the return
                // below, so the pointer is valid only while the receiver keeps the client.
                clients << client.get();
                return client;
            },
            AssetLocator(dir.path()));
    }

    QTemporaryDir dir;
    RecordingLogger logger;
    FakeHttpClient http;
    QList<RemoteConfigClient*> clients;
};

} // namespace

TEST_F(RemoteConfigServiceTest, GetStringBeforeInitWarnsAndIsEmpty) {
    RemoteConfigService service = makeService();
    EXPECT_EQ(service.getString("docs_path_prod"), "");
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_EQ(logger.entries[0].message, "⚠️ Remote config not available, returning empty string");
    EXPECT_EQ(logger.entries[0].tag, "RemoteConfigService");
    EXPECT_EQ(logger.entries[0].level, LogLevel::warning);
}

TEST_F(RemoteConfigServiceTest, WithoutSourceTheDefaultsHoldAndNothingIsFetched) {
    writeDefaults(R"({"docs_path_prod": "file:///docs"})");
    RemoteConfigService service = makeService();
    await(service.init());
    ASSERT_EQ(clients.size(), 1);
    EXPECT_EQ(clients[0]->fetchTimeout(), std::chrono::seconds(60));
    // 43200 seconds are 12 hours.
    EXPECT_EQ(clients[0]->minimumFetchInterval(), std::chrono::seconds(43200));
    EXPECT_EQ(service.getString("docs_path_prod"), "file:///docs");
    // After init() an unknown key still gives an empty string, but with no warning, as the message
    // list below shows.
    EXPECT_EQ(service.getString("missing"), "");
    EXPECT_TRUE(http.requests.isEmpty());
    EXPECT_EQ(logger.messages(), QStringList{"✅ Remote Config Service initialized"});
    EXPECT_EQ(logger.entries[0].level, LogLevel::success);
}

TEST_F(RemoteConfigServiceTest, MissingOrBrokenDefaultsWarnAndInitGoesOn) {
    // The first round has no defaults file at all, the second has one that is not valid JSON.
    for (const std::optional<QByteArray>& defaults :
         {std::optional<QByteArray>(), std::optional<QByteArray>("{oops")}) {
        // The log and the directory are shared by both rounds, so each starts by clearing what the
        // last one left.
        logger.entries.clear();
        QFile::remove(dir.filePath("assets/remote_config_defaults.json"));
        if (defaults)
            writeDefaults(*defaults);
        RemoteConfigService service = makeService();
        await(service.init());
        ASSERT_EQ(logger.entries.size(), 2);
        EXPECT_TRUE(
            logger.entries[0].message.startsWith("⚠️ Remote Config Service failed to load defaults: "))
            << logger.entries[0].message.toStdString();
        EXPECT_EQ(logger.entries[0].level, LogLevel::warning);
        EXPECT_EQ(logger.entries[0].tag, "RemoteConfigService");
        EXPECT_EQ(logger.entries[1].message, "✅ Remote Config Service initialized");
    }
}

TEST_F(RemoteConfigServiceTest, FetchedValuesOverrideDefaultsAndAreNotFetchedAgainWithinTheInterval) {
    // The answer below contains only "docs_path_prod", so "other" shows that fetched values are
    // merged key by key and do not replace the whole set.
    writeDefaults(R"({"docs_path_prod": "file:///docs", "other": "x"})");
    http.response = {200, R"({"docs_path_prod": "http://127.0.0.1:9/docs"})"};
    const QUrl source("http://127.0.0.1:9/config.json");
    {
        RemoteConfigService service = makeService(source);
        await(service.init());
        EXPECT_EQ(service.getString("docs_path_prod"), "http://127.0.0.1:9/docs");
        EXPECT_EQ(service.getString("other"), "x");
        ASSERT_EQ(http.requests.size(), 1);
        EXPECT_EQ(http.requests[0].url, source);
        EXPECT_EQ(http.requests[0].deadline, std::chrono::seconds(60));
        // The answer may be at most 256 KiB, which is 262144 bytes.
        EXPECT_EQ(http.requests[0].maxBytes, 256 * 1024);
    }
    // The first service is gone by now, so the fetched value can only come from the cache file.
    // The request count stays at 1 because the fake client keeps its list across both services.
    RemoteConfigService restarted = makeService(source);
    await(restarted.init());
    EXPECT_EQ(http.requests.size(), 1) << "the cached fetch is younger than 12 hours";
    EXPECT_EQ(restarted.getString("docs_path_prod"), "http://127.0.0.1:9/docs");
}

TEST_F(RemoteConfigServiceTest, AFailedFetchIsLoggedAndTheValuesAtHandStay) {
    writeDefaults(R"({"docs_path_prod": "file:///docs"})");
    const QUrl source("http://127.0.0.1:9/config.json");
    // With failure set, the request itself fails; without it, the response arrives but has an
    // error status.
    struct Case {
        std::optional<QString> failure;
        HttpResponse response;
        QString logged;
    };
    const QList<Case> cases = {
        {"connection refused", {}, "⚠️ Remote config fetch failed: connection refused"},
        {std::nullopt,
         {500, "oops"},
         "⚠️ Remote config fetch failed: remote configuration answered with status 500"},
    };
    for (const Case& c : cases) {
        logger.entries.clear();
        http.failure = c.failure;
        http.response = c.response;
        // Both rounds use the same cache path, and the second still sends its request: a failed
        // fetch does not count as a recent one.
        RemoteConfigService service = makeService(source);
        await(service.init());
        EXPECT_EQ(service.getString("docs_path_prod"), "file:///docs");
        EXPECT_TRUE(logger.contains("✅ Remote Config Service initialized", LogLevel::success));
        EXPECT_TRUE(logger.contains(c.logged, LogLevel::warning))
            << logger.messages().join('\n').toStdString();
    }
}

namespace {

// Holds every GET until the test answers it.
class PendingHttpClient : public HttpClient {
public:
    QCoro::Task<HttpResponse> get(QUrl, std::chrono::milliseconds, qint64) override {
        // Suspends the caller here until answer() resumes it, after which the stored response is
        // returned.
        co_await Pending{*this};
        co_return _response;
    }
    bool waiting() const { return bool(_waiting); }
    void answer(HttpResponse response) {
        // The response must be stored before the resume, because the waiting get() reads it at
        // once. The handle is emptied first, since the resumed code runs inside this call and may
        // store a new one. Call this only while waiting() is true.
        _response = std::move(response);
        std::exchange(_waiting, {}).resume();
    }

private:
    struct Pending {
        PendingHttpClient& client;
        bool await_ready() const noexcept { return false; }
        // There is room for one waiter: a second get() before answer() would overwrite the first
        // handle.
        void await_suspend(std::coroutine_handle<> waiter) { client._waiting = waiter; }
        void await_resume() const noexcept {}
    };
    std::coroutine_handle<> _waiting;
    HttpResponse _response;
};

} // namespace

TEST_F(RemoteConfigServiceTest, AHostThatDoesNotAnswerDelaysNothingAndALateAnswerApplies) {
    writeDefaults(R"({"docs_path_prod": "file:///docs"})");
    // Declared before the service, so it is destroyed after it and the client's reference stays
    // valid.
    PendingHttpClient pending;
    RemoteConfigService service(
        logger,
        [&] {
            return std::make_unique<RemoteConfigClient>(pending, QUrl("http://127.0.0.1:9/config.json"),
                                                        dir.filePath("cache/remote.json"));
        },
        AssetLocator(dir.path()));
    // A QCoro task starts running at the call, so init() has already gone as far as it can. Being
    // ready while the GET is still open shows that the fetch is not awaited.
    QCoro::Task<void> init = service.init();
    EXPECT_TRUE(init.isReady()) << "the start waits for the network";
    // Has to hold before answer() is called, which would otherwise resume an empty handle.
    ASSERT_TRUE(pending.waiting());
    EXPECT_EQ(service.getString("docs_path_prod"), "file:///docs");

    // The rest of the fetch runs inside this call, so the new value can be read on the next line
    // without an event loop.
    pending.answer({200, R"({"docs_path_prod": "http://127.0.0.1:9/docs"})"});
    EXPECT_EQ(service.getString("docs_path_prod"), "http://127.0.0.1:9/docs");
}

TEST_F(RemoteConfigServiceTest, GuidesServiceLogsItsLine) {
    // This service is never initialized, so a getString() on it would log a warning. The single
    // log line therefore shows that init() of the guides reads no value from it.
    RemoteConfigService remote = makeService();
    GuidesService guides(logger, remote);
    await(guides.init());
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_EQ(logger.entries[0].message, "✅ Guides Service initialized");
    EXPECT_EQ(logger.entries[0].tag, "GuidesService");
    EXPECT_EQ(logger.entries[0].level, LogLevel::success);
    EXPECT_TRUE(guides.guides().isEmpty());
}
