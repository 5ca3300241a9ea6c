/*
 * Reads the page's files and the "web" sections of the translations into memory and answers
 * lookups by URL path from there. load() fills the table from a fixed list and the application's
 * languages. The two path tests use that same list and those languages without looking at the
 * table, so a caller can tell a known path whose file was missing from an unknown one.
 */
#include "app/services/webremote/WebPageFiles.h"

#include "foundation/locales/AppLocales.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <optional>

namespace {

struct PageFile {
    QStringView path;
    QStringView fileName;
    const char* contentType;
};

constexpr std::array kPageFiles{
    PageFile{u"/", u"index.html", "text/html; charset=utf-8"},
    PageFile{u"/app.css", u"app.css", "text/css; charset=utf-8"},
    PageFile{u"/app.js", u"app.js", "text/javascript; charset=utf-8"},
    PageFile{u"/manifest.webmanifest", u"manifest.webmanifest", "application/manifest+json"},
    PageFile{u"/icon.svg", u"icon.svg", "image/svg+xml"},
    PageFile{u"/icon-192.png", u"icon-192.png", "image/png"},
};

constexpr QStringView kTranslationPrefix = u"/i18n/";
constexpr QStringView kTranslationSuffix = u".json";
// Our own files are a few kilobytes; anything far larger is not the page.
constexpr qint64 kFileLimit = 1024 * 1024;

QString translationPath(const QString& language) {
    return kTranslationPrefix.toString() + language + kTranslationSuffix.toString();
}

std::optional<QByteArray> readFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kFileLimit)
        return std::nullopt;
    return file.readAll();
}

} // namespace

WebPageFiles WebPageFiles::load(const QString& webDir, const QString& translationsDir) {
    WebPageFiles files;
    // An unreadable or oversized file is left out, and find() then returns null for its path.
    for (const PageFile& page : kPageFiles)
        if (const std::optional<QByteArray> content = readFile(webDir + u'/' + page.fileName.toString()))
            files._files.insert(page.path.toString(), {page.contentType, *content});
    for (const QString& language : AppLocales::locales()) {
        const std::optional<QByteArray> table =
            readFile(translationsDir + u'/' + language + QStringLiteral(".json"));
        if (!table)
            continue;
        // Broken JSON gives a null document, whose object is empty, so it is skipped just like a
        // table with no "web" section.
        const QJsonValue web = QJsonDocument::fromJson(*table).object().value(QStringLiteral("web"));
        if (!web.isObject())
            continue;
        files._files.insert(translationPath(language),
                            {"application/json; charset=utf-8",
                             QJsonDocument(web.toObject()).toJson(QJsonDocument::Compact)});
    }
    return files;
}

bool WebPageFiles::isPagePath(QStringView path) {
    return std::any_of(kPageFiles.begin(), kPageFiles.end(),
                       [path](const PageFile& page) { return page.path == path; });
}

bool WebPageFiles::isTranslationPath(QStringView path) {
    if (!path.startsWith(kTranslationPrefix) || !path.endsWith(kTranslationSuffix))
        return false;
    // The prefix and suffix cannot overlap, so the length is never negative. "/i18n/de.json" has
    // 13 characters; less 6 and 5, the 2 of "de" remain.
    const QStringView language = path.sliced(
        kTranslationPrefix.size(), path.size() - kTranslationPrefix.size() - kTranslationSuffix.size());
    return AppLocales::locales().contains(language);
}

// The pointer leads into the table and is good only while this object lives unchanged.
const WebPageFiles::File* WebPageFiles::find(QStringView path) const {
    const auto found = _files.constFind(path.toString());
    return found == _files.constEnd() ? nullptr : &*found;
}
