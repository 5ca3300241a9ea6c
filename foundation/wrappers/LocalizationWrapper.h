#pragma once

#include <QPointer>
#include <QString>
#include <QTranslator>
#include <QWidget>

// Puts the localization facility above a child: the translator that answers every key is installed
// in the application while this widget lives, so everything below it draws translated texts and
// redraws on a language change. `translationsPath` is where the facility reads its tables
// ("assets/translations" for the root screen).
class LocalizationWrapper : public QWidget {
    Q_OBJECT
public:
    LocalizationWrapper(QWidget* child, QString translationsPath, QTranslator* translator,
                        QWidget* parent = nullptr);
    ~LocalizationWrapper() override;

    QString translationsPath() const { return _translationsPath; }
    QTranslator* translator() const { return _translator; }
    QWidget* child() const { return _child; }

private:
    QWidget* _child;
    QString _translationsPath;
    QPointer<QTranslator> _translator;
};
