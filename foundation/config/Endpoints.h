#pragma once

#include "foundation/config/FirebaseOptions.h"

#include <QString>
#include <QUrl>

class LoggerService;

// The addresses outside the application, read at start from the bundle's "endpoints.json":
//   {"updateVersionFileUrl": "", "downloadPageUrl": "", "docsBaseUrl": "", "remoteConfigUrl": "",
//    "playStoreUrl": "", "appStoreUrl": "", "supportEmail": "",
//    "firebase": {"apiKey": "", "appId": "", "messagingSenderId": "", "projectId": "",
//                 "storageBucket": "", "bundleId": ""}}
// An empty (or missing, or unusable) address turns its feature off; `load` says so in one line
// per address. Addresses must be http, https or file URLs.
struct Endpoints {
    QUrl updateVersionFileUrl;
    QUrl downloadPageUrl;
    // Empty: the documentation shipped in the bundle.
    QUrl docsBaseUrl;
    QUrl remoteConfigUrl;
    QUrl playStoreUrl;
    QUrl appStoreUrl;
    QString supportEmail;
    FirebaseOptions firebase;

    static constexpr const char* kFileName = "endpoints.json";

    // Reads the file; a missing or broken file leaves every address empty (and says so).
    static Endpoints load(const QString& filePath, LoggerService& logger);
};
