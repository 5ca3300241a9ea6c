/*
 * Builds the diagnostic report as a list of labelled lines in a fixed order, from facts read
 * afresh at each call: the UTC clock, the bundle version, the system, Qt, the locale and the
 * palette. The caller supplies the error text, which goes last, and optionally a way to read the
 * application's language. Nothing is kept between calls.
 */
#include "app/core/AppErrorInfo.h"

#include "app/core/AppVersion.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QLocale>
#include <QPalette>
#include <QStringList>
#include <QSysInfo>

namespace {

QString operatingSystemName() {
#ifdef Q_OS_MACOS
    return QStringLiteral("macos");
#else
    return QSysInfo::kernelType();
#endif
}

QString operatingSystemVersion() {
    return QStringLiteral("%1 (kernel %2)").arg(QSysInfo::prettyProductName(), QSysInfo::kernelVersion());
}

// Qt 6.4 has no colour-scheme query: a dark window background means a dark theme.
bool systemThemeIsDark() {
    // Without a GUI application object there is no palette to read, so the theme is reported as
    // light.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

QString AppErrorInfo::collect(const QString& error, const std::optional<Context>& context) {
    QStringList lines;
    lines << QStringLiteral("Timestamp: %1").arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs));
    lines << QStringLiteral("Version: %1").arg(bundleVersion());
    lines << QStringLiteral("Platform: %1 %2").arg(operatingSystemName(), operatingSystemVersion());
    lines << QStringLiteral("Runtime: Qt %1 (C++ %2)").arg(QString::fromLatin1(qVersion())).arg(__cplusplus);
    lines << QStringLiteral("Device locale: %1").arg(QLocale::system().name());
    lines << QStringLiteral("Theme: %1")
                 .arg(systemThemeIsDark() ? QStringLiteral("dark") : QStringLiteral("light"));
    if (context) {
        QString locale = QStringLiteral("unknown");
        // The report must come out even when the language cannot be read: a throw, like an empty
        // function, leaves "unknown".
        try {
            if (context->appLocale)
                locale = context->appLocale();
        } catch (...) {
            locale = QStringLiteral("unknown");
        }
        lines << QStringLiteral("App locale: %1").arg(locale);
    }
    lines << QStringLiteral("Error: %1").arg(error);
    // join puts breaks between the lines only, so the last one gets its own here.
    return lines.join(u'\n') + u'\n';
}
