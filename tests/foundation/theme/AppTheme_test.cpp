/*
 * Checks the light and dark themes from their colour values up to the running application: role
 * tables, text styles, the choice of a theme by mode, the applied palette and the animated change.
 * The current theme, the application palette and the notifier are shared by the whole process, so
 * the fixture puts the light theme back around its tests. The desktop's lightness is also kept for
 * the life of the process, which is why the system mode cases run in child processes that report
 * through their exit code.
 */
#include "foundation/theme/AppTheme.h"
#include "foundation/theme/ThemeAnimation.h"
#include "foundation/theme/ThemeNotifier.h"
#include "tests/support/Async.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QSignalSpy>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using halvane::test::spinUntil;

namespace {

class AppThemeTest : public ::testing::Test {
protected:
    // The light theme is applied before a test as well as after it, because code outside this
    // fixture may have left another one. The animation test relies on this start: its blends run
    // from the light window colour.
    void SetUp() override { AppTheme::apply(AppTheme::lightTheme()); }
    void TearDown() override { AppTheme::apply(AppTheme::lightTheme()); }
};

struct RoleCase {
    const char* role;
    // A pointer to member lets one loop read the same role from both themes, so a new role needs
    // only a new row.
    QColor ThemeColors::*member;
    QColor light;
    QColor dark;
};

TEST_F(AppThemeTest, ColourTablesHoldTheRolesOfBothThemes) {
    const RoleCase cases[] = {
        {"primary", &ThemeColors::primary, QColor("#DCA24C"), QColor("#B2833D")},
        {"onPrimary", &ThemeColors::onPrimary, QColor("#FFFFFF"), QColor("#FFFFFF")},
        {"accentText", &ThemeColors::accentText, QColor("#98661E"), QColor("#CAA163")},
        {"accentFill", &ThemeColors::accentFill, QColor("#C18326"), QColor("#B2833D")},
        {"secondary", &ThemeColors::secondary, QColor("#FFE08F"), QColor("#3A3A3A")},
        {"onSecondary", &ThemeColors::onSecondary, QColor("#2E2E2E"), QColor("#E0E0E0")},
        {"tertiary", &ThemeColors::tertiary, QColor("#F6F5F3"), QColor("#121212")},
        {"onTertiary", &ThemeColors::onTertiary, QColor("#000000"), QColor("#E0E0E0")},
        {"error", &ThemeColors::error, QColor("#B00020"), QColor("#CF6679")},
        {"onError", &ThemeColors::onError, QColor("#FFFFFF"), QColor("#1A1A1A")},
        {"errorText", &ThemeColors::errorText, QColor("#B00020"), QColor("#D88291")},
        {"surface", &ThemeColors::surface, QColor("#FFFFFD"), QColor("#303030")},
        {"onSurface", &ThemeColors::onSurface, QColor("#1E1E1E"), QColor("#EAEAEA")},
        {"onSurfaceVariant", &ThemeColors::onSurfaceVariant, QColor("#6B6B6B"), QColor("#ABABAB")},
        {"outline", &ThemeColors::outline, QColor("#BDBDBD"), QColor("#555555")},
        {"outlineVariant", &ThemeColors::outlineVariant, QColor("#E0E0E0"), QColor("#444444")},
        {"windowBackground", &ThemeColors::windowBackground, QColor("#F6F5F3"), QColor("#121212")},
        {"appBarBackground", &ThemeColors::appBarBackground, QColor("#C18326"), QColor("#303030")},
        {"appBarText", &ThemeColors::appBarText, QColor("#FFFFFF"), QColor("#EAEAEA")},
        {"cardBackground", &ThemeColors::cardBackground, QColor("#FFFFFD"), QColor("#303030")},
    };
    for (const RoleCase& c : cases) {
        // Each row fails at the same two lines below, so the trace is what names the role in the
        // output.
        SCOPED_TRACE(c.role);
        EXPECT_EQ(AppTheme::lightTheme().colors().*(c.member), c.light);
        EXPECT_EQ(AppTheme::darkTheme().colors().*(c.member), c.dark);
    }
    EXPECT_FALSE(AppTheme::lightTheme().isDark());
    EXPECT_TRUE(AppTheme::darkTheme().isDark());
}

TEST_F(AppThemeTest, TextStylesAreLogicalPixelsWhateverTheScreen) {
    const TextScale& text = AppTheme::lightTheme().text();
    // pixelSize() is -1 for a font that was sized in points, so this equality checks the unit
    // together with the number.
    EXPECT_EQ(text.titleLarge.font().pixelSize(), 22);
    EXPECT_EQ(text.titleLarge.font().weight(), QFont::DemiBold);
    EXPECT_EQ(text.titleSmall.font().weight(), QFont::Bold);
    EXPECT_DOUBLE_EQ(text.titleSmall.font().letterSpacing(), 0.5);
    EXPECT_EQ(text.labelSmall.font().pixelSize(), 10);
    // The two themes differ in colour only. A text style changed in one of them alone breaks this.
    EXPECT_EQ(AppTheme::darkTheme().text(), text);
    // The whole application takes the body style.
    EXPECT_EQ(QApplication::font().pixelSize(), text.bodyMedium.pixelSize);
}

// Text beside an icon is centred on its line: in the fonts the application ships with, the
// letters' body of each script (capitals, the Devanagari headline down to the baseline, the CJK
// square) sits within a pixel and a half of the line's middle in every size of the scale.
TEST_F(AppThemeTest, EachScriptsLettersSitOnTheMiddleOfTheirLine) {
    const std::pair<const char*, QString> scripts[] = {{"Latin", "HEH"},
                                                       {"Cyrillic", QString::fromUtf8("ПНЕ")},
                                                       {"Devanagari", QString::fromUtf8("कम")},
                                                       {"CJK", QString::fromUtf8("中文")}};
    const TextScale& scale = AppTheme::current().text();
    for (const auto& [script, body] : scripts) {
        SCOPED_TRACE(script);
        for (const TextStyle& style :
             {scale.labelMedium, scale.titleSmall, scale.bodyMedium, scale.titleMedium, scale.titleLarge}) {
            const QFontMetricsF metrics(style.font());
            // Font metrics put the baseline at 0 with y growing downwards. With an ascent of 12
            // and a descent of 4 the line runs from -12 to 4, and its middle is (4 - 12) / 2 = -4.
            const double lineMiddle = (metrics.descent() - metrics.ascent()) / 2;
            // The bounding rectangle is measured from the same baseline. Letters reaching from -9
            // to 0 have their centre at -4.5, half a pixel from a middle of -4, and pass.
            EXPECT_NEAR(metrics.tightBoundingRect(body).center().y(), lineMiddle, 1.5)
                << style.pixelSize << " px, weight " << style.weight;
        }
    }
}

TEST_F(AppThemeTest, ModesPickTheirThemeAndSystemFollowsThePlatformLightnessReadOnce) {
    // Addresses are compared, so forMode has to return the very objects that lightTheme() and
    // darkTheme() return; an equal copy would fail.
    EXPECT_EQ(&AppTheme::forMode(ThemeMode::light), &AppTheme::lightTheme());
    EXPECT_EQ(&AppTheme::forMode(ThemeMode::dark), &AppTheme::darkTheme());
    // The value depends on the desktop the tests run on, so the test requires only that it stays
    // the same and that forMode agrees with it.
    const bool systemDark = AppTheme::systemPrefersDark();
    // Our own palettes do not change what "system" means once read.
    AppTheme::apply(AppTheme::darkTheme());
    EXPECT_EQ(AppTheme::systemPrefersDark(), systemDark);
    EXPECT_EQ(&AppTheme::forMode(ThemeMode::system),
              systemDark ? &AppTheme::darkTheme() : &AppTheme::lightTheme());
}

// "system" follows the desktop: the palette the platform gave the application before ours. The
// desktop's palette is read once per process, so each desktop is tried in a process of its own.
struct DesktopCase {
    const char* name;
    QColor window;
    bool dark;
};

// Not built on AppThemeTest: its SetUp would apply one of our palettes in the child process before
// the desktop's palette is in place.
class SystemThemeOnADesktop : public testing::TestWithParam<DesktopCase> {};

TEST_P(SystemThemeOnADesktop, FollowsItsLightnessAlsoOnceOurOwnPaletteIsApplied) {
    // The threadsafe style starts the test program again for the child, so nothing has been read
    // there yet. A plain fork would inherit a lightness the parent had already read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const DesktopCase c = GetParam();
    // Runs in the child only. It asks for the system theme twice, before and after a palette of
    // ours is applied, and both answers have to be the expected object.
    const auto followsTheDesktop = [&c] {
        QPalette desktop;
        desktop.setColor(QPalette::Window, c.window);
        // Has to come before the first call into AppTheme, because the lightness is read once and
        // kept.
        QApplication::setPalette(desktop);
        const AppTheme& expected = c.dark ? AppTheme::darkTheme() : AppTheme::lightTheme();
        bool follows = &AppTheme::forMode(ThemeMode::system) == &expected;
        // The opposite theme is applied on purpose. On the dark desktop #2B2B2B this is the light
        // theme, so reading the palette again would turn the second answer to light and the exit
        // code to 1.
        AppTheme::apply(c.dark ? AppTheme::lightTheme() : AppTheme::darkTheme());
        follows = follows && &AppTheme::forMode(ThemeMode::system) == &expected;
        // _Exit runs no exit handlers or static destructors and need not flush the streams, so
        // pending output is written out first.
        std::fflush(nullptr);
        std::_Exit(follows ? 0 : 1);
    };
    // The exit code is the child's only verdict, since a failed expectation inside it would not be
    // counted in the parent.
    EXPECT_EXIT(followsTheDesktop(), testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(, SystemThemeOnADesktop,
                         testing::Values(DesktopCase{"Dark", QColor("#2B2B2B"), true},
                                         DesktopCase{"Light", QColor("#EFEFEF"), false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AppThemeTest, ApplyingSetsThePaletteAndTellsEveryone) {
    // The spy records only what is emitted after it is connected, so it has to exist before apply
    // is called.
    QSignalSpy changed(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged);
    AppTheme::apply(AppTheme::darkTheme());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(AppTheme::current(), AppTheme::darkTheme());
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor("#121212"));
    EXPECT_EQ(QApplication::palette().color(QPalette::WindowText), QColor("#EAEAEA"));
    EXPECT_EQ(QApplication::palette().color(QPalette::Highlight), QColor("#B2833D"));
}

TEST_F(AppThemeTest, AnimationPassesThroughBlendsAndEndsOnTheTarget) {
    ThemeAnimation animation;
    QSignalSpy finished(&animation, &ThemeAnimation::finished);
    QList<QColor> windows;
    // Each change notes the window colour that is current at that moment. With the animation as
    // context object the connection ends with it, so the change made by TearDown no longer reaches
    // this local list.
    QObject::connect(&ThemeNotifier::instance(), &ThemeNotifier::themeChanged, &animation,
                     [&] { windows.append(AppTheme::current().colors().windowBackground); });
    animation.animateTo(AppTheme::darkTheme());
    EXPECT_TRUE(animation.isRunning());
    ASSERT_TRUE(spinUntil([&] { return finished.count() == 1; }));
    EXPECT_EQ(AppTheme::current(), AppTheme::darkTheme());
    ASSERT_FALSE(windows.isEmpty());
    EXPECT_EQ(windows.last(), QColor("#121212"));
    // Somewhere between the two window colours on the way.
    const bool passedBetween = std::any_of(windows.begin(), windows.end(),
                                           [](const QColor& c) { return c.red() < 0xF6 && c.red() > 0x12; });
    // Red goes from 0xF6 (246) to 0x12 (18). A value strictly between them, such as 132 at the
    // halfway point, shows that the theme was blended and did not jump.
    EXPECT_TRUE(passedBetween);
}

TEST_F(AppThemeTest, AnimationOfZeroLengthAppliesAtOnce) {
    ThemeAnimation animation;
    animation.setDuration(0);
    animation.animateTo(AppTheme::darkTheme());
    // No event loop runs between animateTo and these checks, so with a duration of zero the theme
    // must be applied inside the call itself.
    EXPECT_EQ(AppTheme::current(), AppTheme::darkTheme());
    EXPECT_FALSE(animation.isRunning());
}

TEST(ThemeColorsTest, BlendMovesEveryRoleByTheFraction) {
    const ThemeColors half = ThemeColors::blend(ThemeColors::light(), ThemeColors::dark(), 0.5);
    // The + 1 rounds halves up in integer division. Red is (246 + 18 + 1) / 2 = 132, green (245 +
    // 18 + 1) / 2 = 132 where the exact mean is 131.5, and blue (243 + 18 + 1) / 2 = 131.
    EXPECT_EQ(half.windowBackground,
              QColor((0xF6 + 0x12 + 1) / 2, (0xF5 + 0x12 + 1) / 2, (0xF3 + 0x12 + 1) / 2));
    EXPECT_EQ(ThemeColors::blend(ThemeColors::light(), ThemeColors::dark(), 0.0), ThemeColors::light());
    // Both ends are exact, so a blend that arrives at 1.0 equals the target theme's colours with
    // no rounding left over.
    EXPECT_EQ(ThemeColors::blend(ThemeColors::light(), ThemeColors::dark(), 1.0), ThemeColors::dark());
}

} // namespace
