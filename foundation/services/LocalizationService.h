#pragma once

#include "foundation/locales/LocalizationFacility.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

class LoggerService;

// The foundation's hold on the translations: waits for the localization facility at start and
// remembers the last failed load of a translation file, so the home screen can tell the user.
class LocalizationService : public QObject {
    Q_OBJECT
public:
    LocalizationService(LoggerService& logger, QStringList supportedLocales,
                        QString fallbackLocale = QStringLiteral("en"), QObject* parent = nullptr);

    // The facility whose saved state `init` waits for; set by whoever creates it. A language
    // choice it cannot remember is logged.
    void setFacility(LocalizationFacility* facility);
    LocalizationFacility* facility() const { return _facility; }

    QCoro::Task<void> init();

    void reportLoadError(const QString& error);
    // The error of the last failed load; none until a load fails.
    const std::optional<QString>& loadError() const { return _loadError; }

    const QStringList& supportedLocales() const { return _supportedLocales; }
    const QString& fallbackLocale() const { return _fallbackLocale; }

    static constexpr const char* kServiceName = "Localization Service";

private:
    LoggerService& _logger;
    QStringList _supportedLocales;
    QString _fallbackLocale;
    // Guarded: a facility may go before the service, and a stale one must not be touched.
    QPointer<LocalizationFacility> _facility;
    std::optional<QString> _loadError;
};
