#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

class CopyButton;

// One fact to type into the phone: the label above a line with the icon, the value as
// selectable text and, when copyable and not empty, a copy button. An empty value shows "-".
// The copy button puts the value on the clipboard and says "{label} copied to clipboard", in the
// language shown, for 2 seconds where it covers nothing of the page.
class InfoRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int kIconSize = 20;
    static constexpr const char* kEmptyValue = "-";

    InfoRow(QString iconName, QString label, QString value, bool copyable, QWidget* parent = nullptr);

    // The label as displayed (translated by the owner).
    void setLabel(const QString& label);
    void setValue(const QString& value);
    void setCopyable(bool copyable);

    QString label() const { return _label; }
    QString value() const { return _value; }
    // What the value line shows ("-" for an empty value).
    QString shownValue() const { return _valueLabel->text(); }
    bool showsCopyButton() const;
    CopyButton* copyButton() const { return _copy; }

    void copyToClipboard();

private:
    void refresh();
    void restyle();

    QString _iconName;
    QString _label;
    QString _value;
    bool _copyable;
    QLabel* _labelLabel;
    QLabel* _icon;
    QLabel* _valueLabel;
    CopyButton* _copy;
};
