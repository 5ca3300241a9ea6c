#include "platform/QtHttpClient.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <memory>

QtHttpClient::QtHttpClient() {
    _manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QCoro::Task<HttpResponse> QtHttpClient::get(QUrl url, std::chrono::milliseconds deadline) {
    QNetworkRequest request(url);
    std::unique_ptr<QNetworkReply> reply(_manager.get(request));

    // A transfer time-out only limits silence between bytes; the deadline covers the whole reply.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.get(), [&timedOut, r = reply.get()] {
        timedOut = true;
        r->abort();
    });
    timer.start(deadline);

    co_await qCoro(reply.get()).waitForFinished();
    timer.stop();

    if (timedOut)
        throw HttpError(QStringLiteral("no complete response from %1 within %2 ms")
                            .arg(url.toDisplayString())
                            .arg(deadline.count())
                            .toStdString());
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below 200 are the connection's (refused, closed mid-body, TLS, ...); the ones above
    // belong to an HTTP status, which the caller judges.
    const bool transportFailed = reply->error() != QNetworkReply::NoError && reply->error() < 200;
    if (!status.isValid() || transportFailed)
        throw HttpError(reply->errorString().toStdString());
    co_return HttpResponse{status.toInt(), reply->readAll()};
}
