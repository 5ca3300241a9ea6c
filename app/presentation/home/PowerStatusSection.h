#pragma once

#include "app/models/ServerStatus.h"

#include <QLabel>
#include <QWidget>

class PowerStatusIndicator;

// The left part of the main card, 160 wide: the status indicator above the status text.
class PowerStatusSection : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 160;

    explicit PowerStatusSection(ServerStatus status, QWidget* parent = nullptr);

    void setStatus(ServerStatus status);
    PowerStatusIndicator* indicator() const { return _indicator; }
    QString statusText() const { return _text->text(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void restyle();

    ServerStatus _status;
    PowerStatusIndicator* _indicator;
    QLabel* _text;
};
