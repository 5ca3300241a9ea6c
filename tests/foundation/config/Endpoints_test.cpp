/*
 * Checks how Endpoints::load turns a JSON file into addresses and log messages: with the packaged
 * file, with a mix of usable and refused values, and with no file at all. Each test passes its own
 * RecordingLogger, then compares the returned fields and what was logged.
 */
#include "foundation/config/Endpoints.h"
#include "tests/support/RecordingLogger.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::RecordingLogger;

namespace {

QString writeFile(const QTemporaryDir& dir, const QByteArray& content) {
    QFile file(dir.filePath("endpoints.json"));
    file.open(QIODevice::WriteOnly);
    file.write(content);
    // The local QFile closes as the function returns, which flushes the content before load opens
    // the path.
    return file.fileName();
}

} // namespace

TEST(EndpointsTest, TheShippedFileIsAllEmptyAndSaysOnceWhatIsOff) {
    QFile shipped(
        QStringLiteral(HALVANE_FOUNDATION_FIXTURES "/../../../../packaging/resources/endpoints.json"));
    // A missing file also leaves addresses empty, so without this the checks below could pass for
    // the wrong reason.
    ASSERT_TRUE(shipped.exists());
    RecordingLogger logger;
    const Endpoints endpoints = Endpoints::load(shipped.fileName(), logger);
    EXPECT_TRUE(endpoints.updateVersionFileUrl.isEmpty());
    EXPECT_TRUE(endpoints.docsBaseUrl.isEmpty());
    EXPECT_TRUE(endpoints.remoteConfigUrl.isEmpty());
    EXPECT_TRUE(endpoints.supportEmail.isEmpty());
    // The exact count also catches a message that is logged twice.
    EXPECT_EQ(logger.entries.size(), 7) << logger.messages().join("\n").toStdString();
    EXPECT_TRUE(logger.messages().contains(
        "ℹ️ updateVersionFileUrl not configured: update checks report that they "
        "cannot check"));
}

TEST(EndpointsTest, ReadsUsableAddressesAndRefusesOthers) {
    QTemporaryDir dir;
    RecordingLogger logger;
    const Endpoints endpoints = Endpoints::load(
        writeFile(dir, R"json({"updateVersionFileUrl": "http://127.0.0.1:8/latest_version_mac.txt",
                          "playStoreUrl": "javascript:alert(1)", "appStoreUrl": "https://127.0.0.1/app",
                          "supportEmail": "help@example.org", "firebase": {"projectId": "p"}})json"),
        logger);
    // Plain http is accepted as well as https; the javascript: address in the same file is dropped
    // without affecting its neighbours.
    EXPECT_EQ(endpoints.updateVersionFileUrl, QUrl("http://127.0.0.1:8/latest_version_mac.txt"));
    EXPECT_EQ(endpoints.appStoreUrl, QUrl("https://127.0.0.1/app"));
    EXPECT_TRUE(endpoints.playStoreUrl.isEmpty());
    EXPECT_EQ(endpoints.supportEmail, "help@example.org");
    EXPECT_EQ(endpoints.firebase.projectId, "p");
    EXPECT_TRUE(logger.messages().contains(
        "ℹ️ playStoreUrl not a usable address (javascript:alert(1)): the Play Store button is disabled"));
}

TEST(EndpointsTest, AMissingFileLeavesEverythingOff) {
    QTemporaryDir dir;
    RecordingLogger logger;
    const Endpoints endpoints = Endpoints::load(dir.filePath("none.json"), logger);
    EXPECT_TRUE(endpoints.downloadPageUrl.isEmpty());
    // Stops the test here, since entries[0] must not be read from an empty list.
    ASSERT_FALSE(logger.entries.isEmpty());
    EXPECT_EQ(logger.entries[0].level, LogLevel::warning);
}
