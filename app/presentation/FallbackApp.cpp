/*
 * Builds a self-contained window for a failed start and turns each way of leaving it into the end
 * of the event loop. The constructor lays out icon, titles, report box, optional contact line and
 * button in one centred column, with fixed English texts and colours. The button's click and the
 * window's close request both end in quit(), so they give the same exit status. report() reads the
 * text back from the label on screen.
 */
#include "app/presentation/FallbackApp.h"

#include "app/core/AppErrorInfo.h"
#include "app/presentation/ErrorIcon.h"
#include "app/presentation/ErrorReportParts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using error_report::pixelFont;

namespace {

// Sets six roles for all colour groups, so active, inactive and disabled widgets look alike. Roles
// not named here still come from the application's palette.
QPalette lightPalette() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
    palette.setColor(QPalette::Base, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::Text, QColor(0x21, 0x21, 0x21));
    palette.setColor(QPalette::Button, QColor(0xFF, 0xFF, 0xFF));
    palette.setColor(QPalette::ButtonText, QColor(0xD3, 0x2F, 0x2F));
    return palette;
}

} // namespace

FallbackApp::FallbackApp(const QString& error, const QString& supportEmail, QWidget* parent)
    : QWidget(parent) {
    setWindowTitle(QStringLiteral("Halvane Desktop"));
    setPalette(lightPalette());
    // Makes the widget fill itself with the Window colour set above, also when it is placed inside
    // a parent.
    setAutoFillBackground(true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(16);
    column->addStretch();

    auto* icon = new ErrorIcon(QColor(0xD3, 0x2F, 0x2F), 64, this);
    column->addWidget(icon, 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Halvane failed to start"), this);
    title->setFont(pixelFont(20, true));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto* subtitle = new QLabel(QStringLiteral("An unexpected error occurred during startup."), this);
    subtitle->setFont(pixelFont(14));
    subtitle->setAlignment(Qt::AlignCenter);
    column->addWidget(subtitle);

    auto* box = new QFrame(this);
    // The style sheet selects by this name, so the border and background stay on the frame and do
    // not cascade to the report label inside it. Renaming one without the other drops the styling.
    box->setObjectName(QStringLiteral("reportBox"));
    box->setStyleSheet(QStringLiteral("#reportBox { background: #F5F5F5; border: 1px solid #BDBDBD; "
                                      "border-radius: 8px; }"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    _report = error_report::reportLabel(AppErrorInfo::collect(error), 11, box);
    boxLayout->addWidget(_report);
    column->addWidget(box);
    if (!supportEmail.isEmpty())
        column->addWidget(error_report::contactLabel(supportEmail, 12, this));

    _quitButton = new QPushButton(QStringLiteral("Quit"), this);
    _quitButton->setStyleSheet(
        QStringLiteral("QPushButton { border: 1px solid #D32F2F; border-radius: 4px; "
                       "padding: 6px 20px; color: #D32F2F; background: transparent; }"));
    connect(_quitButton, &QPushButton::clicked, this, &FallbackApp::quit);
    column->addWidget(_quitButton, 0, Qt::AlignHCenter);
    column->addStretch();
}

QString FallbackApp::report() const {
    return _report->text();
}

void FallbackApp::closeEvent(QCloseEvent* event) {
    // An accepted close would hide the window at once; ignoring it keeps the report visible until
    // the loop has ended.
    event->ignore();
    quit();
}

// exit() makes the running event loop return 1. It has no effect before the loop has started, so
// the window relies on being shown under a running loop.
void FallbackApp::quit() {
    // The host refuses plain quit requests; ending the event loop with a status is ours.
    QCoreApplication::exit(1);
}
