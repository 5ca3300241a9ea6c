/*
 * Parses dotted versions into numbers and orders them part by part. The comparison relies on the
 * parser to tell a part that is merely text, which counts as 0, from a number out of range, which
 * spoils the whole version.
 */
#include "app/services/update/UpdateInfo.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>

std::optional<QList<qint64>> UpdateInfo::parseVersion(const QString& version) {
    // The sign is accepted here so that "-1" counts as a number and is refused below, instead of
    // passing as text worth 0.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    QList<qint64> parts;
    for (const QString& text : version.split(u'.')) {
        if (!number.match(text).hasMatch()) {
            parts.append(0);
            continue;
        }
        bool ok = false;
        const qint64 value = text.toLongLong(&ok);
        // ok is false when the digits overflow 64 bits.
        if (!ok || value < 0 || value > kMaxPart)
            return std::nullopt;
        parts.append(value);
    }
    return parts;
}

int UpdateInfo::compareVersions(const QString& a, const QString& b) {
    const std::optional<QList<qint64>> left = parseVersion(a);
    const std::optional<QList<qint64>> right = parseVersion(b);
    if (!left || !right)
        return int(left.has_value()) - int(right.has_value());
    const qsizetype length = std::max(left->size(), right->size());
    for (qsizetype i = 0; i < length; ++i) {
        // For 2.2 against 2.2.1 the missing third part reads as 0, so the result is -1.
        const qint64 l = i < left->size() ? left->at(i) : 0;
        const qint64 r = i < right->size() ? right->at(i) : 0;
        if (l != r)
            return l > r ? 1 : -1;
    }
    return 0;
}
