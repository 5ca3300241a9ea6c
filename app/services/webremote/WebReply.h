#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QPair>

// One response of the web remote, written whole and followed by the end of the connection:
// every reply carries the security headers (no sniffing, a Content-Security-Policy that allows
// only the page's own files and requests to the same origin, no referrer, no framing), its
// Cache-Control and "Connection: close". No CORS header is ever sent.
struct WebReply {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    // The API's answers are never stored; the page's files are checked again at each use.
    QByteArray cacheControl = "no-store";
    QList<QPair<QByteArray, QByteArray>> headers;

    static WebReply json(int status, const QJsonObject& object);
    // {"error": word}
    static WebReply error(int status, const char* word);
    WebReply& withHeader(QByteArray name, QByteArray value);

    // The bytes on the wire; a HEAD request gets the headers alone.
    QByteArray serialize(bool headOnly = false) const;
    // The word of an error reply; empty for others.
    QString errorWord() const;

    static const QByteArray kContentSecurityPolicy;
};
