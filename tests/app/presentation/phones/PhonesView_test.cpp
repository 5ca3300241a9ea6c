/*
 * Checks the phones list and the refusal notice over a real PhonesService that stores its
 * preferences in a temporary folder. Tests feed the service through observe() with log entries
 * built by the contract functions, so what it knows of a phone comes from those lines. Clicks go
 * to the real widgets; their effect on the service is read at once, while the effect on screen is
 * awaited with spinUntil. The refusal fixture builds on the first one and adds a presenter over
 * the same service and window.
 */
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/header/ToggleSwitch.h"
#include "app/presentation/pending/BannerButton.h"
#include "app/presentation/phones/PhoneRow.h"
#include "app/presentation/phones/PhonesDialog.h"
#include "app/presentation/phones/RefusalNotice.h"
#include "app/presentation/phones/RefusalPresenter.h"
#include "app/services/phones/PhonesService.h"
#include "contract/LogLines.h"
#include "foundation/controls/ZaqButton.h"
#include "foundation/controls/ZaqTextButton.h"
#include "foundation/locales/JsonTranslator.h"
#include "platform/PreferencesStore.h"
#include "tests/support/Async.h"
#include "tests/support/PrefixTranslator.h"
#include "tests/support/RecordingLogger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>
#include <memory>

using namespace std::chrono_literals;
using halvane::test::RecordingLogger;
using halvane::test::ScopedTranslator;
using halvane::test::spinUntil;

namespace {

// Reads the real table for the code, so expected texts are those users see. A failed load is
// reported but still returns a translator, since a function with a result cannot use ASSERT.
std::unique_ptr<JsonTranslator> language(const QString& code) {
    QFile file(QStringLiteral(HALVANE_SOURCE_ASSETS_DIR "/translations/") + code + ".json");
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << code.toStdString();
    auto translator = std::make_unique<JsonTranslator>();
    const Result<TranslationTable> table = parseTranslationTable(file.readAll());
    EXPECT_TRUE(table);
    if (table)
        translator->setTable(*table, code);
    return translator;
}

// The lookup's result is dereferenced unchecked, so pass a known command, such as "shutdown",
// "restart" or "sleep".
const contract::PowerCommand& power(std::string_view command) {
    return *contract::findPowerCommand(command);
}

// The default time is taken anew at each call. Tests about order or age pass their own.
LogEntry line(const std::string& text, SeenPhone::Clock::time_point at = SeenPhone::Clock::now()) {
    return LogEntry(at, QString::fromStdString(text));
}

// A window with the header across its top, over a phones service of its own.
class PhonesViewTest : public testing::Test {
protected:
    // Only the phones service is handed to the header. The window is shown here so that clicks and
    // isVisible() work in the tests; the stretch keeps the header at the top.
    PhonesViewTest() {
        window.resize(935, 515);
        auto* column = new QVBoxLayout(&window);
        HeaderServices services;
        services.phones = &phones;
        header = new AppHeader(services, &window);
        column->addWidget(header);
        column->addStretch(1);
        window.show();
    }

    // Reads the dialog straight after the click. It may be null, which is reported here, so a test
    // that goes on to use it should assert.
    PhonesDialog* openDialog() {
        QTest::mouseClick(header->phonesButton(), Qt::LeftButton);
        PhonesDialog* dialog = header->phonesDialog();
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }

    // The rows as they read once the dialog caught up with the service.
    QStringList shownAddresses(PhonesDialog* dialog, int count) {
        // The result is ignored on purpose: after a timeout the rows present are returned, and the
        // caller's comparison shows what was there instead. Some tests call this just for the
        // wait.
        spinUntil([&] { return dialog->rows().size() == count; });
        QStringList out;
        for (PhoneRow* row : dialog->rows())
            out << row->addressText();
        return out;
    }

    std::unique_ptr<JsonTranslator> english = language("en");
    ScopedTranslator inEnglish{*english};
    QTemporaryDir dir;
    RecordingLogger logger;
    // Needs dir above it for the path, and the service below needs these preferences, so the order
    // of the three matters.
    QtPreferencesStore preferences{dir.filePath("prefs.ini")};
    PhonesService phones{logger, preferences};
    QWidget window;
    AppHeader* header = nullptr;
};

TEST_F(PhonesViewTest, TheHeaderOpensTheListNewestFirst) {
    const auto t0 = SeenPhone::Clock::now() - 1h;
    phones.observe(line(contract::deviceConnectedLine("192.168.1.23", "2.2.0"), t0));
    phones.observe(line(contract::refusedLine(power("shutdown"), "192.168.1.99"), t0 + 1min));
    PhonesDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(shownAddresses(dialog, 2), (QStringList{"192.168.1.99", "192.168.1.23"}));
    PhoneRow* refused = dialog->rows().at(0);
    EXPECT_EQ(refused->detailText(), "App version unknown  ·  Last: shut down (refused)");
    EXPECT_EQ(dialog->rows().at(1)->detailText(), "App 2.2.0  ·  Last: connected");
    // The expected time is formatted by PhoneRow itself, so the check holds in any time zone.
    EXPECT_TRUE(dialog->rows().at(1)->timesText().startsWith("First seen " + PhoneRow::timeText(t0)));
    EXPECT_FALSE(dialog->onlyAllowedSwitch()->isChecked());
    EXPECT_EQ(dialog->hintText(),
              "Any phone on the network can shut down, restart or put this computer to sleep.");

    QTest::mouseClick(header->phonesButton(), Qt::LeftButton);
    EXPECT_EQ(header->phonesDialog(), dialog) << "one Phones view at a time";
    QTest::mouseClick(dialog->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return header->phonesDialog() == nullptr; }));
}

TEST_F(PhonesViewTest, TheSwitchAndEachRowsButtonsChangeTheService) {
    phones.observe(line(contract::statusCheckLine("192.168.1.23")));
    PhonesDialog* dialog = openDialog();
    ASSERT_EQ(shownAddresses(dialog, 1), QStringList{"192.168.1.23"});

    QTest::mouseClick(dialog->onlyAllowedSwitch(), Qt::LeftButton);
    EXPECT_TRUE(phones.onlyAllowed());
    EXPECT_TRUE(spinUntil([&] { return dialog->onlyAllowedSwitch()->isChecked(); }));
    EXPECT_TRUE(dialog->hintText().startsWith("Other phones still see the server"));
    // Seen is not allowed: with the switch on, a phone needs its own permission.
    EXPECT_FALSE(phones.allows("192.168.1.23"));

    PhoneRow* row = dialog->rows().at(0);
    ASSERT_NE(row->allowButton(), nullptr);
    EXPECT_EQ(row->removeButton(), nullptr);
    QTest::mouseClick(row->allowButton(), Qt::LeftButton);
    EXPECT_TRUE(phones.allows("192.168.1.23"));
    // The row is fetched again after each change, as the list may have been rebuilt and an earlier
    // pointer gone. The isEmpty() test comes first because at(0) needs an element.
    ASSERT_TRUE(spinUntil([&] { return !dialog->rows().isEmpty() && dialog->rows().at(0)->showsAllowed(); }));
    row = dialog->rows().at(0);
    EXPECT_EQ(row->forgetButton(), nullptr) << "an allowed phone is removed before it can be forgotten";
    ASSERT_NE(row->removeButton(), nullptr);

    QTest::mouseClick(row->removeButton(), Qt::LeftButton);
    EXPECT_FALSE(phones.allows("192.168.1.23"));
    ASSERT_TRUE(
        spinUntil([&] { return !dialog->rows().isEmpty() && !dialog->rows().at(0)->showsAllowed(); }));
    QTest::mouseClick(dialog->rows().at(0)->forgetButton(), Qt::LeftButton);
    EXPECT_TRUE(phones.phones().empty());
    EXPECT_TRUE(spinUntil([&] { return dialog->rows().isEmpty(); }));
    EXPECT_EQ(dialog->emptyText(), "No phone has used the server yet.");
}

TEST_F(PhonesViewTest, TheViewFollowsALanguageChange) {
    phones.observe(line(contract::powerRequestLine(power("sleep"), "10.0.0.2", false)));
    PhonesDialog* dialog = openDialog();
    shownAddresses(dialog, 1);
    // Must outlive the ScopedTranslator on the next line, so it is declared first.
    auto german = language("de");
    ScopedTranslator inGerman(*german);
    EXPECT_TRUE(
        spinUntil([&] { return dialog->rows().at(0)->detailText().contains("Zuletzt: Ruhezustand"); }));
    EXPECT_TRUE(dialog->hintText().startsWith("Jedes Smartphone"));
}

TEST_F(PhonesViewTest, AnUnknownCommandIsQuotedShortAndAsPlainText) {
    // The command is 3 + 60 + 4 = 67 characters long. The quote is cut with "…" before it reaches
    // "</b>", while the opening "<b>" stays as literal characters.
    phones.observe(line(contract::unknownCommandLine("<b>" + std::string(60, 'x') + "</b>", "10.0.0.2")));
    PhonesDialog* dialog = openDialog();
    shownAddresses(dialog, 1);
    const QString detail = dialog->rows().at(0)->detailText();
    EXPECT_TRUE(detail.contains("Last: unknown command “<b>xxxxx")) << detail.toStdString();
    EXPECT_TRUE(detail.contains("…”"));
    EXPECT_FALSE(detail.contains("</b>"));
}

// --- The notice after a refusal ---

class RefusalNoticeTest : public PhonesViewTest {
protected:
    // The base constructor has already built the service and window; on the way out the presenter
    // is destroyed before them.
    RefusalNoticeTest() { presenter = std::make_unique<RefusalPresenter>(phones, &window); }

    RefusalNotice* waitForNotice() {
        spinUntil([&] { return presenter->notice() && presenter->notice()->isVisible(); });
        return presenter->notice();
    }

    std::unique_ptr<RefusalPresenter> presenter;
};

TEST_F(RefusalNoticeTest, AllowLetsThePhoneActFromNowOn) {
    // Without this the phone would be allowed anyway, and the check after the click would prove
    // nothing.
    phones.setOnlyAllowed(true);
    phones.observe(line(contract::refusedLine(power("shutdown"), "192.168.1.99")));
    RefusalNotice* notice = waitForNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->titleText(), "192.168.1.99 asked to shut down this computer");
    EXPECT_EQ(notice->detailText(),
              "It is not an allowed phone, so nothing was done. Allow it, and it can ask again.");
    // In the window's bottom right corner, inside it.
    EXPECT_TRUE(window.rect().contains(notice->geometry()));
    // 935 / 2 is 467 in whole pixels, so the notice lies entirely in the right half.
    EXPECT_GT(notice->geometry().left(), window.width() / 2);

    QTest::mouseClick(notice->allowButton(), Qt::LeftButton);
    EXPECT_TRUE(phones.allows("192.168.1.99"));
    EXPECT_TRUE(spinUntil([&] { return presenter->notice() == nullptr; }));
}

TEST_F(RefusalNoticeTest, IgnoreOnlyClosesTheNotice) {
    phones.setOnlyAllowed(true);
    phones.observe(line(contract::refusedLine(power("sleep"), "192.168.1.99")));
    RefusalNotice* notice = waitForNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->titleText(), "192.168.1.99 asked to put this computer to sleep");
    QTest::mouseClick(notice->ignoreButton(), Qt::LeftButton);
    EXPECT_TRUE(spinUntil([&] { return presenter->notice() == nullptr; }));
    EXPECT_FALSE(phones.allows("192.168.1.99"));
}

TEST_F(RefusalNoticeTest, TheLatestRefusalIsShownAndAllowingElsewhereClosesIt) {
    phones.setOnlyAllowed(true);
    phones.observe(line(contract::refusedLine(power("shutdown"), "192.168.1.98")));
    // Both refusals arrive before the event loop runs, and the one notice must name the second
    // phone.
    phones.observe(line(contract::refusedLine(power("restart"), "192.168.1.99")));
    RefusalNotice* notice = waitForNotice();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->titleText(), "192.168.1.99 asked to restart this computer");
    // Goes to the service directly, not through the notice's button, so the presenter has to
    // notice the change itself.
    phones.allow("192.168.1.99");
    EXPECT_TRUE(spinUntil([&] { return presenter->notice() == nullptr; }));
}

TEST_F(RefusalNoticeTest, AnOldRefusalReadAgainIsNotAnnounced) {
    // The entry's own time decides, not the moment it is observed: ten minutes old is too old to
    // announce.
    phones.observe(
        line(contract::refusedLine(power("shutdown"), "192.168.1.99"), SeenPhone::Clock::now() - 10min));
    // Spins for 50 ms with a condition that never holds, giving a mistaken notice time to appear.
    spinUntil([] { return false; }, 50ms);
    EXPECT_EQ(presenter->notice(), nullptr);
}

} // namespace
