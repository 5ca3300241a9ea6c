/*
 * Flattens a JSON file of nested texts into one table and looks texts up there by dotted key.
 */
#include "tools/screenshots/SceneTranslator.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// With an empty prefix, {"logs": {"clear": "Clear"}} gives "logs.clear" -> "Clear"; numbers and
// arrays are dropped.
void flatten(const QJsonObject& object, const QString& prefix, QHash<QString, QString>& out) {
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QString key = prefix.isEmpty() ? it.key() : prefix + '.' + it.key();
        if (it->isObject())
            flatten(it->toObject(), key, out);
        else if (it->isString())
            out.insert(key, it->toString());
    }
}

} // namespace

bool SceneTranslator::loadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    // Cleared only after a successful parse, so a failed load keeps the earlier texts.
    _texts.clear();
    flatten(document.object(), {}, _texts);
    return true;
}

QString SceneTranslator::translate(const char*, const char* sourceText, const char*, int) const {
    return _texts.value(QString::fromUtf8(sourceText));
}
