#pragma once

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

namespace halvane::test {

// Answers every dotted text key with "<prefix><key>", so a test sees which keys a widget shows
// and that it redraws when another translator (language) is installed. Plain texts without a
// dot are left alone, as a real table would not hold them.
class PrefixTranslator : public QTranslator {
public:
    explicit PrefixTranslator(QString prefix)
        : _prefix(std::move(prefix)) {}

    QString translate(const char*, const char* sourceText, const char* = nullptr, int = -1) const override {
        const QString key = QString::fromUtf8(sourceText);
        return key.contains('.') ? _prefix + key : QString();
    }
    bool isEmpty() const override { return false; }

private:
    QString _prefix;
};

// Installs a translator for the life of a test.
class ScopedTranslator {
public:
    explicit ScopedTranslator(QTranslator& translator)
        : _translator(translator) {
        QCoreApplication::installTranslator(&_translator);
    }
    ~ScopedTranslator() { QCoreApplication::removeTranslator(&_translator); }

private:
    QTranslator& _translator;
};

} // namespace halvane::test
