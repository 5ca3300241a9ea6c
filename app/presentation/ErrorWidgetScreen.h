#pragma once

#include <QWidget>

class QLabel;

// Stands in for a part of a screen that failed to build; the rest of the window keeps working.
class ErrorWidgetScreen : public QWidget {
    Q_OBJECT
public:
    // An empty `supportEmail` leaves the contact line out.
    ErrorWidgetScreen(const QString& error, const QString& supportEmail, QWidget* parent = nullptr);

    QString report() const;

private:
    QLabel* _report = nullptr;
};
