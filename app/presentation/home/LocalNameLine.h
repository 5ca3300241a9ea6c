#pragma once

#include <QString>
#include <QWidget>
#include <optional>

class QLabel;
class QToolButton;

// The computer's ".local" name under the IP address, with a copy button: an address the phone can
// keep when the IP changes. Hidden while the name does not resolve. Copying says
// "{label} copied to clipboard" with the label "discovery.localName".
class LocalNameLine : public QWidget {
    Q_OBJECT
public:
    // Lines the name up with the IP address's value, past its icon.
    static constexpr int kIndent = 28;
    static constexpr int kCopyIconSize = 16;

    explicit LocalNameLine(QWidget* parent = nullptr);

    void setName(const std::optional<QString>& name);
    std::optional<QString> name() const { return _name; }
    QLabel* nameLabel() const { return _label; }
    QToolButton* copyButton() const { return _copy; }

    void copyToClipboard();

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void restyle();

    std::optional<QString> _name;
    QLabel* _label;
    QToolButton* _copy;
};
