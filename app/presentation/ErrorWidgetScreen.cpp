#include "app/presentation/ErrorWidgetScreen.h"

#include "app/core/AppErrorInfo.h"
#include "app/presentation/ErrorIcon.h"

#include <QFontDatabase>
#include <QLabel>
#include <QVBoxLayout>

namespace {

QFont pixelFont(int pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

ErrorWidgetScreen::ErrorWidgetScreen(const QString& error, const QString& supportEmail, QWidget* parent)
    : QWidget(parent) {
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

    _report = new QLabel(AppErrorInfo::collect(error), this);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(10);
    _report->setFont(mono);
    _report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    _report->setWordWrap(true);
    column->addWidget(_report);

    if (!supportEmail.isEmpty()) {
        auto* contact = new QLabel(QStringLiteral("Contact the developer: ") + supportEmail, this);
        contact->setFont(pixelFont(11));
        contact->setStyleSheet(QStringLiteral("color: #757575;"));
        contact->setAlignment(Qt::AlignCenter);
        contact->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        column->addWidget(contact);
    }
    outer->addLayout(column);
    outer->addStretch();
}

QString ErrorWidgetScreen::report() const {
    return _report->text();
}
