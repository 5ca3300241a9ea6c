#pragma once

#include <QColor>
#include <QWidget>

// A round sign with an exclamation mark in one colour, drawn at a fixed size: the error screens'
// icon, which must show even when no asset could be loaded.
class ErrorIcon : public QWidget {
    Q_OBJECT
public:
    ErrorIcon(QColor colour, int size, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor _colour;
};
