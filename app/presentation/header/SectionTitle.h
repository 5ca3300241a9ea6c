#pragma once

#include <QByteArray>
#include <QString>
#include <QWidget>

class QLabel;

// An icon in the primary colour and a heading beside it, translated from a key or literal.
class SectionTitle : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 18;

    // An empty `key` shows `literal` as it stands.
    SectionTitle(QString iconName, QByteArray key, QString literal = {}, QWidget* parent = nullptr);

    QString text() const;
    QString iconName() const { return _iconName; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QString _iconName;
    QByteArray _key;
    QString _literal;
    QLabel* _icon;
    QLabel* _label;
};
