#pragma once

#include <QWidget>

// A thin line in the theme's outline-variant colour, across (horizontal) or down (vertical).
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
