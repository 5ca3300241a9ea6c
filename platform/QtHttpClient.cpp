#include "platform/QtHttpClient.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

QtHttpClient::QtHttpClient() {
    _manager.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

QCoro::Task<HttpResponse> QtHttpClient::get(QUrl url, std::chrono::milliseconds deadline, qint64 maxBytes) {
    QNetworkRequest request(url);
    // The manager owns the reply; a manager that goes away first takes it along.
    const QPointer<QNetworkReply> reply = _manager.get(request);
    const auto release = qScopeGuard([&reply] {
        if (reply)
            reply->deleteLater();
    });

    // A transfer time-out only limits silence between bytes; the deadline covers the whole reply.
    bool timedOut = false;
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply.data(), [&timedOut, r = reply.data()] {
        timedOut = true;
        r->abort();
    });
    timer.start(deadline);

    // The reply keeps the whole body in memory: stop as soon as it announces or brings more than
    // the caller takes, so an endless or huge body costs no more than the cap.
    bool tooLarge = false;
    QObject::connect(reply.data(), &QNetworkReply::downloadProgress, reply.data(),
                     [&tooLarge, maxBytes, r = reply.data()](qint64 received, qint64 total) {
                         if (received > maxBytes || total > maxBytes) {
                             tooLarge = true;
                             r->abort();
                         }
                     });

    co_await qCoro(reply.data()).waitForFinished();
    timer.stop();

    if (tooLarge)
        throw HttpError(QStringLiteral("the response from %1 is larger than %2 bytes")
                            .arg(url.toDisplayString())
                            .arg(maxBytes)
                            .toStdString());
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
