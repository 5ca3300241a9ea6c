#pragma once

#include "platform/HttpClient.h"

#include <QList>
#include <QUrl>
#include <optional>

namespace halvane::test {

// Answers every GET with the response set here, or throws `failure` when it is set.
class FakeHttpClient : public HttpClient {
public:
    struct Request {
        QUrl url;
        std::chrono::milliseconds deadline;
        qint64 maxBytes;
    };

    QCoro::Task<HttpResponse> get(QUrl url, std::chrono::milliseconds deadline, qint64 maxBytes) override {
        requests.append({url, deadline, maxBytes});
        if (failure)
            throw HttpError(failure->toStdString());
        co_return response;
    }

    HttpResponse response{200, {}};
    std::optional<QString> failure;
    QList<Request> requests;
};

} // namespace halvane::test
