#pragma once

// The pieces the two error screens share: the report a user can select and copy, and the
// developer's address when one is configured.
#include <QFont>
#include <QFontDatabase>
#include <QLabel>

namespace error_report {

inline QFont pixelFont(int pixels, bool bold = false) {
    QFont font;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

inline QLabel* reportLabel(const QString& report, int pixels, QWidget* parent) {
    auto* label = new QLabel(report, parent);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(pixels);
    label->setFont(mono);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setWordWrap(true);
    return label;
}

inline QLabel* contactLabel(const QString& supportEmail, int pixels, QWidget* parent) {
    auto* contact = new QLabel(QStringLiteral("Contact the developer: ") + supportEmail, parent);
    contact->setFont(pixelFont(pixels));
    contact->setStyleSheet(QStringLiteral("color: #757575;"));
    contact->setAlignment(Qt::AlignCenter);
    contact->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return contact;
}

} // namespace error_report
