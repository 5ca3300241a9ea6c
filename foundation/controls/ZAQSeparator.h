#pragma once

#include <QWidget>

// An empty vertical gap of a fixed height and no width.
class ZAQSeparator : public QWidget {
    Q_OBJECT
public:
    explicit ZAQSeparator(int height, QWidget* parent = nullptr);

    int gap() const { return _height; }
    QSize sizeHint() const override { return QSize(0, _height); }

private:
    int _height;
};
