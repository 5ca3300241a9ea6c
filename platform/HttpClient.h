#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>
#include <chrono>
#include <stdexcept>

// A complete HTTP response, whatever its status.
struct HttpResponse {
    int statusCode = 0;
    QByteArray body;
};

// No response: no connection, a name that does not resolve, TLS, the deadline passed, or a body
// larger than the caller allows.
class HttpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One GET at a time, each with an overall deadline.
class HttpClient {
public:
    virtual ~HttpClient() = default;

    // The whole response must arrive within `deadline` and its body must not exceed `maxBytes`, or
    // the request is aborted. Throws HttpError when no acceptable response arrives.
    virtual QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds deadline, qint64 maxBytes) = 0;
};
