/*
 * Reads the endpoints JSON into an Endpoints value, logging what is left out instead of failing.
 * The URL table drives one loop that looks up a key, checks the address and stores it through a
 * member pointer; the support address and the cloud options are read separately after it. When the
 * file can't be opened or parsed, the same steps run on an empty object, so everything stays empty
 * and each address is still reported.
 */
#include "foundation/config/Endpoints.h"

#include "foundation/services/LoggerService.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

const QString tag = QStringLiteral("Endpoints");

// Ties a JSON key to the member it fills. An address gets loaded by the loop in `load` only if it
// has a row in the table below.
struct UrlField {
    const char* key;
    QUrl Endpoints::*field;
    const char* feature; // what an empty value turns off
};

constexpr UrlField kUrlFields[] = {
    {"updateVersionFileUrl", &Endpoints::updateVersionFileUrl, "update checks report that they cannot check"},
    {"downloadPageUrl", &Endpoints::downloadPageUrl, "the update dialog links to no download page"},
    {"docsBaseUrl", &Endpoints::docsBaseUrl, "the documentation shipped in the bundle is used"},
    {"remoteConfigUrl", &Endpoints::remoteConfigUrl, "remote configuration uses its defaults only"},
    {"playStoreUrl", &Endpoints::playStoreUrl, "the Play Store button is disabled"},
    {"appStoreUrl", &Endpoints::appStoreUrl, "the App Store button is disabled"},
};

// An address without a scheme, such as "example/docs", parses as a valid relative URL, so validity
// alone is not enough and the scheme is checked as well.
bool isUsableUrl(const QUrl& url) {
    const QString scheme = url.scheme();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http") ||
                             (scheme == QLatin1String("file") && url.isLocalFile()));
}

} // namespace

Endpoints Endpoints::load(const QString& filePath, LoggerService& logger) {
    Endpoints endpoints;
    QJsonObject json;
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) {
        logger.log(QStringLiteral("⚠️ No endpoints file at %1: %2").arg(filePath, file.errorString()),
                   tag, LogLevel::warning);
    } else {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (!document.isObject())
            logger.log(QStringLiteral("⚠️ Endpoints file %1 is not a JSON object: %2")
                           .arg(filePath, error.errorString()),
                       tag, LogLevel::warning);
        // For a document that is not an object this yields an empty one, so the code below needs
        // no separate failure path.
        json = document.object();
    }

    for (const UrlField& entry : kUrlFields) {
        const QString key = QString::fromLatin1(entry.key);
        // A value that is not a string, such as a number, becomes empty here and is reported as
        // not configured.
        const QString text = json.value(key).toString().trimmed();
        // Strict mode rejects malformed text instead of repairing it as the default tolerant mode
        // would. Blanks at the ends are already trimmed and do no harm.
        const QUrl url(text, QUrl::StrictMode);
        if (!text.isEmpty() && isUsableUrl(url)) {
            endpoints.*entry.field = url;
            continue;
        }
        const QString reason = text.isEmpty() ? QStringLiteral("not configured")
                                              : QStringLiteral("not a usable address (%1)").arg(text);
        logger.log(QStringLiteral("ℹ️ %1 %2: %3").arg(key, reason, QString::fromLatin1(entry.feature)),
                   tag, LogLevel::info);
    }

    // Only a rough shape check: one "@", no white space, and a dot with text on both sides after
    // the "@". "a@b" fails for want of the dot, and so does the empty text of a missing key.
    static const QRegularExpression mailAddress(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    const QString email = json.value(QStringLiteral("supportEmail")).toString().trimmed();
    if (mailAddress.match(email).hasMatch())
        endpoints.supportEmail = email;
    else
        logger.log(QStringLiteral("ℹ️ supportEmail not configured: no contact address is shown"), tag,
                   LogLevel::info);

    // A missing section gives an empty object and thus empty options; unlike the addresses,
    // nothing is logged for them.
    const QJsonObject firebase = json.value(QStringLiteral("firebase")).toObject();
    endpoints.firebase = FirebaseOptions{
        firebase.value(QStringLiteral("apiKey")).toString(),
        firebase.value(QStringLiteral("appId")).toString(),
        firebase.value(QStringLiteral("messagingSenderId")).toString(),
        firebase.value(QStringLiteral("projectId")).toString(),
        firebase.value(QStringLiteral("storageBucket")).toString(),
        firebase.value(QStringLiteral("bundleId")).toString(),
    };
    return endpoints;
}
