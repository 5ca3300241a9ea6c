/*
 * Elides text and, while recording is on, notes each cut text once in a single process-wide record
 * that has no locking.
 */
#include "foundation/controls/TextFit.h"

#include <utility>

namespace textFit {
namespace {

struct Record {
    bool on = false;
    QStringList cut;
};

Record& record() {
    static Record instance;
    return instance;
}

} // namespace

QString elided(const QFontMetrics& metrics, const QString& text, Qt::TextElideMode mode, int width) {
    QString shown = metrics.elidedText(text, mode, width);
    if (record().on && shown != text && !record().cut.contains(text))
        record().cut << text;
    return shown;
}

void setRecording(bool on) {
    // Switching either way empties the record, so take the texts before turning it off.
    record().on = on;
    record().cut.clear();
}

QStringList takeElided() {
    return std::exchange(record().cut, {});
}

} // namespace textFit
