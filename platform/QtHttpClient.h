#pragma once

#include "platform/HttpClient.h"

#include <QNetworkAccessManager>

// The HTTP client over QNetworkAccessManager. Redirects are followed only to addresses no less
// safe than the first (no HTTPS to HTTP).
class QtHttpClient : public HttpClient {
public:
    QtHttpClient();

    QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds deadline, qint64 maxBytes) override;

private:
    QNetworkAccessManager _manager;
};
