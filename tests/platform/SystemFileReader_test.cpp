/*
 * Checks a reader that looks up system paths below a chosen root, here a temporary folder laid out
 * like a small part of /sys. The fixture builds that tree before each test; a last test uses the
 * default root and reads the machine's own /proc.
 */
#include "platform/SystemFileReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SystemFileReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(QDir(dir.path()).mkpath("sys/class/net/eth0/device"));
        QFile file(dir.filePath("sys/class/net/eth0/address"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(5000, 'a') + "\n"); // longer than one read
        file.close();
        ASSERT_TRUE(QDir(dir.path()).mkpath("sys/class/net/wlan0"));
        // Of the two links in wlan0, this one leads to a real folder and the next leads nowhere,
        // so exists can be tested on both.
        ASSERT_TRUE(QFile::link(dir.filePath("sys/class/net/eth0/device"),
                                dir.filePath("sys/class/net/wlan0/phy80211")));
        ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("sys/class/net/wlan0/device")));
    }

    QTemporaryDir dir;
};

TEST_F(SystemFileReaderTest, ResolvesSystemPathsBelowTheRoot) {
    // The root is tried with and without its final slash, and the path with and without a leading
    // one; each pairing has to reach the same file.
    for (const QString& root : {dir.path(), dir.path() + "/"}) {
        const SystemFileReader reader(root);
        EXPECT_EQ(reader.read("/sys/class/net/eth0/address"), QByteArray(5000, 'a') + "\n");
        EXPECT_EQ(reader.read("sys/class/net/eth0/address"), QByteArray(5000, 'a') + "\n");
        // A file that cannot be read gives nullopt, which keeps it apart from an empty file.
        EXPECT_EQ(reader.read("/sys/class/net/eth0/missing"), std::nullopt);
        EXPECT_EQ(reader.read("/sys/class/net/eth0"), std::nullopt); // a directory is no file
    }
}

TEST_F(SystemFileReaderTest, ExistsFollowsLinks) {
    const SystemFileReader reader(dir.path());
    EXPECT_TRUE(reader.exists("/sys/class/net/eth0/device"));
    EXPECT_TRUE(reader.exists("/sys/class/net/wlan0/phy80211"));
    // The link itself is there, but its target is not, and the target decides.
    EXPECT_FALSE(reader.exists("/sys/class/net/wlan0/device"));
    EXPECT_FALSE(reader.exists("/sys/class/net/wlan0/wireless"));
}

TEST_F(SystemFileReaderTest, ListsDirectoriesSortedWithoutDots) {
    const SystemFileReader reader(dir.path());
    EXPECT_EQ(reader.entries("/sys/class/net"), QStringList({"eth0", "wlan0"}));
    EXPECT_EQ(reader.entries("/sys/class/missing"), std::nullopt);
}

TEST(SystemFileReader, ReadsTheRealProcFiles) {
    const SystemFileReader reader;
    // Files in /proc report a size of 0, so a reader that trusted the size would return nothing
    // here.
    const auto route = reader.read("/proc/net/route");
    ASSERT_TRUE(route.has_value());
    EXPECT_TRUE(route->startsWith("Iface\t"));
}

} // namespace
