#include "foundation/theme/AppTheme.h"

#include "foundation/theme/ThemeNotifier.h"

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>
#include <optional>

namespace {

std::optional<AppTheme>& currentSlot() {
    static std::optional<AppTheme> theme;
    return theme;
}

} // namespace

AppTheme::AppTheme(bool dark, ThemeColors colors, TextScale text)
    : _dark(dark)
    , _colors(std::move(colors))
    , _text(text) {}

const AppTheme& AppTheme::lightTheme() {
    static const AppTheme theme(false, ThemeColors::light());
    return theme;
}

const AppTheme& AppTheme::darkTheme() {
    static const AppTheme theme(true, ThemeColors::dark());
    return theme;
}

bool AppTheme::systemPrefersDark() {
    // Read once, before `apply` replaces the platform's palette with ours.
    static const bool dark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    return dark;
}

const AppTheme& AppTheme::forMode(ThemeMode mode) {
    switch (mode) {
    case ThemeMode::light:
        return lightTheme();
    case ThemeMode::dark:
        return darkTheme();
    case ThemeMode::system:
        break;
    }
    return systemPrefersDark() ? darkTheme() : lightTheme();
}

const AppTheme& AppTheme::current() {
    auto& slot = currentSlot();
    return slot ? *slot : lightTheme();
}

QStringList AppTheme::fontFamilies() {
    // DejaVu Sans first for every language: its ascent and descent put the middle of a line on
    // the middle of the letters' body in each script (capitals, the Devanagari headline down to
    // the baseline, the CJK square) within a pixel, where the Devanagari or CJK font first would
    // put Latin and Devanagari text low. Noto Sans CJK has a bold weight; WenQuanYi Micro Hei,
    // kept for systems without it, has none.
    return {"DejaVu Sans",         "Noto Sans",           "Noto Sans Devanagari", "Noto Sans CJK SC",
            "WenQuanYi Micro Hei", "Noto Color Emoji"};
}

void AppTheme::apply(const AppTheme& theme) {
    systemPrefersDark();
    currentSlot() = theme;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Fusion draws the palette as given on every platform; native styles ignore parts of it.
        if (QApplication::style()->name().compare("fusion", Qt::CaseInsensitive) != 0)
            QApplication::setStyle(QStyleFactory::create("Fusion"));
        QFont font = theme.text().bodyMedium.font(QApplication::font());
        font.setFamilies(fontFamilies());
        QApplication::setFont(font);
        QApplication::setPalette(theme.palette());
    }
    Q_EMIT ThemeNotifier::instance().themeChanged();
}

AppTheme AppTheme::blend(const AppTheme& from, const AppTheme& to, double t) {
    return AppTheme(t < 0.5 ? from._dark : to._dark, ThemeColors::blend(from._colors, to._colors, t),
                    to._text);
}

QPalette AppTheme::palette() const {
    const ThemeColors& c = _colors;
    QPalette p;
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, c.windowBackground);
        p.setColor(group, QPalette::WindowText, c.onSurface);
        p.setColor(group, QPalette::Base, c.surface);
        p.setColor(group, QPalette::AlternateBase, c.tertiary);
        p.setColor(group, QPalette::Text, c.onSurface);
        p.setColor(group, QPalette::Button, c.surface);
        p.setColor(group, QPalette::ButtonText, c.onSurface);
        p.setColor(group, QPalette::BrightText, c.onPrimary);
        p.setColor(group, QPalette::Highlight, c.primary);
        p.setColor(group, QPalette::HighlightedText, c.onPrimary);
        p.setColor(group, QPalette::Link, c.primary);
        p.setColor(group, QPalette::LinkVisited, c.primary);
        p.setColor(group, QPalette::PlaceholderText, c.onSurfaceVariant);
        p.setColor(group, QPalette::ToolTipBase, c.surface);
        p.setColor(group, QPalette::ToolTipText, c.onSurface);
        p.setColor(group, QPalette::Light, c.outlineVariant);
        p.setColor(group, QPalette::Midlight, c.outlineVariant);
        p.setColor(group, QPalette::Mid, c.outline);
        p.setColor(group, QPalette::Dark, c.outline);
        p.setColor(group, QPalette::Shadow, Qt::black);
    }
    QColor faded = c.onSurface;
    faded.setAlphaF(0.38f);
    p.setColor(QPalette::Disabled, QPalette::WindowText, faded);
    p.setColor(QPalette::Disabled, QPalette::Text, faded);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, faded);
    return p;
}

QString AppTheme::scrollBarStyleSheet() const {
    return QStringLiteral(
               "QScrollBar:vertical { background: transparent; width: 8px; margin: 2px; }"
               "QScrollBar::handle:vertical { background: %1; border-radius: 2px; min-height: 24px; }"
               "QScrollBar::handle:vertical:hover { background: %2; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
               "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
        .arg(_colors.outline.name(), _colors.onSurfaceVariant.name());
}
