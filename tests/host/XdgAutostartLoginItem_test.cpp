/*
 * Writes an autostart entry by hand and checks that the host's login item and the application's
 * GUI item find the same path and give the same verdict. Each case of the table is one run with
 * its own temporary configuration folder, so an entry from one case cannot affect the next.
 */
#include "app/services/autostart/XdgAutostartGuiLoginItem.h"
#include "host/XdgAutostartLoginItem.h"
#include "tests/support/Async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using halvane::test::await;

namespace {

struct EntryCase {
    const char* name;
    const char* text; // nullptr: no entry
    bool enabled;
};

// An existing entry counts as enabled unless a key turns it off: `Hidden=true` or
// `X-GNOME-Autostart-enabled=false`. A missing GNOME key means the same as true.
const EntryCase entryCases[] = {
    {"none", nullptr, false},
    {"written", "[Desktop Entry]\nExec=x --minimized\n", true},
    {"hidden", "[Desktop Entry]\nExec=x --minimized\nHidden=true\n", false},
    {"gnomeOff", "[Desktop Entry]\nExec=x --minimized\nX-GNOME-Autostart-enabled=false\n", false},
    {"gnomeOn", "[Desktop Entry]\nExec=x --minimized\nX-GNOME-Autostart-enabled=true\n", true},
};

class XdgAutostartLoginItems : public testing::TestWithParam<EntryCase> {};

} // namespace

// The host's login item and the application's GUI auto-start are one file; they read it alike.
TEST_P(XdgAutostartLoginItems, HostAndApplicationAgreeOnTheEntry) {
    QTemporaryDir configHome;
    host::XdgAutostartLoginItem hostItem(configHome.path(), "/opt/halvane/Halvane Desktop");
    XdgAutostartGuiLoginItem guiItem(configHome.path(), "/opt/halvane/Halvane Desktop");
    ASSERT_EQ(hostItem.entryPath(), guiItem.entryPath());
    if (const char* text = GetParam().text) {
        // The folder has to be made first, since opening a file for writing does not create its
        // parents.
        QDir().mkpath(QFileInfo(hostItem.entryPath()).path());
        QFile file(hostItem.entryPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed at the end of this block, so the text is on disk before both items
        // read it.
        file.write(text);
    }
    EXPECT_EQ(hostItem.isEnabled(), GetParam().enabled);
    EXPECT_EQ(await(guiItem.exists()), GetParam().enabled);
}

INSTANTIATE_TEST_SUITE_P(Entries, XdgAutostartLoginItems, testing::ValuesIn(entryCases),
                         [](const auto& info) { return std::string(info.param.name); });
