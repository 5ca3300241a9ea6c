/*
 * Checks how DocsService picks a documentation address and opens it, using a real
 * RemoteConfigService that reads its defaults from a temporary directory. Each test first calls
 * configure, which writes the defaults asset and awaits init, and then builds the service with a
 * built-in base address. The fake opener and the recording logger show afterwards what was opened
 * and what was logged.
 */
#include "app/services/docs/DocsService.h"
#include "foundation/services/RemoteConfigService.h"
#include "platform/AssetLocator.h"
#include "platform/RemoteConfigClient.h"
#include "tests/support/Async.h"
#include "tests/support/FakeHttpClient.h"
#include "tests/support/FakeUrlOpener.h"
#include "tests/support/QtPrinters.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::await;
using halvane::test::FakeHttpClient;
using halvane::test::FakeUrlOpener;
using halvane::test::RecordingLogger;

namespace {

// Remote configuration whose defaults asset gives "docs_path_prod" the value `docsPath`.
class DocsServiceTest : public testing::Test {
protected:
    // Call this before building DocsService. A failed ASSERT here returns from this helper only,
    // so the test body would still go on.
    void configure(const QString& docsPath) {
        QDir().mkpath(resources.filePath("assets"));
        QFile defaults(resources.filePath("assets/remote_config_defaults.json"));
        ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
        defaults.write(QStringLiteral("{\"docs_path_prod\": \"%1\"}").arg(docsPath).toUtf8());
        // Closing flushes the buffered JSON to disk; init would otherwise find an empty or partial
        // asset.
        defaults.close();
        await(remoteConfig.init());
    }

    QTemporaryDir resources;
    RecordingLogger logger;
    FakeHttpClient http;
    // Declared after logger, http and resources, since members are built in declaration order and
    // the initialiser uses logger and resources at once.
    RemoteConfigService remoteConfig{logger,
                                     [this] {
                                         return std::make_unique<RemoteConfigClient>(
                                             http, QUrl(), resources.filePath("cache.json"));
                                     },
                                     AssetLocator(resources.path())};
    FakeUrlOpener opener;
};

} // namespace

TEST_F(DocsServiceTest, TheRemoteBaseWithTheLanguageAndASlash) {
    configure("https://docs.example.test/docs");
    DocsService docs(remoteConfig, logger, opener, QUrl("https://built-in.example.test/docs"));
    // Drops what set-up logged, so that entry 0 below comes from openDocs.
    logger.entries.clear();
    EXPECT_TRUE(await(docs.openDocs("ca")));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened[0], QUrl("https://docs.example.test/docs/ca/"));
    ASSERT_EQ(logger.entries.size(), 1);
    EXPECT_EQ(logger.entries[0].message, "Opening docs in browser: https://docs.example.test/docs/ca/");
    EXPECT_EQ(logger.entries[0].tag, "DocsService");
}

TEST_F(DocsServiceTest, AnEmptyRemoteValueUsesTheBuiltInBase) {
    configure("");
    DocsService docs(remoteConfig, logger, opener, QUrl("https://built-in.example.test/docs"));
    EXPECT_EQ(docs.buildIndexUrl("es"), QUrl("https://built-in.example.test/docs/es/"));
}

TEST_F(DocsServiceTest, TheBundledGuideOpensAtItsPageInTheLanguageOrInEnglish) {
    configure("");
    // Only en and fr get a folder, so "hi" has none and falls back to en. A local base ends in
    // index.html, where a web base ends in a slash.
    QDir().mkpath(resources.filePath("docs/en"));
    QDir().mkpath(resources.filePath("docs/fr"));
    DocsService docs(remoteConfig, logger, opener, QUrl::fromLocalFile(resources.filePath("docs")));
    EXPECT_EQ(docs.buildIndexUrl("fr"), QUrl::fromLocalFile(resources.filePath("docs/fr/index.html")));
    EXPECT_EQ(docs.buildIndexUrl("hi"), QUrl::fromLocalFile(resources.filePath("docs/en/index.html")));
}

TEST_F(DocsServiceTest, AnAddressNothingTakesIsLoggedAndNotOpened) {
    configure("https://docs.example.test/docs");
    // With nothing openable, openDocs asks the opener once and gives up without trying to open.
    opener.openable = {};
    DocsService docs(remoteConfig, logger, opener, QUrl());
    logger.entries.clear();
    const Result<void> opened = await(docs.openDocs("en"));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.reason(), "https://docs.example.test/docs/en/");
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_EQ(opener.canOpenCalls, 1);
    ASSERT_EQ(logger.entries.size(), 2);
    EXPECT_EQ(logger.entries[1].message, "Failed to open docs URL: https://docs.example.test/docs/en/");
    EXPECT_EQ(logger.entries[1].level, LogLevel::error);
}

// Where no program opens files (no xdg-open), the system takes nothing though it was asked: the
// failure names the guide's file, so the window can show it.
TEST_F(DocsServiceTest, AGuideNothingOpensFailsNamingItsFile) {
    configure("");
    QDir().mkpath(resources.filePath("docs/en"));
    // Unlike an empty openable list, a refusal comes after the attempt, so the opener still
    // records one address. "de" has no folder, hence the English page, and the reason is a plain
    // path instead of a URL.
    opener.refusesOpening = true;
    DocsService docs(remoteConfig, logger, opener, QUrl::fromLocalFile(resources.filePath("docs")));
    logger.entries.clear();
    const Result<void> opened = await(docs.openDocs("de"));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.reason(), resources.filePath("docs/en/index.html"));
    EXPECT_EQ(opener.opened.size(), 1);
    ASSERT_EQ(logger.entries.size(), 2);
    EXPECT_EQ(logger.entries[1].level, LogLevel::error);
}
