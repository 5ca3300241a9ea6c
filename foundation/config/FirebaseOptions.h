#pragma once

#include <QString>

// The options of the application's cloud project. Read from the bundle's settings, never
// written in the source; empty when the project has none.
struct FirebaseOptions {
    QString apiKey;
    QString appId;
    QString messagingSenderId;
    QString projectId;
    QString storageBucket;
    QString bundleId;
};
