/*
 * Builds a reply and writes it out as one complete HTTP/1.1 response. json() and error() fill in
 * status, type and body, withHeader() adds to them, and serialize() puts everything in a single
 * buffer. errorWord() goes the other way and reads the word back from the body.
 */
#include "app/services/webremote/WebReply.h"

#include <QJsonDocument>

// The last three directives are spelled out because default-src does not cover them.
const QByteArray WebReply::kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
    "manifest-src 'self'; base-uri 'none'; form-action 'self'; frame-ancestors 'none'";

namespace {

// A status without a case still gets a well-formed status line, with a placeholder phrase.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 202:
        return "Accepted";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Content Too Large";
    case 421:
        return "Misdirected Request";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

} // namespace

WebReply WebReply::json(int status, const QJsonObject& object) {
    WebReply reply;
    reply.status = status;
    reply.contentType = "application/json; charset=utf-8";
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

WebReply WebReply::error(int status, const char* word) {
    return json(status, QJsonObject{{QStringLiteral("error"), QString::fromLatin1(word)}});
}

// Returns the reply itself so calls can be chained. A name added twice is sent twice.
WebReply& WebReply::withHeader(QByteArray name, QByteArray value) {
    headers.append({std::move(name), std::move(value)});
    return *this;
}

QByteArray WebReply::serialize(bool headOnly) const {
    QByteArray out;
    out.reserve(512 + (headOnly ? 0 : body.size()));
    out += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    if (!contentType.isEmpty())
        out += "Content-Type: " + contentType + "\r\n";
    // Counts the body even when it is left out for HEAD: error(404, "not_found") gives 21 either
    // way.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: " + cacheControl + "\r\n";
    out += "X-Content-Type-Options: nosniff\r\n";
    out += "Content-Security-Policy: " + kContentSecurityPolicy + "\r\n";
    out += "Referrer-Policy: no-referrer\r\n";
    out += "X-Frame-Options: DENY\r\n";
    for (const auto& [name, value] : headers)
        out += name + ": " + value + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!headOnly)
        out += body;
    return out;
}

// An error body that is not a JSON object, or has no such string, also gives an empty word.
QString WebReply::errorWord() const {
    if (status < 400)
        return {};
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("error")).toString();
}
