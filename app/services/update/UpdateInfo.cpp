#include "app/services/update/UpdateInfo.h"

#include <QStringList>
#include <algorithm>

namespace {

qint64 partValue(const QStringList& parts, qsizetype index) {
    if (index >= parts.size())
        return 0;
    bool ok = false;
    const qint64 value = parts[index].toLongLong(&ok);
    return ok ? value : 0;
}

} // namespace

int UpdateInfo::compareVersions(const QString& a, const QString& b) {
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    const qsizetype length = std::max(left.size(), right.size());
    for (qsizetype i = 0; i < length; ++i) {
        const qint64 difference = partValue(left, i) - partValue(right, i);
        if (difference != 0)
            return difference > 0 ? 1 : -1;
    }
    return 0;
}
