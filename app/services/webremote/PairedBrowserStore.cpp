/*
 * Remembers which browsers are paired, in memory and as a JSON array under one preference key. A
 * browser is known by the SHA-256 of its token; the token itself leaves only as the result of pair
 * and is never stored. The constructor loads the list, after which lookups use memory alone, and
 * changes are written back whole. Only the last-use time is written less often than it changes,
 * with _writtenLastUse recording what the last save contained.
 */
#include "app/services/webremote/PairedBrowserStore.h"

#include "platform/PreferencesStore.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <algorithm>
#include <array>

namespace {

const QString kName = QStringLiteral("name");
const QString kTokenHash = QStringLiteral("tokenSha256");
const QString kPairedAt = QStringLiteral("pairedAt");
const QString kLastUsed = QStringLiteral("lastUsed");

bool isHashText(const QString& text) {
    // Lowercase only, as toHex produces it: a hash stored in capitals could never equal one from
    // hashOf.
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](QChar c) {
               return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f');
           });
}

QDateTime readTime(const QJsonValue& value) {
    return QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
}

QString timeText(const QDateTime& time) {
    // Written in UTC, so the text carries its zone and readTime restores the same instant after a
    // change of time zone.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

} // namespace

PairedBrowserStore::PairedBrowserStore(PreferencesStore& preferences, WallClock now, SaveFailed onSaveFailed)
    : _preferences(preferences)
    , _now(std::move(now))
    , _onSaveFailed(std::move(onSaveFailed)) {
    load();
}

QString PairedBrowserStore::pair(const QString& name) {
    // The array counts whole 32-bit words while the conversion below reads kTokenBytes bytes from
    // it, so kTokenBytes must stay a multiple of 4.
    std::array<quint32, kTokenBytes / sizeof(quint32)> bits{};
    // The system generator draws on the operating system's secure random source; a seeded
    // generator would make tokens predictable.
    QRandomGenerator::system()->fillRange(bits.data(), bits.size());
    const QString token =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bits.data()), kTokenBytes)
                                .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QDateTime now = _now();
    _browsers.push_back({hashOf(token), cleanName(name), now, now});
    // A failed save is reported through the callback only: the token is still returned, and the
    // browser stays paired in memory.
    save();
    return token;
}

std::optional<PairedBrowser> PairedBrowserStore::authenticate(QStringView token) {
    if (token.isEmpty())
        return std::nullopt;
    const QString hash = hashOf(token);
    const auto found = std::find_if(_browsers.begin(), _browsers.end(),
                                    [&](const PairedBrowser& browser) { return browser.tokenHash == hash; });
    if (found == _browsers.end())
        return std::nullopt;
    const QDateTime now = _now();
    found->lastUsed = now;
    // Measured from the last written time, not the last use. Were the interval 60 seconds, uses at
    // 0, 40 and 80 would save at 80; measured from the previous use, the gaps of 40 would never
    // cause a save.
    if (_writtenLastUse.value(hash).secsTo(now) >= kLastUsedWriteInterval.count())
        save();
    return *found;
}

bool PairedBrowserStore::remove(const QString& tokenHash) {
    const auto removed = std::erase_if(
        _browsers, [&](const PairedBrowser& browser) { return browser.tokenHash == tokenHash; });
    if (removed == 0)
        return false;
    save();
    return true;
}

QString PairedBrowserStore::hashOf(QStringView token) {
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString PairedBrowserStore::cleanName(const QString& name) {
    QString clean;
    clean.reserve(name.size());
    // Control characters go before simplified() runs, so a tab inside a name disappears instead of
    // becoming a space: "a\tb" gives "ab". Runs of other whitespace then shrink to one space, and
    // the ends are trimmed.
    for (const QChar c : name)
        if (c.category() != QChar::Other_Control && c != QChar::LineSeparator &&
            c != QChar::ParagraphSeparator)
            clean += c;
    clean = clean.simplified();
    // Cut at a character boundary, never inside a surrogate pair.
    int kept = 0;
    // end counts UTF-16 units and kept counts characters. With a limit of 2, a letter followed by
    // an emoji moves end to 1 and then 3, so the pair stays whole.
    qsizetype end = 0;
    while (end < clean.size() && kept < kNameLimit) {
        end += (clean[end].isHighSurrogate() && end + 1 < clean.size()) ? 2 : 1;
        ++kept;
    }
    clean.truncate(end);
    return clean;
}

void PairedBrowserStore::load() {
    const std::optional<QString> stored = _preferences.getString(kPreferenceKey);
    if (!stored)
        return;
    // Text that is not a JSON array yields an empty one, so damaged preferences load as no
    // browsers. An entry that is not an object has no hash and is skipped below.
    const QJsonArray entries = QJsonDocument::fromJson(stored->toUtf8()).array();
    for (const QJsonValue& entry : entries) {
        const QJsonObject object = entry.toObject();
        const QString hash = object.value(kTokenHash).toString();
        if (!isHashText(hash))
            continue;
        // Names are cleaned again, so the limit holds whatever the preferences contained. An
        // unreadable time becomes an invalid QDateTime, and the entry is kept.
        _browsers.push_back({hash, cleanName(object.value(kName).toString()),
                             readTime(object.value(kPairedAt)), readTime(object.value(kLastUsed))});
        _writtenLastUse.insert(hash, _browsers.back().lastUsed);
    }
}

void PairedBrowserStore::save() {
    QJsonArray entries;
    // Rebuilt from the current list, so a removed browser leaves no entry behind.
    _writtenLastUse.clear();
    for (const PairedBrowser& browser : _browsers) {
        _writtenLastUse.insert(browser.tokenHash, browser.lastUsed);
        entries.append(QJsonObject{{kName, browser.name},
                                   {kTokenHash, browser.tokenHash},
                                   {kPairedAt, timeText(browser.pairedAt)},
                                   {kLastUsed, timeText(browser.lastUsed)}});
    }
    const Result<void> saved = _preferences.setString(
        kPreferenceKey, QString::fromUtf8(QJsonDocument(entries).toJson(QJsonDocument::Compact)));
    // The callback may be empty; then a failure passes silently. Memory is not rolled back, and
    // the next successful save writes the full list.
    if (!saved && _onSaveFailed)
        _onSaveFailed(saved.reason());
}
