/*
 * Drives a config client with a fake HTTP client, a cache file in a temporary folder and a clock
 * that is a local variable, so hours pass by assignment. Clients built by the same lambda share
 * the cache path, which is how the first one's fetch reaches the second. A separate case feeds a
 * body that is not JSON and expects the defaults to survive.
 */
#include "platform/RemoteConfigClient.h"
#include "tests/support/Async.h"
#include "tests/support/FakeHttpClient.h"

#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::FakeHttpClient;

TEST(RemoteConfigClientTest, FetchesAgainOnlyAfterTheMinimumInterval) {
    QTemporaryDir dir;
    FakeHttpClient http;
    QDateTime now = QDateTime::fromString("2026-01-01T08:00:00Z", Qt::ISODate);
    const QUrl source("http://127.0.0.1:9/config.json");
    auto makeClient = [&] {
        auto client = std::make_unique<RemoteConfigClient>(http, source, dir.filePath("cache.json"),
                                                           [&] { return now; });
        client->setMinimumFetchInterval(std::chrono::hours(12));
        client->setDefaults(QJsonObject{{"docs_path_prod", "default"}, {"flag", true}, {"count", 3}});
        return client;
    };

    http.response = {200, R"({"docs_path_prod": "first"})"};
    auto client = makeClient();
    EXPECT_TRUE(await(client->fetchAndActivate()));
    EXPECT_EQ(client->getString("docs_path_prod"), "first");
    // The answer held only docs_path_prod, so flag and count still come from the defaults, a bool
    // and a number read as text.
    EXPECT_EQ(client->getString("flag"), "true");
    EXPECT_EQ(client->getString("count"), "3");

    http.response = {200, R"({"docs_path_prod": "second"})"};
    // Eleven hours is inside the twelve-hour minimum: no request goes out, and the new client can
    // have "first" only from the cache file.
    now = now.addSecs(11 * 3600);
    auto restarted = makeClient();
    EXPECT_FALSE(await(restarted->fetchAndActivate()));
    EXPECT_EQ(restarted->getString("docs_path_prod"), "first");
    EXPECT_EQ(http.requests.size(), 1);

    // Now exactly 12 hours have passed since the fetch; the limit itself already allows the next
    // one.
    now = now.addSecs(3600);
    EXPECT_TRUE(await(restarted->fetchAndActivate()));
    EXPECT_EQ(restarted->getString("docs_path_prod"), "second");
    EXPECT_EQ(http.requests.size(), 2);
}

TEST(RemoteConfigClientTest, ABrokenAnswerKeepsTheValuesItHad) {
    FakeHttpClient http;
    http.response = {200, "<html>"};
    RemoteConfigClient client(http, QUrl("http://127.0.0.1:9/c"), {});
    client.setDefaults(QJsonObject{{"docs_path_prod", "default"}});
    EXPECT_THROW(await(client.fetchAndActivate()), std::runtime_error);
    EXPECT_EQ(client.getString("docs_path_prod"), "default");
}
