#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringView>

// The web remote's page as the server hands it out: the files of the bundle's Resources/web
// folder named in a fixed list (nothing else on disk can be reached through it), and for each
// of the application's languages the "web" section of its translation file. Read once, when the
// server starts; a file that is missing then is answered 404.
class WebPageFiles {
public:
    struct File {
        QByteArray contentType;
        QByteArray content;
    };

    WebPageFiles() = default;
    // `webDir` holds the page's files, `translationsDir` the <lang>.json files.
    static WebPageFiles load(const QString& webDir, const QString& translationsDir);

    // Whether `path` names one of the page's files ("/" is the page itself), present or not.
    static bool isPagePath(QStringView path);
    // Whether `path` is "/i18n/<lang>.json" for one of the application's languages.
    static bool isTranslationPath(QStringView path);

    // The file or translation at `path`; null when there is none.
    const File* find(QStringView path) const;

    qsizetype fileCount() const { return _files.size(); }

private:
    QHash<QString, File> _files; // by path
};
