/*
 * Checks when a URL counts as openable and that opening it calls the installed handler. Three
 * things can make it openable: a handler object for the scheme, a desktop application registered
 * in files of the given folders, or, for a local file, the file being there. Temporary folders and
 * a recording handler stand in for the user's desktop.
 */
#include "platform/DesktopUrlOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Stands in for the browser: records what it is asked to open.
class RecordingHandler : public QObject {
    Q_OBJECT
public Q_SLOTS:
    // Looked up by its name as a string, so it has to be a slot known to Qt's meta-object system.
    void openUrl(const QUrl& url) { opened << url; }

public:
    QList<QUrl> opened;
};

void writeFile(const QString& path, const QByteArray& content) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed ASSERT_TRUE leaves only this helper; the calling test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class DesktopUrlOpenerTest : public testing::Test {
protected:
    // Handlers are installed through static functions and outlive the opener. This body runs
    // before the members are destroyed, so these schemes are not left pointing to a dead handler.
    ~DesktopUrlOpenerTest() override {
        for (const char* scheme : {"https", "http", "mailto"})
            DesktopUrlOpener::unsetUrlHandler(QString::fromLatin1(scheme));
    }

    QTemporaryDir dir;
    RecordingHandler handler;
};

} // namespace

TEST_F(DesktopUrlOpenerTest, AnInstalledHandlerMakesItsSchemeOpenable) {
    // An empty folder registers no application, which leaves the installed handler as the only way
    // to open.
    DesktopUrlOpener opener({dir.path()});
    const QUrl docs("https://127.0.0.1:9/docs/ca/");
    EXPECT_FALSE(opener.canOpen(docs));
    EXPECT_FALSE(opener.open(docs)) << "nothing may start a browser";

    DesktopUrlOpener::setUrlHandler("https", &handler, "openUrl");
    EXPECT_TRUE(opener.canOpen(docs));
    EXPECT_FALSE(opener.canOpen(QUrl("mailto:help@example.org")));
    EXPECT_TRUE(opener.open(docs));
    EXPECT_EQ(handler.opened, QList<QUrl>{docs});

    DesktopUrlOpener::unsetUrlHandler("https");
    EXPECT_FALSE(opener.canOpen(docs));
}

TEST_F(DesktopUrlOpenerTest, ADesktopApplicationRegisteredForTheSchemeCounts) {
    writeFile(dir.filePath("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/https=browser.desktop\n"
              "x-scheme-handler/mailto=\n");
    // http is named only in this cache and https only in mimeapps.list, so both files and both
    // folders must be searched.
    writeFile(dir.filePath("applications/mimeinfo.cache"),
              "[MIME Cache]\nx-scheme-handler/http=browser.desktop;\n");
    DesktopUrlOpener opener({dir.filePath("config"), dir.filePath("applications")});
    EXPECT_TRUE(opener.canOpen(QUrl("https://127.0.0.1/")));
    EXPECT_TRUE(opener.canOpen(QUrl("http://127.0.0.1/")));
    EXPECT_FALSE(opener.canOpen(QUrl("mailto:help@example.org"))) << "an empty entry names no handler";
    EXPECT_FALSE(opener.canOpen(QUrl("ftp://127.0.0.1/")));
    EXPECT_FALSE(opener.canOpen(QUrl("no scheme")));
}

TEST_F(DesktopUrlOpenerTest, LocalFilesCanBeOpenedWhenTheyExist) {
    writeFile(dir.filePath("docs/en/index.html"), "<html></html>");
    DesktopUrlOpener opener({dir.path()});
    EXPECT_TRUE(opener.canOpen(QUrl::fromLocalFile(dir.filePath("docs/en/index.html"))));
    EXPECT_FALSE(opener.canOpen(QUrl::fromLocalFile(dir.filePath("docs/xx/index.html"))));
}

#include "DesktopUrlOpener_test.moc"
