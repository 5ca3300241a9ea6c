#pragma once

#include <QDateTime>
#include <QString>

// A browser paired with the web remote. Only the SHA-256 of its token is kept; the token itself
// lives in the browser alone.
struct PairedBrowser {
    // Lower-case hex of the token's SHA-256; also the entry's identity.
    QString tokenHash;
    // As the browser named itself, trimmed and capped.
    QString name;
    QDateTime pairedAt;
    QDateTime lastUsed;

    bool operator==(const PairedBrowser&) const = default;
};
