// Every text colour the screens draw, on the background it is drawn on, in both themes, read from
// the theme's tables and the status table: 4.5:1, or 3:1 for large text.
#include "app/presentation/header/LanguageButton.h"
#include "app/presentation/home/PortDropDown.h"
#include "app/presentation/home/ServerStatusPresentation.h"
#include "app/presentation/pending/BannerButton.h"
#include "app/presentation/pending/PendingActionBanner.h"
#include "app/presentation/phones/RefusalNotice.h"
#include "foundation/controls/ZaqOutlinedButton.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/Contrast.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Contrast is measured between solid colours, so a translucent tint is first mixed into what lies
// beneath it. The alpha given here replaces the one the tint already had; 0 leaves the background
// as it is and 1 gives the pure tint.
QColor tinted(QColor tint, double alpha, const QColor& background) {
    tint.setAlphaF(float(alpha));
    return contrast::over(tint, background);
}

// One text on one background. The colours are functions of a theme's colours, so a row holds for
// either theme. A plain pointer such as &ThemeColors::onSurface works because std::function can
// call member pointers; a lambda is needed where the background is a mix.
struct TextCase {
    // Used only to name the place when a check fails.
    const char* where;
    std::function<QColor(const ThemeColors&)> text;
    std::function<QColor(const ThemeColors&)> background;
    // Part of the case because the ratio required depends on the size and weight of the text.
    TextStyle TextScale::*style;
};

// A new pairing of text and background is checked by adding a row; the test below walks the table
// for both themes.
const TextCase kCases[] = {
    {"values and messages on a card, popup or dialog", &ThemeColors::onSurface, &ThemeColors::surface,
     &TextScale::bodyMedium},
    {"values on the main card", &ThemeColors::onSurface, &ThemeColors::cardBackground,
     &TextScale::bodyMedium},
    {"labels and the port caption on the main card", &ThemeColors::onSurfaceVariant,
     &ThemeColors::cardBackground, &TextScale::labelMedium},
    {"hints, the empty log and dialogs' text buttons", &ThemeColors::onSurfaceVariant, &ThemeColors::surface,
     &TextScale::bodyMedium},
    {"the header's buttons", &ThemeColors::onSurfaceVariant, &ThemeColors::windowBackground,
     &TextScale::bodyMedium},
    {"a header button under the pointer", &ThemeColors::onSurfaceVariant,
     [](const ThemeColors& c) {
         // Takes the tint from the control's own constant, so a change there is measured here
         // without an edit to the table.
         return tinted(c.onSurfaceVariant, ZaqTextButton::kHoverTint, c.windowBackground);
     },
     &TextScale::bodyMedium},
    {"the window's menus", &ThemeColors::onSurface, &ThemeColors::windowBackground, &TextScale::bodyMedium},
    {"log times", &ThemeColors::accentText, &ThemeColors::surface, &TextScale::labelMedium},
    {"\"Clear log\" under the pointer", &ThemeColors::accentText,
     [](const ThemeColors& c) { return tinted(c.accentText, ZaqOutlinedButton::kHoverTint, c.surface); },
     &TextScale::titleMedium},
    {"the Phones view's \"Allowed\" chip", &ThemeColors::accentText, &ThemeColors::accentContainer,
     &TextScale::labelSmall},
    {"the current language", &ThemeColors::accentText,
     [](const ThemeColors& c) { return tinted(c.primary, LanguageButton::kCurrentTint, c.surface); },
     &TextScale::labelMedium},
    {"the port in force in the port list", &ThemeColors::onSurface,
     [](const ThemeColors& c) {
         // The function receives only the colours and cannot tell which theme they belong to, so
         // the larger of the two tints is used for both.
         return tinted(c.primary, std::max(PortDropDown::kInForceTintLight, PortDropDown::kInForceTintDark),
                       c.surface);
     },
     &TextScale::bodyMedium},
    {"the copy message", &ThemeColors::surface, &ThemeColors::onSurface, &TextScale::bodyMedium},
    {"the error report", &ThemeColors::onSurface, &ThemeColors::tertiary, &TextScale::bodySmall},
    {"the busy port's notice on the main card", &ThemeColors::errorText, &ThemeColors::cardBackground,
     &TextScale::bodySmall},
    {"the main button's label", &ThemeColors::onPrimary, &ThemeColors::accentFill, &TextScale::titleLarge},
    {"on secondary", &ThemeColors::onSecondary, &ThemeColors::secondary, &TextScale::bodyMedium},
    {"on tertiary", &ThemeColors::onTertiary, &ThemeColors::tertiary, &TextScale::bodyMedium},
    {"on error", &ThemeColors::onError, &ThemeColors::error, &TextScale::bodyMedium},
    {"app bar", &ThemeColors::appBarText, &ThemeColors::appBarBackground, &TextScale::titleLarge},
};

// Holds addresses taken once at start-up, so the theme objects must stay in place for the whole
// run.
const std::pair<const char*, const AppTheme*> kThemes[] = {{"light", &AppTheme::lightTheme()},
                                                           {"dark", &AppTheme::darkTheme()}};

TEST(TextContrastTest, EveryTextColourReadsOnItsBackgroundInBothThemes) {
    for (const auto& [themeName, theme] : kThemes) {
        for (const TextCase& c : kCases) {
            SCOPED_TRACE(std::string(themeName) + ": " + c.where);
            // The row names a member, and `.*` reads that member from the theme at hand, which may
            // style it differently from the other theme.
            const TextStyle& style = theme->text().*(c.style);
            const QColor text = c.text(theme->colors());
            const QColor background = c.background(theme->colors());
            // The limit comes from the style: size 18 at weight 600 counts as large text and may
            // go down to 3:1, while the same size at weight 400 needs 4.5:1.
            EXPECT_GE(contrast::ratio(text, background), contrast::minimumFor(style))
                << qPrintable(text.name()) << " on " << qPrintable(background.name());
        }
    }
}

// The tinted cards that carry the compact buttons, and the texts drawn on them.
struct TintedCard {
    const char* where;
    // Takes the whole theme, unlike a TextCase, because the cards' own background functions are
    // called with it.
    std::function<QColor(const AppTheme&)> background;
    // Pairs of colour and style, since several texts share the one background.
    std::vector<std::pair<QColor ThemeColors::*, TextStyle TextScale::*>> texts;
};

const TintedCard kTintedCards[] = {
    {"the delayed-action banner",
     &PendingActionBanner::background,
     {{&ThemeColors::onSurface, &TextScale::titleMedium},
      {&ThemeColors::onTintVariant, &TextScale::labelMedium}}},
    {"the refusal notice",
     &RefusalNotice::background,
     {{&ThemeColors::onSurface, &TextScale::labelLarge},
      {&ThemeColors::onSurfaceVariant, &TextScale::bodySmall}}},
};

TEST(TextContrastTest, TextsOnTheTintedBannersRead) {
    for (const auto& [themeName, theme] : kThemes) {
        for (const TintedCard& card : kTintedCards) {
            SCOPED_TRACE(std::string(themeName) + ": " + card.where);
            const QColor background = card.background(*theme);
            for (const auto& [role, style] : card.texts) {
                const QColor text = theme->colors().*role;
                EXPECT_GE(contrast::ratio(text, background), contrast::minimumFor(theme->text().*style))
                    << qPrintable(text.name()) << " on " << qPrintable(background.name());
            }
        }
    }
}

// Allow, Remove, Now, Cancel and Ignore, at rest, under the pointer and pressed.
TEST(TextContrastTest, CompactButtonLabelsReadInEveryState) {
    for (const auto& [themeName, theme] : kThemes) {
        for (BannerButton::Kind kind : {BannerButton::Kind::filled, BannerButton::Kind::outlined}) {
            // The pairs are hovered and down. Pressed without hover is not among the states
            // measured.
            for (auto [hovered, down] : {std::pair{false, false}, {true, false}, {true, true}}) {
                SCOPED_TRACE(std::string(themeName) +
                             (kind == BannerButton::Kind::filled ? ": filled" : ": outlined") +
                             (down      ? ", pressed"
                              : hovered ? ", under the pointer"
                                        : ""));
                // Asks for the colours of a state directly, so no button has to be built, hovered
                // or pressed.
                const BannerButton::Look look = BannerButton::look(theme->colors(), kind, hovered, down);
                EXPECT_GE(contrast::ratio(look.label, look.background),
                          contrast::minimumFor(theme->text().labelLarge))
                    << qPrintable(look.label.name()) << " on " << qPrintable(look.background.name());
            }
        }
    }
}

TEST(TextContrastTest, StatusTextReadsOnTheCardWhileTheIndicatorKeepsItsColour) {
    for (const auto& [themeName, theme] : kThemes) {
        // The states are listed by hand, so a further status is measured only once it is added
        // here.
        for (ServerStatus status : {ServerStatus::stopped, ServerStatus::starting, ServerStatus::running,
                                    ServerStatus::stopping, ServerStatus::error}) {
            const ServerStatusPresentation& look = ServerStatusPresentation::of(status);
            SCOPED_TRACE(std::string(themeName) + ": " + look.statusTextKey);
            // The text colour depends on the theme, the indicator colour does not. Hue is a
            // fraction of the full circle, so the 0.01 allowed below is 3.6 degrees.
            const QColor text = look.textColor(*theme);
            EXPECT_GE(contrast::ratio(text, theme->colors().cardBackground),
                      contrast::minimumFor(theme->text().titleSmall))
                << qPrintable(text.name());
            // A shade of the indicator's hue, and the indicator's own colour where that reads.
            EXPECT_NEAR(text.hslHueF(), look.indicatorColor.hslHueF(), 0.01);
            // Compares with the limit for body text. An indicator colour that reaches it must be
            // used for the text unchanged; one below it may differ in shade but not in hue.
            if (contrast::ratio(look.indicatorColor, theme->colors().cardBackground) >= contrast::kBodyText) {
                EXPECT_EQ(text, look.indicatorColor);
            }
        }
    }
}

TEST(TextContrastTest, RatiosAreTheWcagOnes) {
    // The formula is (lighter + 0.05) / (darker + 0.05) on relative luminance. White on black
    // gives 1.05 / 0.05 = 21, and a colour on itself gives 1, the lowest ratio there is.
    EXPECT_DOUBLE_EQ(contrast::ratio(Qt::black, Qt::white), 21.0);
    EXPECT_DOUBLE_EQ(contrast::ratio(Qt::white, Qt::white), 1.0);
    // The figures the review measured before the shades.
    EXPECT_NEAR(contrast::ratio(QColor("#FFA726"), QColor("#FFFFFD")), 1.94, 0.01);
    // This colour and the two beside it stay below 3:1 on the light background, too little even
    // for large text.
    EXPECT_NEAR(contrast::ratio(QColor("#4CAF50"), QColor("#FFFFFD")), 2.78, 0.01);
    EXPECT_NEAR(contrast::ratio(QColor("#DCA24C"), QColor("#FFFFFD")), 2.25, 0.01);
    // A fully transparent layer must leave the background as it was.
    EXPECT_EQ(contrast::over(QColor(0, 0, 0, 0), Qt::white), QColor(Qt::white));
    // Size and weight count together. At size 18, weight 600 is large and weight 400 is not; size
    // 24 is large at 400 already. Weight alone is not enough, as 14 at 700 shows.
    EXPECT_TRUE(contrast::isLargeText({18, 600}));
    EXPECT_FALSE(contrast::isLargeText({18, 400}));
    EXPECT_TRUE(contrast::isLargeText({24, 400}));
    EXPECT_FALSE(contrast::isLargeText({14, 700}));
}

} // namespace
