#pragma once

#include <QUrl>

// Opens web and mail addresses in the user's programs. Tests use a fake, so no test ever starts
// a browser.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Whether something on this system takes the address (a handler for its scheme).
    virtual bool canOpen(const QUrl& url) const = 0;
    // Hands the address over; false when nothing took it.
    virtual bool open(const QUrl& url) = 0;
};
