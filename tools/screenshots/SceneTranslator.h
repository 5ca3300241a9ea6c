#pragma once

#include <QHash>
#include <QTranslator>

// Answers text keys from one language's JSON table (nested objects become dotted keys), so the
// pictures show real texts. The application uses the localization facility instead.
class SceneTranslator : public QTranslator {
public:
    bool loadFile(const QString& path);
    QString translate(const char* context, const char* sourceText, const char* disambiguation = nullptr,
                      int n = -1) const override;
    bool isEmpty() const override { return _texts.isEmpty(); }

private:
    QHash<QString, QString> _texts;
};
