#pragma once

#include "platform/UrlOpener.h"

#include <QList>
#include <QStringList>

namespace halvane::test {

// Records the addresses it is asked to open; schemes listed in `openable` are the ones it takes.
class FakeUrlOpener : public UrlOpener {
public:
    bool canOpen(const QUrl& url) const override {
        ++canOpenCalls;
        return openable.contains(url.scheme());
    }
    bool open(const QUrl& url) override {
        opened.append(url);
        return !refusesOpening && openable.contains(url.scheme());
    }

    QStringList openable{"http", "https", "mailto", "file"};
    // Says it can open, but nothing takes the address: a system without a program for files.
    bool refusesOpening = false;
    QList<QUrl> opened;
    mutable int canOpenCalls = 0;
};

} // namespace halvane::test
