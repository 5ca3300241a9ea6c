#pragma once

// What stands in for the operating system around the application in the pictures.

#include "platform/HttpClient.h"
#include "platform/NetworkInterfaceLister.h"
#include "platform/ProcessRunner.h"
#include "platform/QtStatusItem.h"
#include "platform/UrlOpener.h"

#include <QCoroFuture>
#include <QFuture>
#include <QList>
#include <QPromise>
#include <memory>

// The real tray item, on a desktop that has a tray (the offscreen platform has none).
class SceneStatusItem : public QtStatusItem {
public:
    bool isAvailable() const override { return true; }
};

// The interfaces the system would list.
class SceneInterfaceLister : public NetworkInterfaceLister {
public:
    Result<QList<NetworkInterfaceEntry>> interfaces() const override { return entries; }

    QList<NetworkInterfaceEntry> entries;
};

// Answers the update check with a version file, or, without one, holds every request until
// `releaseAll`, as a server that is slow to answer.
class SceneHttpClient : public HttpClient {
public:
    QCoro::Task<HttpResponse> get(QUrl, std::chrono::milliseconds, qint64) override {
        if (!latestVersion.isEmpty())
            co_return HttpResponse{200, latestVersion.toUtf8() + '\n'};
        auto held = std::make_shared<QPromise<void>>();
        held->start();
        _held.append(held);
        co_await held->future();
        throw HttpError("no answer");
    }

    // Lets every held request end (without an answer) while its callers are still there.
    void releaseAll() {
        for (const auto& held : std::as_const(_held))
            held->finish();
        _held.clear();
    }

    QString latestVersion;

private:
    QList<std::shared_ptr<QPromise<void>>> _held;
};

// Starts nothing: a system with none of the programs the services ask for.
class SceneProcessRunner : public ProcessRunner {
public:
    QCoro::Task<ProcessResult> run(QString program, QStringList, ProcessOptions) override {
        ProcessResult result;
        result.errorString = program + QStringLiteral(": not on this system");
        co_return result;
    }
    Result<void> startAndForget(const QString& program, const QStringList&) override {
        return refuse(program);
    }
    Result<void> startDetached(const QString& program, const QStringList&, const QString&) override {
        return refuse(program);
    }

private:
    static Result<void> refuse(const QString& program) {
        return Failure{program + QStringLiteral(": not on this system")};
    }
};

// Opens nothing: the pictures never start a browser.
class SceneUrlOpener : public UrlOpener {
public:
    bool canOpen(const QUrl&) const override { return false; }
    bool open(const QUrl&) override { return false; }
};
