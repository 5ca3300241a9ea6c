// The shared controls in each state, and every icon in the theme's colours.
#include "foundation/controls/ZAQSeparator.h"
#include "foundation/controls/ZaqButton.h"
#include "foundation/controls/ZaqOutlinedButton.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Icons.h"
#include "tools/screenshots/SceneRegistry.h"

#include <QGridLayout>
#include <QLabel>

namespace {

// The colour is copied from the current theme at this moment, so the theme must be applied before
// a scene is built; main() does so. The label has no parent until a layout takes it.
QLabel* caption(const QString& text) {
    auto* label = new QLabel(text);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, AppTheme::current().colors().onSurfaceVariant);
    label->setPalette(p);
    return label;
}

QWidget* controls(QWidget* window) {
    auto* grid = new QGridLayout(window);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(10);
    int row = 0;
    // Both cells use the same row, and the step to the next one happens only in the second call.
    auto add = [&](const QString& name, QWidget* control) {
        grid->addWidget(caption(name), row, 0);
        grid->addWidget(control, row++, 1);
    };

    add("ZaqButton enabled", new ZaqButton("server.startServer"));
    auto* disabled = new ZaqButton("server.startServer");
    disabled->setEnabled(false);
    add("ZaqButton disabled", disabled);
    auto* loading = new ZaqButton("server.startServer");
    loading->setLoading(true);
    add("ZaqButton loading", loading);
    // Sets both states together, to show how the button looks when they meet.
    auto* loadingDisabled = new ZaqButton("server.startServer");
    loadingDisabled->setLoading(true);
    loadingDisabled->setEnabled(false);
    add("ZaqButton loading, disabled", loadingDisabled);
    add("ZaqOutlinedButton", new ZaqOutlinedButton("logs.clear", "delete"));
    auto* outlinedDisabled = new ZaqOutlinedButton("logs.clear", "delete");
    outlinedDisabled->setEnabled(false);
    add("ZaqOutlinedButton disabled", outlinedDisabled);

    auto* texts = new QWidget;
    auto* textRow = new QHBoxLayout(texts);
    textRow->setContentsMargins(0, 0, 0, 0);
    for (const char* key : {"header.guides", "header.mobileApp", "header.settings"})
        textRow->addWidget(new ZaqTextButton(key));
    // Has the same text as the button before it, so the two differ only in being enabled.
    auto* textDisabled = new ZaqTextButton("header.settings");
    textDisabled->setEnabled(false);
    textRow->addWidget(textDisabled);
    // Takes up the spare width, so the buttons stay together at the left instead of spreading out.
    textRow->addStretch();
    add("ZaqTextButton (last disabled)", texts);
    add("ZAQSeparator 15", new ZAQSeparator(15));
    grid->setColumnStretch(1, 1);
    // Eight controls fill rows 0 to 7, so row is now 8: an empty row that takes the spare height
    // and keeps the others from being pulled apart.
    grid->setRowStretch(row, 1);
    // Null makes main() grab the whole window instead of a single widget.
    return nullptr;
}

QWidget* icons(QWidget* window) {
    const QStringList names{
        "power",        "server",   "fingerprint", "vpn_lock", "copy",     "tag",     "arrow_drop_down",
        "palette",      "sun",      "moon",        "globe",    "launch",   "update",  "chevron_right",
        "phone",        "android",  "apple",       "delete",   "info",     "warning", "error",
        "check_circle", "download", "translate",   "logs",     "settings", "guides",  "close"};
    auto* grid = new QGridLayout(window);
    grid->setContentsMargins(24, 24, 24, 24);
    const ThemeColors& colors = AppTheme::current().colors();
    for (int i = 0; i < names.size(); ++i) {
        auto* cell = new QWidget;
        auto* layout = new QVBoxLayout(cell);
        auto* icon = new QLabel;
        // Even positions use the primary colour and odd ones onSurface. With seven columns,
        // position 7 starts the second row with the other colour, so the two form a chequerboard.
        icon->setPixmap(Icons::pixmap(names[i], i % 2 ? colors.onSurface : colors.primary, 32, 1.0));
        icon->setAlignment(Qt::AlignCenter);
        layout->addWidget(icon);
        // An icon that cannot be found is marked in the picture itself, and the scene still
        // completes.
        auto* name = caption(names[i] + (Icons::exists(names[i]) ? "" : " (missing)"));
        name->setAlignment(Qt::AlignCenter);
        layout->addWidget(name);
        // Position 9, "moon", lands in row 1, column 2; the 28 names fill four rows.
        grid->addWidget(cell, i / 7, i % 7);
    }
    return nullptr;
}

// Built during static initialisation, so the scenes are registered before main() lists them.
// main() calls each build function once per theme, which makes new widgets in that theme's
// colours.
const SceneRegistry::Registration registration({
    {.name = "controls",
     .build =
         [](Stage& stage) {
             return controls(&stage.window);
         }},
    {.name = "icons",
     .build =
         [](Stage& stage) {
             return icons(&stage.window);
         }},
});

} // namespace
