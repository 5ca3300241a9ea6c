/*
 * Implements the host's three interfaces in one object, so a test can register it for all of them
 * and read a single list of calls. Every operation goes through `record`, which notes the call and
 * then throws if a failure is set; the boolean queries go through `answer`, which builds on
 * `record` and returns `enabled`.
 */
#pragma once

#include "host/bridge/AppLifecycleApi.h"
#include "host/bridge/LaunchAtStartupApi.h"
#include "host/bridge/PowerCommandsApi.h"

#include <QStringList>

#include <exception>

// One stand-in for the host's three implementations: records each operation, answers
// `enabled` for the boolean queries, and throws `failure` instead when it is set.
class FakeHostApis : public host::PowerCommandsApi,
                     public host::LaunchAtStartupApi,
                     public host::AppLifecycleApi {
public:
    QCoro::Task<void> shutdown() override { return record("shutdown"); }
    QCoro::Task<void> restart() override { return record("restart"); }
    QCoro::Task<void> sleep() override { return record("sleep"); }

    QCoro::Task<bool> launchAtStartupIsEnabled() override { return answer("launchAtStartupIsEnabled"); }
    QCoro::Task<void> launchAtStartupSetEnabled(bool value) override {
        // The argument becomes part of the recorded text, so a test can see which value arrived.
        return record(QString("launchAtStartupSetEnabled(%1)").arg(value ? "true" : "false"));
    }
    QCoro::Task<bool> checkAndConsumeLoginItemLaunch() override {
        return answer("checkAndConsumeLoginItemLaunch");
    }
    QCoro::Task<void> markNextLaunchAsLoginItem() override { return record("markNextLaunchAsLoginItem"); }

    QCoro::Task<void> allowTermination() override { return record("allowTermination"); }
    QCoro::Task<void> terminateApp() override { return record("terminateApp"); }
    QCoro::Task<void> showInDock() override { return record("showInDock"); }
    QCoro::Task<void> hideFromDock() override { return record("hideFromDock"); }

    QStringList calls;
    bool enabled = false;
    // Can hold an exception of any type. It stays set after a throw, so every later operation
    // fails too until it is cleared.
    std::exception_ptr failure;

private:
    // The call is noted before the throw, so a failed operation still appears in `calls`. The text
    // is taken by value, because a reference kept by a coroutine could outlive the caller's
    // string.
    QCoro::Task<void> record(QString call) {
        calls << call;
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    QCoro::Task<bool> answer(QString call) {
        // Awaited first, so a set failure leaves here and no answer is given.
        co_await record(std::move(call));
        co_return enabled;
    }
};
