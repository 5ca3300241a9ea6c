#pragma once

#include "platform/UrlOpener.h"

#include <QObject>
#include <QSet>
#include <QStringList>

// Opens addresses with the system's handlers (QDesktopServices). An address can be opened when a
// handler for its scheme exists: one the application installed through setUrlHandler, or, on
// Linux, a desktop application registered for it (x-scheme-handler/<scheme> in mimeapps.list or
// mimeinfo.cache); local files always can. On macOS the system has handlers for web, mail and
// file addresses.
class DesktopUrlOpener : public UrlOpener {
public:
    // `applicationDirs`: where to look for registered handlers; the XDG defaults when empty.
    explicit DesktopUrlOpener(QStringList applicationDirs = {});

    bool canOpen(const QUrl& url) const override;
    bool open(const QUrl& url) override;

    // QDesktopServices::setUrlHandler, remembered so canOpen knows the scheme is served. A null
    // receiver removes the handler.
    static void setUrlHandler(const QString& scheme, QObject* receiver, const char* method);
    static void unsetUrlHandler(const QString& scheme);

    // The XDG configuration and data folders that may hold mimeapps.list and mimeinfo.cache.
    static QStringList xdgApplicationDirs();

private:
    bool systemHandlerExists(const QString& scheme) const;

    QStringList _applicationDirs;
};
