#pragma once

#include "foundation/config/FirebaseOptionsProvider.h"

#include <QString>
#include <QStringList>
#include <memory>

// What the application hands the foundation library.
struct FoundationConfig {
    std::shared_ptr<FirebaseOptionsProvider> firebaseOptionsProvider;
    // Language codes in the order of the language list.
    QStringList supportedLocales;
    QString fallbackLocale = QStringLiteral("en");
    QString translationsPath = QStringLiteral("assets/translations");
    // Read by no part of the desktop application; kept for the library's other users.
    bool isDesktop = true;
};
