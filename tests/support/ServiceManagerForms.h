/*
 * Lets one parameterized GoogleTest suite run against both the launchd and the systemd manager.
 * The generator supplies the two forms, and the name function labels each test run with its form.
 * A test builds its manager through the form's factory and can compare the command that was run
 * with the form's program and arguments.
 */
#pragma once

#include "app/services/standalone/LaunchdServiceManager.h"
#include "app/services/standalone/SystemdServiceManager.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace halvane::test {

// One of the two service managers, with the start command it sends, for tests run once per form.
struct ServiceManagerForm {
    const char* name;
    // A factory rather than a ready object, so each test can pass its own root and programs.
    std::function<std::unique_ptr<ServiceManager>(const QString& root, const SystemPrograms&)> make;
    QString program;
    QStringList startArguments;
};

inline auto everyServiceManagerForm() {
    return testing::Values(ServiceManagerForm{"launchd",
                                              [](const QString& root, const SystemPrograms& programs) {
                                                  return std::make_unique<LaunchdServiceManager>(root, programs);
                                              },
                                              "launchctl", QStringList{"kickstart", "system/com.halvane.server"}},
                           ServiceManagerForm{"systemd",
                                              [](const QString& root, const SystemPrograms& programs) {
                                                  return std::make_unique<SystemdServiceManager>(root, programs);
                                              },
                                              "systemctl", QStringList{"start", "com.halvane.server.service"}});
}

// GoogleTest accepts only letters, digits and underscores here, and names must be unique within
// the suite.
inline std::string serviceManagerFormName(const testing::TestParamInfo<ServiceManagerForm>& info) {
    return info.param.name;
}

} // namespace halvane::test
