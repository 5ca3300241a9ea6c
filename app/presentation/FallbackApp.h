#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The whole application when the start failed: what happened, the report to copy, whom to
// contact, and Quit, which ends the process with status 1. English only, in the light theme:
// nothing of the application (languages, settings, theme) can be relied on at this point.
class FallbackApp : public QWidget {
    Q_OBJECT
public:
    // An empty `supportEmail` leaves the contact line out.
    FallbackApp(const QString& error, const QString& supportEmail, QWidget* parent = nullptr);

    QString report() const;
    QPushButton* quitButton() const { return _quitButton; }

protected:
    // Closing the window is the same as Quit: a hidden fallback would leave a process with no
    // way out.
    void closeEvent(QCloseEvent* event) override;

private:
    void quit();

    QLabel* _report = nullptr;
    QPushButton* _quitButton = nullptr;
};
