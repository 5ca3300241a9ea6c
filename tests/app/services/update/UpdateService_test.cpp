/*
 * Runs update checks with the real HTTP client against a loopback server that gives a prepared
 * answer. A check ends in version information or in none, and the log tells which way it went: an
 * opening line, then one line with the outcome. The tests therefore compare the result and the log
 * together, covering good versions, error pages, HTTP failures, silence, a missing address and
 * unusable bodies.
 */
#include "app/services/update/UpdateService.h"
#include "platform/QtHttpClient.h"
#include "tests/support/Async.h"
#include "tests/support/LoopbackHttpServer.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingLogger.h"

#include <gtest/gtest.h>

using halvane::test::answer;
using halvane::test::await;
using halvane::test::LoopbackServer;
using halvane::test::RecordingLogger;

namespace {

// What one check leaves behind: info is empty when the check failed, and entries holds what was
// logged from its start.
struct Check {
    std::optional<UpdateInfo> info;
    QList<RecordingLogger::Entry> entries;
};

// One check against `server` with the running version `current`, on the real HTTP client.
Check checkAgainst(const QUrl& url, const QString& current) {
    RecordingLogger logger;
    QtHttpClient http;
    UpdateService service(logger, http, url, [current] { return current; });
    await(service.init());
    // Drops what init logged, so entry 0 is the line that opens the check and entry 1 is its
    // outcome.
    logger.entries.clear();
    Check check;
    check.info = await(service.checkForUpdates());
    check.entries = logger.entries;
    for (const auto& entry : check.entries)
        EXPECT_EQ(entry.tag, "UpdateService");
    return check;
}

QStringList messages(const QList<RecordingLogger::Entry>& entries) {
    QStringList out;
    for (const auto& e : entries)
        out << e.message;
    return out;
}

} // namespace

TEST(UpdateService, TheBundleVersionReplacesTheDefaultUnlessEmptyOrZero) {
    // The default 2.2.0 is in force until init reads the bundle version, and it stays when that is
    // empty or "0.0.0".
    const QList<std::pair<QString, QString>> cases = {{"2.4.1", "2.4.1"}, {"", "2.2.0"}, {"0.0.0", "2.2.0"}};
    for (const auto& [bundle, expected] : cases) {
        RecordingLogger logger;
        QtHttpClient http;
        UpdateService service(logger, http, {}, [bundle] { return bundle; });
        EXPECT_EQ(service.currentVersion(), "2.2.0");
        await(service.init());
        EXPECT_EQ(service.currentVersion(), expected) << bundle.toStdString();
        EXPECT_TRUE(logger.contains("✅ UpdateService initialized (v" + expected + ")", LogLevel::success));
    }
}

TEST(UpdateService, AVersionWithALineBreakThatEqualsTheRunningOneIsUpToDate) {
    // The line break must be gone before the version is kept or logged, or the comparisons with
    // "2.2.0" below would fail.
    LoopbackServer server(answer(200, "OK", "2.2.0\n"));
    const Check check = checkAgainst(server.url(), "2.2.0");
    ASSERT_TRUE(check.info);
    EXPECT_EQ(check.info->latestVersion(), "2.2.0");
    EXPECT_FALSE(check.info->hasUpdate());
    EXPECT_EQ(messages(check.entries),
              (QStringList{"🔍 Checking for updates...", "✅ App is up to date (v2.2.0)"}));
    EXPECT_EQ(check.entries[1].level, LogLevel::success);
    // A plain GET of the file, nothing added.
    EXPECT_TRUE(server.request().startsWith("GET /latest_version_mac.txt HTTP/1.1\r\n"));
}

TEST(UpdateService, ANewerVersionIsOffered) {
    // Blanks before the version and a CRLF after it are ignored: 2.3 is compared with 2.2.5 and is
    // newer, since 3 > 2 in the second part.
    LoopbackServer server(answer(200, "OK", "  2.3\r\n"));
    const Check check = checkAgainst(server.url(), "2.2.5");
    ASSERT_TRUE(check.info);
    EXPECT_TRUE(check.info->hasUpdate());
    EXPECT_EQ(messages(check.entries),
              (QStringList{"🔍 Checking for updates...", "🆕 Update available: 2.2.5 → 2.3"}));
    EXPECT_EQ(check.entries[1].level, LogLevel::info);
}

TEST(UpdateService, AnErrorPageWithStatus200ComparesAsVersionZero) {
    // The page's first word holds no number, so it counts as version 0, which is valid but older
    // than 2.2.0. The check succeeds and offers nothing.
    LoopbackServer server(answer(200, "OK", "<!DOCTYPE html><html><body>Server error</body></html>"));
    const Check check = checkAgainst(server.url(), "2.2.0");
    ASSERT_TRUE(check.info);
    EXPECT_FALSE(check.info->hasUpdate());
    EXPECT_EQ(messages(check.entries).last(), "✅ App is up to date (v2.2.0)");
}

TEST(UpdateService, Status404IsOneWarningAndNoResult) {
    LoopbackServer server(answer(404, "Not Found", "missing"));
    const Check check = checkAgainst(server.url(), "2.2.0");
    EXPECT_FALSE(check.info);
    // Asserted rather than expected, because the next lines index entry 1 and must not run on a
    // shorter list.
    ASSERT_EQ(check.entries.size(), 2);
    EXPECT_EQ(check.entries[1].message, "⚠️ Failed to check updates: 404");
    EXPECT_EQ(check.entries[1].level, LogLevel::warning);
}

TEST(UpdateService, NoAnswerWithinFiveSecondsIsOneErrorAndNoResult) {
    // The handler sends nothing, so the check can end only at the client's deadline, and this test
    // takes about five seconds.
    LoopbackServer server([](QTcpSocket&) {});
    const Check check = checkAgainst(server.url(), "2.2.0");
    EXPECT_FALSE(check.info);
    ASSERT_EQ(check.entries.size(), 2);
    // The client's reason names the deadline it was given.
    EXPECT_EQ(check.entries[1].message,
              QStringLiteral("❌ Error checking updates: no complete response from %1 within 5000 ms")
                  .arg(server.url().toDisplayString()));
    EXPECT_EQ(check.entries[1].level, LogLevel::error);
}

TEST(UpdateService, WithoutAnUpdateSourceItSaysSoAndAsksNobody) {
    // An empty address means no source is configured: the check ends with a warning and no result.
    const Check check = checkAgainst(QUrl(), "2.2.0");
    EXPECT_FALSE(check.info);
    EXPECT_EQ(messages(check.entries),
              (QStringList{"🔍 Checking for updates...",
                           "⚠️ Failed to check updates: no update source configured"}));
}

TEST(UpdateService, OnlyTheFilesFirstWordIsTheVersionAndItMustBeValid) {
    struct Case {
        QByteArray body;
        std::optional<QString> offered; // nothing: the check fails with `error`
        QString error;
    };
    const QString invalid = "❌ Error checking updates: the update file names no valid version";
    // The valid body yields its first word, 9.9.9, and the rest is dropped. The 65 nines fit the
    // size limit but form no valid version. The last body is two bytes longer than kMaxFileBytes
    // because of its leading "9.", so it fails on size before its text is judged.
    const QList<Case> cases = {
        {"9.9.9 and then a whole page of text\nthat no dialog should show", "9.9.9", {}},
        {"-9223372036854775808.0.0", std::nullopt, invalid},
        {"99999999999999999999.0", std::nullopt, invalid},
        {QByteArray(65, '9'), std::nullopt, invalid},
        {"9." + QByteArray(UpdateService::kMaxFileBytes, '9'), std::nullopt,
         "❌ Error checking updates: the response from %1 is larger than 65536 bytes"},
    };
    for (const Case& c : cases) {
        LoopbackServer server(answer(200, "OK", c.body));
        const Check check = checkAgainst(server.url(), "2.2.0");
        // Labels a failure with the start of the body, as one of the bodies is too long to print.
        const QString where = QString::fromUtf8(c.body.left(40));
        if (c.offered) {
            ASSERT_TRUE(check.info) << where.toStdString();
            EXPECT_EQ(check.info->latestVersion(), *c.offered);
            EXPECT_EQ(messages(check.entries).last(), "🆕 Update available: 2.2.0 → " + *c.offered);
        } else {
            EXPECT_FALSE(check.info) << where.toStdString();
            ASSERT_EQ(check.entries.size(), 2) << where.toStdString();
            // Only the size message has a place for the address; arg leaves the other text as it
            // is.
            EXPECT_EQ(check.entries[1].message, c.error.arg(server.url().toDisplayString()));
        }
    }
}
