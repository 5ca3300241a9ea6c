/*
 * Exercises the desktop dialogs through their common base: the texts they show, the answers they
 * give, and their layout. A dialog is created with new and opened on the fixture's window by open
 * or exec, then answered by a preset choice, a click, Escape or choose; once answered it deletes
 * itself, which several tests watch through a QPointer. Preset answers and the active theme are
 * process-wide state, so the fixture resets both around each test. Special translators make shown
 * texts traceable to their keys.
 */
#include "app/presentation/dialogs/CloseAppDialog.h"
#include "app/presentation/dialogs/MigrationDialog.h"
#include "app/presentation/dialogs/NoUpdatesDialog.h"
#include "app/presentation/dialogs/TranslationErrorDialog.h"
#include "app/presentation/dialogs/UpdateDialog.h"
#include "app/presentation/overlay/Overlay.h"
#include "foundation/controls/ZaqButton.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/theme/AppTheme.h"
#include "tests/support/Async.h"
#include "tests/support/FakeUrlOpener.h"
#include "tests/support/PrefixTranslator.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

using halvane::test::await;
using halvane::test::FakeUrlOpener;
using halvane::test::PrefixTranslator;
using halvane::test::ScopedTranslator;
using halvane::test::spinUntil;
using Choice = DesktopDialog::Choice;

namespace {

// "«key»" for every key, and a version text with its placeholder.
class TableTranslator : public PrefixTranslator {
public:
    // With an empty prefix the base class yields the bare key, which translate() then puts in
    // quotation marks.
    TableTranslator()
        : PrefixTranslator("") {}
    QString translate(const char* context, const char* key, const char* d = nullptr,
                      int n = -1) const override {
        // This text needs a real placeholder so that the test can see it filled in: version 2.2.0
        // must appear as "Current: 2.2.0".
        if (QByteArray(key) == "update.currentVersion")
            return "Current: {version}";
        const QString text = PrefixTranslator::translate(context, key, d, n);
        // An empty result is passed on without the marks, as it would otherwise look like a
        // translation.
        return text.isEmpty() ? text : QString::fromUtf8("\u00AB") + text + QString::fromUtf8("\u00BB");
    }
};

// Builds the text expected from TableTranslator: "update.ok" becomes "«update.ok»". A label that
// bypassed translation would lack the marks.
QString t(const char* key) {
    return QString::fromUtf8("\u00AB") + key + QString::fromUtf8("\u00BB");
}

const QString kReport =
    "Timestamp: 2026-01-01T00:00:00Z\nVersion: 2.2.0\nPlatform: linux 6\nRuntime: Qt 6.4\n"
    "Device locale: en_US\nTheme: light\nApp locale: en\nError: broken de.json\n";

// What one dialog must show and allow. make builds a new dialog on each call, because an opened
// one is gone after its answer. An empty secondary text means that the dialog has a single button.
struct DialogCase {
    const char* name;
    std::function<DesktopDialog*()> make;
    QString icon;
    QString title;
    QString content;
    QString primary;
    QString secondary;
    bool closesOnOutsideClick;
};

std::vector<DialogCase> dialogCases() {
    return {
        {"close, embedded", [] { return new CloseAppDialog(false); }, "warning", t("exit.dialog_title"),
         t("exit.dialog_message_part1") + t("exit.dialog_message_bold") + t("exit.dialog_message_part2"),
         t("exit.keep_opened"), t("exit.close_anyway"), false},
        {"close, standalone", [] { return new CloseAppDialog(true); }, "info",
         t("exit.standalone_dialog_title"),
         t("exit.standalone_dialog_message_part1") + t("exit.standalone_dialog_message_bold") +
             t("exit.standalone_dialog_message_part2"),
         t("exit.keep_opened"), t("exit.close_anyway"), false},
        {"update",
         [] { return new UpdateDialog("2.2.0", "2.3.1", QUrl("https://127.0.0.1/download"), nullptr); },
         "update", t("update.title"), QString::fromUtf8("2.2.0 \u2192 2.3.1"), t("update.download"),
         t("update.later"), true},
        {"no updates", [] { return new NoUpdatesDialog("2.2.0"); }, "check_circle", t("update.noUpdates"),
         "Current: 2.2.0", t("update.ok"), "", true},
        {"migration", [] { return new MigrationDialog; }, "info", t("migration.dialog_title"),
         t("migration.dialog_message"), t("migration.acknowledge"), "", true},
        {"translation error", [] { return new TranslationErrorDialog(kReport, "help@127.0.0.1"); },
         "translate", "Translation Error",
         QString(TranslationErrorDialog::kMessage) + "\n" + kReport +
             "\nContact the developer: help@127.0.0.1",
         "OK", "", true},
    };
}

class DialogsTest : public ::testing::Test {
protected:
    // Waits until the window is really on screen, since the tests rely on its focus, its geometry
    // and its rendered pixels. Its size leaves free space around a dialog for clicks outside.
    void SetUp() override {
        AppTheme::apply(AppTheme::lightTheme());
        // Removes preset answers that an earlier test may have left unused; one of them would
        // otherwise answer the first dialog shown here.
        DesktopDialog::clearNextAnswers();
        window = std::make_unique<QWidget>();
        window->resize(935, 515);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override {
        DesktopDialog::clearNextAnswers();
        window.reset();
        AppTheme::apply(AppTheme::lightTheme());
    }

    std::unique_ptr<QWidget> window;
};

TEST_F(DialogsTest, EachDialogShowsItsTextsAndIcon) {
    TableTranslator translator;
    ScopedTranslator installed(translator);
    for (const DialogCase& c : dialogCases()) {
        SCOPED_TRACE(c.name);
        // This dialog is never opened or answered, so it would not delete itself and the test owns
        // it.
        std::unique_ptr<DesktopDialog> dialog(c.make());
        EXPECT_EQ(dialog->iconName(), c.icon);
        EXPECT_EQ(dialog->titleText(), c.title);
        EXPECT_EQ(dialog->contentText(), c.content);
        EXPECT_EQ(dialog->primaryText(), c.primary);
        EXPECT_EQ(dialog->secondaryText(), c.secondary);
        EXPECT_EQ(dialog->hasSecondary(), !c.secondary.isEmpty());
        EXPECT_EQ(dialog->dismissOnOutsideClick(), c.closesOnOutsideClick);
    }
}

TEST_F(DialogsTest, EachDialogClosesWithTheHookedAnswerAndGoesAway) {
    for (const DialogCase& c : dialogCases()) {
        // The secondary choice is tried just for dialogs that have such a button.
        std::vector<Choice> choices{Choice::primary, Choice::dismissed};
        if (!c.secondary.isEmpty())
            choices.push_back(Choice::secondary);
        for (Choice choice : choices) {
            SCOPED_TRACE(std::string(c.name) + " answer " + std::to_string(int(choice)));
            DesktopDialog::setNextAnswer(choice);
            // The QPointer becomes null when the dialog is deleted, so the test can ask about it
            // without touching freed memory.
            QPointer<DesktopDialog> dialog = c.make();
            EXPECT_EQ(await(dialog->exec(window.get())), choice);
            // exec must have consumed the preset answer, or it would leak into the next dialog.
            EXPECT_EQ(DesktopDialog::pendingAnswers(), 0);
            // Deletion and removal of the overlay may come after exec has returned, so both are
            // waited for.
            EXPECT_TRUE(
                spinUntil([&] { return dialog.isNull() && Overlay::layers(window.get()).isEmpty(); }));
        }
    }
}

TEST_F(DialogsTest, CloseAppDialogQuitsOnlyFromCloseAnyway) {
    // Keeping the app open is the primary choice, so quitting takes the secondary button;
    // dismissing counts as staying.
    const std::pair<Choice, bool> cases[] = {
        {Choice::primary, false}, {Choice::secondary, true}, {Choice::dismissed, false}};
    for (bool standalone : {false, true}) {
        for (const auto& [choice, quits] : cases) {
            SCOPED_TRACE(std::to_string(standalone) + " " + std::to_string(int(choice)));
            DesktopDialog::setNextAnswer(choice);
            EXPECT_EQ(await(CloseAppDialog::ask(window.get(), standalone)), quits);
        }
    }
    // No window to show it in: nothing is shown and the answer is no.
    EXPECT_FALSE(await(CloseAppDialog::ask(nullptr, false)));
}

TEST_F(DialogsTest, APressOnTheButtonAnswers) {
    auto* dialog = new CloseAppDialog(false);
    std::optional<Choice> answer;
    // finished is recorded through a direct connection, so the answer is already there when
    // mouseClick returns.
    QObject::connect(dialog, &DesktopDialog::finished, [&](Choice c) { answer = c; });
    dialog->open(window.get());
    QTest::mouseClick(dialog->secondaryButton(), Qt::LeftButton);
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, Choice::secondary);
}

TEST_F(DialogsTest, OutsideClickClosesOnlyTheDialogsThatAllowIt) {
    for (const DialogCase& c : dialogCases()) {
        SCOPED_TRACE(c.name);
        QPointer<DesktopDialog> dialog = c.make();
        std::optional<Choice> answer;
        QObject::connect(dialog, &DesktopDialog::finished, [&](Choice choice) { answer = choice; });
        Overlay* layer = dialog->open(window.get());
        ASSERT_NE(layer, nullptr);
        // The layer fills the whole window, so a click at (5, 5), well away from the centred
        // dialog, lands on it.
        EXPECT_EQ(layer->geometry(), window->rect());
        // The barrier lies over everything outside the dialog.
        EXPECT_EQ(window->childAt(QPoint(5, 5)), layer);

        // A click on the dialog's own text never closes it.
        QTest::mouseClick(dialog->content(), Qt::LeftButton);
        EXPECT_FALSE(answer.has_value());

        QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(5, 5));
        if (c.closesOnOutsideClick) {
            ASSERT_TRUE(answer.has_value());
            EXPECT_EQ(*answer, Choice::dismissed);
        } else {
            EXPECT_FALSE(answer.has_value());
            EXPECT_TRUE(layer->isVisible());
            // A dialog that ignored the click is still open; answering it here lets it go away
            // before the next case opens its own.
            dialog->choose(Choice::primary);
        }
        EXPECT_TRUE(spinUntil([&] { return dialog.isNull(); }));
    }
}

// Escape answers every dialog, also the ones a click outside does not close, with the choice
// that changes nothing.
TEST_F(DialogsTest, EscapeClosesEveryDialogDismissed) {
    for (const DialogCase& c : dialogCases()) {
        SCOPED_TRACE(c.name);
        QPointer<DesktopDialog> dialog = c.make();
        std::optional<Choice> answer;
        QObject::connect(dialog, &DesktopDialog::finished, [&](Choice choice) { answer = choice; });
        ASSERT_NE(dialog->open(window.get()), nullptr);
        // The keyboard focus may be on the dialog, on something inside it or on a widget around
        // it; in each case Escape has to reach the dialog from there.
        QWidget* focused = window->focusWidget();
        ASSERT_TRUE(focused &&
                    (focused == dialog || dialog->isAncestorOf(focused) || focused->isAncestorOf(dialog)))
            << "the dialog does not have the keyboard";
        QTest::keyClick(focused, Qt::Key_Escape);
        ASSERT_TRUE(answer.has_value());
        EXPECT_EQ(*answer, Choice::dismissed);
        EXPECT_TRUE(spinUntil([&] { return dialog.isNull(); }));
    }
    // Ties the two rules together: Escape yields dismissed, and dismissed does not quit the app.
    EXPECT_FALSE(CloseAppDialog::quits(Choice::dismissed));
}

TEST_F(DialogsTest, UpdateDownloadOpensThePageWhenTheSystemCanAndClosesEitherWay) {
    struct Case {
        const char* name;
        QUrl page;
        QStringList openable;
        // Counts the questions put to the system about the address. Without an address it must not
        // even be asked, so the third case expects 0 although https is openable.
        int canOpenCalls;
        int opened;
    };
    const Case cases[] = {
        {"can open", QUrl("https://127.0.0.1:9/download"), {"https"}, 1, 1},
        {"cannot open", QUrl("https://127.0.0.1:9/download"), {}, 1, 0},
        {"no address", QUrl(), {"https"}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUrlOpener opener;
        opener.openable = c.openable;
        DesktopDialog::setNextAnswer(Choice::primary);
        // The answer is primary in all three cases: failing to open the page does not keep the
        // dialog open.
        EXPECT_EQ(await((new UpdateDialog("2.2.0", "2.3.1", c.page, &opener))->exec(window.get())),
                  Choice::primary);
        EXPECT_EQ(opener.canOpenCalls, c.canOpenCalls);
        // A hard assertion, because first() below needs a non-empty list.
        ASSERT_EQ(opener.opened.size(), c.opened);
        if (c.opened) {
            EXPECT_EQ(opener.opened.first(), c.page);
        }
    }
    // A fresh opener starts its counters at zero, so the checks below concern the secondary choice
    // alone.
    FakeUrlOpener opener;
    DesktopDialog::setNextAnswer(Choice::secondary);
    await((new UpdateDialog("2.2.0", "2.3.1", QUrl("https://127.0.0.1:9/download"), &opener))
              ->exec(window.get()));
    EXPECT_EQ(opener.canOpenCalls, 0);
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(DialogsTest, ALanguageChangeRedrawsAnOpenDialog) {
    PrefixTranslator english("en:");
    PrefixTranslator german("de:");
    // Installed by hand instead of through ScopedTranslator, because the translator has to be
    // swapped while the dialog is open.
    QCoreApplication::installTranslator(&english);
    auto* dialog = new NoUpdatesDialog("2.2.0");
    dialog->open(window.get());
    EXPECT_EQ(dialog->titleText(), "en:update.noUpdates");
    EXPECT_EQ(dialog->primaryText(), "en:update.ok");
    EXPECT_EQ(dialog->contentText(), "en:update.currentVersion");

    QCoreApplication::removeTranslator(&english);
    QCoreApplication::installTranslator(&german);
    // Qt delivers the language change to widgets through the event loop, so the new title is
    // waited for. The other texts are then expected to have changed with it.
    EXPECT_TRUE(spinUntil([&] { return dialog->titleText() == "de:update.noUpdates"; }));
    EXPECT_EQ(dialog->contentText(), "de:update.currentVersion");
    EXPECT_EQ(dialog->primaryText(), "de:update.ok");
    QCoreApplication::removeTranslator(&german);
    // With no translator left, Qt returns the source text, which here is the key itself.
    EXPECT_TRUE(spinUntil([&] { return dialog->titleText() == "update.noUpdates"; }));
    dialog->choose(Choice::primary);
}

TEST_F(DialogsTest, TranslationErrorDialogStaysEnglishAndScrollsItsReport) {
    // A German translator is active, so a text that went through translation would carry the "de:"
    // prefix.
    PrefixTranslator german("de:");
    ScopedTranslator installed(german);
    auto* dialog = new TranslationErrorDialog(kReport, "help@127.0.0.1");
    dialog->open(window.get());
    EXPECT_EQ(dialog->titleText(), "Translation Error");
    EXPECT_EQ(dialog->primaryText(), "OK");
    EXPECT_EQ(dialog->report(), kReport);
    EXPECT_EQ(dialog->report().split('\n', Qt::SkipEmptyParts).at(6), "App locale: en");
    // The box keeps a fixed height however long the report is, and the text scrolls inside it.
    EXPECT_EQ(dialog->reportBox()->height(), TranslationErrorDialog::kReportHeight);
    EXPECT_TRUE(dialog->reportBox()->isReadOnly());
    EXPECT_EQ(dialog->contactText(), "Contact the developer: help@127.0.0.1");
    dialog->choose(Choice::primary);

    // Never opened, so it can live on the stack. Without an address the whole contact line is left
    // out, not just its end.
    TranslationErrorDialog noAddress(kReport, "");
    EXPECT_TRUE(noAddress.contactText().isEmpty());
}

TEST_F(DialogsTest, FrameKeepsItsWidthBetweenItsBoundsAndFollowsTheTheme) {
    auto* dialog = new MigrationDialog;
    Overlay* layer = dialog->open(window.get());
    ASSERT_NE(layer, nullptr);
    // Lets the event loop settle the layout before sizes are read.
    QTest::qWait(10);
    EXPECT_GE(dialog->width(), DesktopDialog::kMinWidth);
    EXPECT_LE(dialog->width(), DesktopDialog::kMaxWidth);
    EXPECT_LT(dialog->height(), window->height());
    EXPECT_EQ(dialog->geometry().center().x(), window->rect().center().x());

    // The same open dialog is rendered under both themes, which shows that it takes up new colours
    // without being rebuilt. A pixel near the top must have the primary colour and one near the
    // bottom the surface colour. The light theme comes last and stays active.
    for (const AppTheme* theme : {&AppTheme::darkTheme(), &AppTheme::lightTheme()}) {
        AppTheme::apply(*theme);
        const QImage image = dialog->grab().toImage();
        EXPECT_EQ(image.pixelColor(dialog->width() / 2, 3), theme->colors().primary);
        EXPECT_EQ(image.pixelColor(dialog->width() / 2, dialog->height() - 4), theme->colors().surface);
    }
    dialog->choose(Choice::primary);
}

// Answers one key with the text given and every other with the key's last part.
class OneTextTranslator : public QTranslator {
public:
    OneTextTranslator(QByteArray key, QString text)
        : _key(std::move(key))
        , _text(std::move(text)) {}
    QString translate(const char*, const char* key, const char* = nullptr, int = -1) const override {
        return QByteArray(key) == _key ? _text : QString::fromUtf8(key).section('.', -1);
    }
    // A QTranslator that has loaded no file counts as empty, and Qt announces no language change
    // when an empty one is installed.
    bool isEmpty() const override { return false; }

private:
    QByteArray _key;
    QString _text;
};

TEST_F(DialogsTest, ADialogIsAsWideAsItsLongestUnwrappedLineWithinItsBounds) {
    struct WidthCase {
        const char* name;
        QString title;
        bool widerThanMinimum;
    };
    // The three titles cover the range: one that leaves the dialog at its minimum width, one that
    // makes it grow, and one that is too long even for the widest dialog and has to wrap.
    const WidthCase cases[] = {
        {"a short title", "OK", false},
        // At 300 wide this Russian title wrapped after its first word.
        {"a title longer than 300 allows", QString::fromUtf8("Доступно обновление"), true},
        {"a title longer than 420 allows", QString::fromUtf8("Доступно обновление для этого компьютера"),
         true},
    };
    for (const WidthCase& c : cases) {
        SCOPED_TRACE(c.name);
        OneTextTranslator translator("update.title", c.title);
        ScopedTranslator installed(translator);
        // With an empty address the primary answer below never consults the opener, so a null one
        // will do.
        auto* dialog = new UpdateDialog("2.2.0", "2.3.1", {}, nullptr);
        dialog->open(window.get());
        QTest::qWait(10);
        QLabel* title = nullptr;
        // The title label is found by its text, as its font is needed to measure the line.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (label->text() == c.title)
                title = label;
        ASSERT_NE(title, nullptr);
        EXPECT_GE(dialog->width(), DesktopDialog::kMinWidth);
        EXPECT_LE(dialog->width(), DesktopDialog::kMaxWidth);
        EXPECT_EQ(dialog->width() > DesktopDialog::kMinWidth, c.widerThanMinimum);
        const QFontMetrics metrics(title->font());
        const bool fits = metrics.horizontalAdvance(c.title) <= DesktopDialog::kMaxWidth - 48;
        // What fits in the widest dialog stays on one line.
        if (fits) {
            // Less than two line heights means that the title was not wrapped. A title that does
            // not fit is exempt, since it must wrap.
            EXPECT_LT(title->height(), 2 * metrics.lineSpacing());
        }
        dialog->choose(Choice::primary);
        QCoreApplication::processEvents();
    }
}

TEST_F(DialogsTest, ButtonsWrapWhenTheDialogIsTooNarrow) {
    // The long prefix goes in front of both button labels, so together they are too wide for one
    // row.
    PrefixTranslator wordy("a rather long translated label for ");
    ScopedTranslator installed(wordy);
    auto* dialog = new CloseAppDialog(false);
    dialog->open(window.get());
    QTest::qWait(10);
    EXPECT_LE(dialog->width(), DesktopDialog::kMaxWidth);
    // The secondary button must start below the bottom edge of the primary one, so they stand in
    // separate rows and do not overlap.
    EXPECT_GT(dialog->secondaryButton()->geometry().top(), dialog->primaryButton()->geometry().bottom());
    dialog->choose(Choice::primary);
}

} // namespace
