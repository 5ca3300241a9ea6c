/*
 * Builds the panel that takes the place of a failed part: an icon, a title, the collected error
 * report and, when there is an address, a contact line. The constructor does all the work and
 * nothing changes afterwards. report() reads the text back from the label, so the widget keeps no
 * second copy that could drift from what the user sees.
 */
#include "app/presentation/ErrorWidgetScreen.h"

#include "app/core/AppErrorInfo.h"
#include "app/presentation/ErrorIcon.h"
#include "app/presentation/ErrorReportParts.h"

#include <QLabel>
#include <QVBoxLayout>

using error_report::pixelFont;

ErrorWidgetScreen::ErrorWidgetScreen(const QString& error, const QString& supportEmail, QWidget* parent)
    : QWidget(parent) {
    // The stretches added before and after the column share the spare height equally, which is
    // what centres it.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    outer->addStretch();

    // The column is only as tall as its content, centred in the space of the failed part.
    auto* column = new QVBoxLayout;
    column->setSpacing(12);
    column->addWidget(new ErrorIcon(QColor(0xFB, 0x8C, 0x00), 48, this), 0, Qt::AlignHCenter);

    auto* title = new QLabel(QStringLiteral("Something went wrong"), this);
    title->setFont(pixelFont(16, true));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    _report = error_report::reportLabel(AppErrorInfo::collect(error), 10, this);
    column->addWidget(_report);
    if (!supportEmail.isEmpty())
        column->addWidget(error_report::contactLabel(supportEmail, 11, this));
    outer->addLayout(column);
    outer->addStretch();
}

QString ErrorWidgetScreen::report() const {
    return _report->text();
}
