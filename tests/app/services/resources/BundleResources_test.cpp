/*
 * Checks how BundleResources finds assets, endpoints and documentation, first in small directory
 * trees written for the test and last in the bundle that the build produced. Paths are worked out
 * from the executable or from a given resources directory, and documentation falls back to English
 * or to the bundled guide.
 */
#include "app/services/resources/BundleResources.h"
#include "tests/support/RecordingLogger.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::RecordingLogger;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    // Opening a file for writing does not create its directories, so they are made first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(BundleResourcesTest, FoundFromTheExecutablesBundle) {
    QTemporaryDir dir;
    const QString contents = dir.filePath("Halvane Desktop.app/Contents");
    writeFile(contents + "/Resources/endpoints.json", R"({"appStoreUrl": "https://127.0.0.1/app"})");
    // Only the path counts: no executable is written, and the icon below does not exist either.
    const BundleResources resources = BundleResources::forExecutable(contents + "/MacOS/Halvane Desktop");
    EXPECT_EQ(resources.assets().path("assets/icons/app_icon_tray_mac.png"),
              contents + "/Resources/assets/icons/app_icon_tray_mac.png");

    RecordingLogger logger;
    EXPECT_EQ(resources.loadEndpoints(logger).appStoreUrl, QUrl("https://127.0.0.1/app"));
}

TEST(BundleResourcesTest, DocumentationInTheLanguageElseEnglish) {
    QTemporaryDir dir;
    writeFile(dir.filePath("docs/en/index.html"), "en");
    writeFile(dir.filePath("docs/ca/index.html"), "ca");
    const BundleResources resources{AssetLocator(dir.path())};
    EXPECT_EQ(resources.builtInDocsBase(), QUrl::fromLocalFile(dir.filePath("docs")));
    EXPECT_EQ(resources.docsIndex("ca"), QUrl::fromLocalFile(dir.filePath("docs/ca/index.html")));
    // There is no docs/zh here, so the English page is given; a code with a path in it, as below,
    // gets the same.
    EXPECT_EQ(resources.docsIndex("zh"), QUrl::fromLocalFile(dir.filePath("docs/en/index.html")));
    EXPECT_EQ(resources.docsIndex("../ca"), QUrl::fromLocalFile(dir.filePath("docs/en/index.html")));
}

// The documentation address configured in the bundle's endpoints is the one used; without one,
// the guide in the bundle.
TEST(BundleResourcesTest, TheConfiguredDocsAddressElseTheBundledGuide) {
    // The directory need not exist, since only addresses are compared.
    const BundleResources resources(AssetLocator("/opt/halvane/Halvane Desktop.app/Contents/Resources"));
    Endpoints endpoints;
    EXPECT_EQ(resources.docsBase(endpoints), resources.builtInDocsBase());
    // The trailing slash is dropped, giving the same form as the built-in base.
    endpoints.docsBaseUrl = QUrl("https://docs.example.test/halvane/docs/");
    EXPECT_EQ(resources.docsBase(endpoints), QUrl("https://docs.example.test/halvane/docs"));
}

TEST(BundleResourcesTest, TheBuiltBundleCarriesAssetsEndpointsAndEnglishDocs) {
    // Needs the bundle's resources to be in place before the tests run. The files are looked up on
    // disk because a path is returned for missing assets too.
    const BundleResources built{AssetLocator(QStringLiteral(HALVANE_BUNDLE_RESOURCES_DIR))};
    EXPECT_TRUE(QFile::exists(built.assets().path("assets/remote_config_defaults.json")));
    EXPECT_TRUE(QFile::exists(built.assets().path("endpoints.json")));
    EXPECT_TRUE(QFile::exists(built.docsIndex("en").toLocalFile()));
}
