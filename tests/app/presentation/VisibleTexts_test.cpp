// Every screen built in English with the real language file: no text a user can see (labels,
// buttons, hints, tooltips, menus, the tray) may be a translation key. A key shows on screen when
// the code asks for one the file lacks, misspells one, or forgets to translate.
#include "app/core/StartupFlags.h"
#include "app/presentation/about/AboutDialog.h"
#include "app/presentation/dialogs/CloseAppDialog.h"
#include "app/presentation/dialogs/MigrationDialog.h"
#include "app/presentation/dialogs/NoUpdatesDialog.h"
#include "app/presentation/dialogs/TranslationErrorDialog.h"
#include "app/presentation/dialogs/UpdateDialog.h"
#include "app/presentation/frame/DesktopApp.h"
#include "app/presentation/frame/HalvaneDesktop.h"
#include "app/presentation/header/AppHeader.h"
#include "app/presentation/home/AppHome.h"
#include "app/presentation/home/InfoRow.h"
#include "app/presentation/home/MainCardSection.h"
#include "app/presentation/home/ServerControlPage.h"
#include "app/presentation/home/ServerInfoSection.h"
#include "app/presentation/overlay/Overlay.h"
#include "app/services/tray/TrayService.h"
#include "app/state/BlocsWrapper.h"
#include "app/state/server/ServerBloc.h"
#include "foundation/controls/PressableControl.h"
#include "foundation/di/ServiceLocator.h"
#include "foundation/locales/JsonTranslator.h"
#include "foundation/locales/TranslationTable.h"
#include "foundation/theme/AppTheme.h"
#include "platform/QtWindowManager.h"
#include "tests/app/presentation/header/HeaderFixture.h"
#include "tests/app/state/StateServices.h"
#include "tests/support/FakeStatusItem.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>
#include <memory>

using halvane::test::await;
using halvane::test::FakeStatusItem;
using halvane::test::freePort;
using halvane::test::HeaderWindow;
using halvane::test::HeaderWorld;
using halvane::test::spinUntil;
using namespace std::chrono_literals;

namespace {

// The empty deleter lets the registry hold members of the fixture without owning them. The object
// must therefore outlive each copy of the pointer.
template <typename T> std::shared_ptr<T> borrowed(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

// Gives the text as drawn, without markup: rich text such as "<b>Quit</b>" comes out as "Quit".
// Tags around a key would otherwise keep it from matching. For AutoText, Qt's own guess decides
// whether the text is rich.
QString plain(const QString& text, Qt::TextFormat format) {
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

// Goes down through submenus by calling itself. A hidden action is skipped together with its
// submenu, and separators have no text to read.
void addMenu(const QList<QAction*>& actions, QStringList& texts) {
    for (QAction* action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        texts << action->text() << action->toolTip();
        if (action->menu())
            addMenu(action->menu()->actions(), texts);
    }
}

// What `window` shows: the texts of every widget a user can see in it, their tooltips, and its
// menu bar with its menus.
QStringList visibleTexts(QWidget* window) {
    QStringList texts;
    QList<QWidget*> widgets = window->findChildren<QWidget*>();
    // findChildren() returns descendants at any depth but not the window itself, whose tooltip
    // counts too.
    widgets.prepend(window);
    for (QWidget* widget : widgets) {
        // isVisibleTo() asks whether the widget would show if the window did, so the answer does
        // not depend on the window being on screen. Anything inside a hidden popup or section is
        // left out.
        if (widget != window && !widget->isVisibleTo(window))
            continue;
        texts << widget->toolTip();
        // At most one branch applies to a widget. A kind of widget not named here adds only its
        // tooltip, so a new control that draws its own text needs a branch of its own.
        if (auto* label = qobject_cast<QLabel*>(widget))
            texts << plain(label->text(), label->textFormat());
        else if (auto* control = qobject_cast<PressableControl*>(widget))
            texts << control->labelText();
        else if (auto* field = qobject_cast<QLineEdit*>(widget))
            texts << field->text() << field->placeholderText();
        else if (auto* bar = qobject_cast<QMenuBar*>(widget))
            addMenu(bar->actions(), texts);
    }
    // A null QString equals an empty one, so this drops both, such as the tooltips that were never
    // set.
    texts.removeAll(QString());
    return texts;
}

// The English file's keys, flattened ("logs.title").
QStringList englishKeys(const TranslationTable& table) {
    QStringList keys;
    for (auto it = table.begin(); it != table.end(); ++it)
        keys << it.key();
    return keys;
}

class VisibleTextsTest : public ::testing::Test, public halvane::test::StateServices {
protected:
    VisibleTextsTest() {
        // This flag, the theme and the prepared dialog answers are shared by the whole process, so
        // each test starts by resetting them.
        startup::setStartMinimized(false);
        AppTheme::apply(AppTheme::lightTheme());
        DesktopDialog::clearNextAnswers();
        QFile file(QStringLiteral(HALVANE_SOURCE_ASSETS_DIR "/translations/en.json"));
        // ASSERT returns from the function and cannot be used in a constructor. If the file fails
        // to load, `keys` stays empty.
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        const Result<TranslationTable> table = parseTranslationTable(file.readAll());
        EXPECT_TRUE(table);
        if (table) {
            keys = englishKeys(*table);
            translator.setTable(*table, QStringLiteral("en"));
        }
        // Goes in before the tray starts and the screens are built, so their texts can be
        // translated from the beginning.
        QCoreApplication::installTranslator(&translator);
        await(tray.init());
        registry.registerSingleton(borrowed(settings));
        registry.registerSingleton(borrowed(theme));
        registry.registerSingleton(borrowed(autoStart));
        registry.registerSingleton(borrowed(network));
        registry.registerSingleton(borrowed(tcp));
        registry.registerSingleton(borrowed(appMode));
        // The type is spelled out to register the interface; deduction would give QtWindowManager
        // instead.
        registry.registerSingleton<WindowManager>(borrowed(windowManager));
        registry.registerSingleton(borrowed(tray));
    }

    ~VisibleTextsTest() override {
        // Null when a test never called mount(). The blocs are closed and waited for first, then
        // the root goes, then the window it was mounted on.
        if (root) {
            await(root->blocs()->close());
            delete root;
        }
        window.reset();
        QCoreApplication::removeTranslator(&translator);
    }

    HalvaneDesktop* mount() {
        HalvaneDesktop::Services services = HalvaneDesktop::Services::fromRegistry(registry, messenger);
        services.home.settings = nullptr;
        root = HalvaneDesktop::mount(*window, registry, services);
        windowManager.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return root;
    }

    // No text is a key of the file, nor has a key's dotted form; `where` names the screen.
    void expectNoKeys(const QStringList& texts, const char* where) {
        SCOPED_TRACE(where);
        // Wants a lower-case start and at least one dot between runs of letters and underscores:
        // "logs.title" matches, "2.2.0" does not. This finds keys that the file lacks, which the
        // search in `keys` cannot.
        static const QRegularExpression dottedKey(QStringLiteral("^[a-z][A-Za-z_]*(\\.[A-Za-z_]+)+$"));
        // With no texts the loop would check nothing and the test would pass.
        EXPECT_FALSE(texts.isEmpty());
        for (const QString& text : texts) {
            EXPECT_FALSE(keys.contains(text.trimmed())) << "a key on screen: " << text.toStdString();
            EXPECT_FALSE(dottedKey.match(text.trimmed()).hasMatch())
                << "a key on screen: " << text.toStdString();
        }
    }

    JsonTranslator translator;
    QStringList keys;
    FakeStatusItem statusItem;
    TrayService tray{logger, statusItem, "icon.png"};
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    // Binds to the window created in the member above, so the two must keep this order.
    QtWindowManager windowManager{*window};
    // Declared after the tray and the window manager, so it is destroyed before them and does not
    // outlast what it borrows.
    ServiceLocator registry;
    HalvaneDesktop* root = nullptr;
};

TEST_F(VisibleTextsTest, TheWindowItsPopupsAndTheTrayShowNoKey) {
    mount();
    // An empty key list would make the search for known keys pass on any text.
    EXPECT_FALSE(keys.isEmpty());
    const QStringList page = visibleTexts(window.get());
    // The collection reaches what is drawn: the log's title and the header's buttons.
    EXPECT_TRUE(page.contains(translator.translate("halvane", "logs.title")));
    EXPECT_TRUE(page.contains(translator.translate("halvane", "header.settings")));
    expectNoKeys(page, "the window, stopped, no log");

    tcp.setPort(freePort());
    ASSERT_TRUE(await(tcp.startServer()));
    // The bloc learns of the running server through the event loop, so the test waits for the
    // state before it reads the screen.
    ASSERT_TRUE(spinUntil(
        [this] { return root->blocs()->serverBloc().state().status() == ServerStatus::running; }, 5s));
    // Copying brings up the short message that the next check has to include.
    root->appHome()->page()->mainCard()->infoSection()->ipRow()->copyToClipboard();
    expectNoKeys(visibleTexts(window.get()), "the window, running, the copy message");

    root->header()->toggleSettings();
    expectNoKeys(visibleTexts(window.get()), "the settings popup");
    // Closes the settings again, so the next check reads the other popup without them.
    root->header()->toggleSettings();
    root->header()->toggleMobileApp();
    expectNoKeys(visibleTexts(window.get()), "the mobile-app popup");

    expectNoKeys(statusItem.labels() << statusItem.toolTip, "the tray");
}

TEST_F(VisibleTextsTest, TheStandaloneSettingsShowNoKey) {
    // Uses its own header window and never calls mount(), yet relies on the fixture for the
    // translator and the keys.
    HeaderWorld world(true);
    HeaderWindow shown(world.services());
    shown.header->toggleSettings();
    expectNoKeys(visibleTexts(&shown.window), "the standalone settings popup");
}

TEST_F(VisibleTextsTest, EveryDialogShowsNoKey) {
    mount();
    // Holds functions and not dialogs, so each dialog is created just before it is opened and no
    // two are alive from the start.
    const std::pair<const char*, std::function<DesktopDialog*()>> dialogs[] = {
        {"exit, embedded",
         [] {
             return new CloseAppDialog(false);
         }},
        {"exit, standalone",
         [] {
             return new CloseAppDialog(true);
         }},
        {"update",
         [] {
             return new UpdateDialog("2.2.0", "2.3.1", {}, nullptr);
         }},
        {"no updates",
         [] {
             return new NoUpdatesDialog("2.2.0");
         }},
        {"migration",
         [] {
             return new MigrationDialog;
         }},
        {"translation error",
         [] {
             return new TranslationErrorDialog("Error: broken", "help@127.0.0.1");
         }},
        {"about",
         [] {
             return new AboutDialog("2.2.0");
         }},
    };
    for (const auto& [name, make] : dialogs) {
        DesktopDialog* dialog = make();
        ASSERT_TRUE(dialog->open(window.get()));
        // Reads the dialog alone; the window beneath it has its own test.
        expectNoKeys(visibleTexts(dialog), name);
        // Ends the dialog without a decision, and the events processed next let its closing finish
        // before another one opens.
        dialog->choose(DesktopDialog::Choice::dismissed);
        QCoreApplication::processEvents();
    }
}

} // namespace
