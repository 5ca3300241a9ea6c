/*
 * Exercises the list of paired browsers on a real preferences file and with a clock the tests set.
 * Pairing hands out a token once and stores its hash; authenticating hashes the offered token
 * again and looks for a match. A second store built on the same preferences stands for a restart,
 * and it shows what was really written as opposed to what the first store holds in memory. Names
 * are cleaned before use, and damaged stored entries are passed over on loading.
 */
#include "app/services/webremote/PairedBrowserStore.h"
#include "platform/PreferencesStore.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>

namespace {

// Gives an empty array when the file cannot be opened, so the check that the hash is on disk fails
// in that case.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class PairedBrowserStoreTest : public ::testing::Test {
protected:
    QString storedText() const {
        return preferences.getString(PairedBrowserStore::kPreferenceKey).value_or("");
    }

    QTemporaryDir dir;
    QString iniPath = dir.filePath("prefs.ini");
    QtPreferencesStore preferences{iniPath};
    QDateTime now = QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC);
    // The clock reads the fixture's now at each call, so a test moves time by assigning to it. The
    // preferences must be declared before the store that uses them.
    PairedBrowserStore store{preferences, [this] {
                                 return now;
                             }};
};

TEST_F(PairedBrowserStoreTest, ATokenIs256RandomBitsAndOnlyItsHashIsStored) {
    std::set<QString> tokens;
    for (int i = 0; i < 20; ++i) {
        const QString token = store.pair(QStringLiteral("Phone %1").arg(i));
        // 256 bits are 32 bytes; at 6 bits a character that takes 43 characters of unpadded
        // base64url.
        EXPECT_TRUE(QRegularExpression("^[A-Za-z0-9_-]{43}$").match(token).hasMatch()) << token.toStdString();
        EXPECT_EQ(QByteArray::fromBase64(token.toLatin1(), QByteArray::Base64UrlEncoding).size(), 32);
        tokens.insert(token);
        // The hash is taken over the token's text, not over the 32 bytes it decodes to.
        const QString hash =
            QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(store.browsers().back().tokenHash, hash);
        ASSERT_TRUE(preferences.setString("sync", "now")); // QSettings writes the file it shares with others
        const QByteArray onDisk = readFile(iniPath);
        // Finding the hash first proves that the file was written, which gives the token's absence
        // its meaning.
        EXPECT_TRUE(onDisk.contains(hash.toLatin1()));
        EXPECT_FALSE(onDisk.contains(token.toLatin1())) << "the token itself never reaches the disk";
    }
    EXPECT_EQ(tokens.size(), 20u);
}

TEST_F(PairedBrowserStoreTest, PairingsSurviveARestart) {
    const QString token = store.pair("Pixel 8");
    now = now.addSecs(3600);
    store.pair("iPhone");
    PairedBrowserStore reloaded(preferences, [this] { return now; });
    ASSERT_EQ(reloaded.browsers().size(), 2u);
    EXPECT_EQ(reloaded.browsers(), store.browsers());
    EXPECT_EQ(reloaded.browsers()[0].name, "Pixel 8");
    // The pairing time is the one from before the clock moved on an hour.
    EXPECT_EQ(reloaded.browsers()[0].pairedAt, QDateTime(QDate(2026, 3, 1), QTime(9, 0), Qt::UTC));
    ASSERT_TRUE(reloaded.authenticate(token));
    EXPECT_EQ(reloaded.authenticate(token)->name, "Pixel 8");
}

TEST_F(PairedBrowserStoreTest, OnlyAKnownTokenAuthenticates) {
    const QString token = store.pair("Pixel 8");
    EXPECT_FALSE(store.authenticate(u""));
    QString altered = token;
    // Picks a letter that differs from the present one, so the altered token is still well formed
    // but never equal to the real one.
    altered[0] = token[0] == u'A' ? u'B' : u'A';
    EXPECT_FALSE(store.authenticate(altered));
    EXPECT_FALSE(store.authenticate(store.browsers().front().tokenHash)) << "the stored hash is no token";
    EXPECT_TRUE(store.authenticate(token));
}

TEST_F(PairedBrowserStoreTest, UseIsRecordedAndWrittenAtMostOnceAMinute) {
    const QString token = store.pair("Pixel 8");
    const QDateTime paired = now;
    now = now.addSecs(30);
    EXPECT_EQ(store.authenticate(token)->lastUsed, now);
    // At 30 seconds the new time is in memory only, and a store loaded afresh still sees the
    // pairing time. At 30 + 31 = 61 seconds the minute has passed and the use is written.
    EXPECT_EQ(PairedBrowserStore(preferences).browsers().front().lastUsed, paired) << "not written yet";
    now = now.addSecs(31);
    store.authenticate(token);
    EXPECT_EQ(PairedBrowserStore(preferences).browsers().front().lastUsed, now);
}

TEST_F(PairedBrowserStoreTest, ARemovedBrowserIsRefusedAtOnceAndStaysRemoved) {
    const QString kept = store.pair("Laptop");
    const QString removed = store.pair("Pixel 8");
    EXPECT_TRUE(store.remove(store.browsers().back().tokenHash));
    EXPECT_FALSE(store.authenticate(removed));
    EXPECT_TRUE(store.authenticate(kept));
    // Removing a hash that is not in the list reports false.
    EXPECT_FALSE(store.remove("0000"));
    PairedBrowserStore reloaded(preferences);
    ASSERT_EQ(reloaded.browsers().size(), 1u);
    EXPECT_EQ(reloaded.browsers().front().name, "Laptop");
    EXPECT_FALSE(reloaded.authenticate(removed));
}

TEST_F(PairedBrowserStoreTest, NamesAreCleanedAndCapped) {
    // Line breaks and tabs are dropped, not turned into spaces, so "Pixel\n8" closes up to
    // "Pixel8". Runs of spaces shrink to one, and an escape character goes while the printable
    // text after it stays.
    EXPECT_EQ(PairedBrowserStore::cleanName("  Pixel\n8\t "), "Pixel8");
    EXPECT_EQ(PairedBrowserStore::cleanName("a  b"), "a b");
    EXPECT_EQ(PairedBrowserStore::cleanName("\x1b[31mred"), "[31mred");
    EXPECT_EQ(PairedBrowserStore::cleanName(QString(100, u'x')).size(), 64);
    // 64 characters, each a surrogate pair: never cut in half.
    const QString emoji = QString::fromUtf8("📱").repeated(70);
    // The cap counts whole characters: 64 of these emoji take 128 UTF-16 units, and cutting at 64
    // units would leave 32.
    const QString capped = PairedBrowserStore::cleanName(emoji);
    EXPECT_EQ(capped, QString::fromUtf8("📱").repeated(64));
    EXPECT_TRUE(PairedBrowserStore::cleanName(" \r\n ").isEmpty());
}

TEST_F(PairedBrowserStoreTest, DamagedStoredEntriesAreSkipped) {
    // Four entries go in and one comes out. "abc" is too short for a hash, "text" is not an
    // object, and the upper-case hash is refused although its length is right. The good entry
    // loads without any dates.
    ASSERT_TRUE(preferences.setString(
        PairedBrowserStore::kPreferenceKey,
        QStringLiteral(R"([{"name":"ok","tokenSha256":"%1"},{"name":"short","tokenSha256":"abc"},)"
                       R"("text",{"name":"upper","tokenSha256":"%2"}])")
            .arg(QString(64, u'a'), QString(64, u'A'))));
    PairedBrowserStore reloaded(preferences);
    ASSERT_EQ(reloaded.browsers().size(), 1u);
    EXPECT_EQ(reloaded.browsers().front().name, "ok");
    // Text that is not JSON at all gives an empty list.
    ASSERT_TRUE(preferences.setString(PairedBrowserStore::kPreferenceKey, "not json"));
    EXPECT_TRUE(PairedBrowserStore(preferences).browsers().empty());
}

} // namespace
