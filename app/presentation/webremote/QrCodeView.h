#pragma once

#include "app/presentation/webremote/QrCode.h"

#include <QString>
#include <QWidget>

// A QR code drawn dark on a white tile that holds its quiet zone, in both themes (scanners want
// dark on light), filling the tile with crisp square modules.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQuietModules = 4;
    static constexpr int kCornerRadius = 12;

    explicit QrCodeView(int side, QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return _text; }
    const QrCode& code() const { return _code; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString _text;
    QrCode _code;
};
