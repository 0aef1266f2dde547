#include "voicetyping/SlowPasteProfiles.h"

#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// An application folder holding `relativePath`, or nothing when empty.
class AppFolder {
public:
    explicit AppFolder(const QString& relativePath = {}) {
        if (relativePath.isEmpty())
            return;
        const QString path = m_dir.file(relativePath);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot make the marker file");
    }
    QString path() const { return m_dir.path(); }

private:
    TempDir m_dir;
};

} // namespace

TEST(SlowPasteProfiles, theFolderOfAnUnlistedApplicationDecides) {
    struct Case {
        const char* name;
        QString marker;
        bool slow;
        bool chromiumHelpers;
    };
    const Case cases[] = {
        {"Electron", u"resources/app.asar"_s, true, false},
        {"Chromium-based", u"chrome_100_percent.pak"_s, true, true},
        {"a marker in the wrong place", u"lib/chrome_100_percent.pak"_s, false, false},
        {"an app.asar alone", u"app.asar"_s, false, false},
        {"neither", QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AppFolder folder(c.marker);
        EXPECT_EQ(slowPasteProfileApplies(u"org.example.App"_s, folder.path()), c.slow);
        EXPECT_EQ(hasChromiumRendererHelpers(u"org.example.App"_s, folder.path()), c.chromiumHelpers);
    }
    EXPECT_FALSE(slowPasteProfileApplies(u"org.example.App"_s, QString())) << "no folder known";
    EXPECT_FALSE(slowPasteProfileApplies(u"org.example.App"_s, u"/nonexistent/folder"_s));
}

// The tables are compared exactly, without any folder.
TEST(SlowPasteProfiles, listedIdentifiersAreSlowWithoutAFolder) {
    struct Case {
        QString identifier;
        bool slow;
        bool chromiumHelpers;
    };
    const Case cases[] = {
        {u"com.microsoft.rdc.macos"_s, true, false},
        {u"com.parallels.desktop.console"_s, true, false},
        {u"com.google.Chrome"_s, true, true},
        {u"net.imput.helium"_s, true, true},
        {u"org.chromium.Chromium"_s, true, true},
        {u"com.google.chrome"_s, false, false},
        {u"com.vmware.horizon "_s, false, false},
        {QString(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(slowPasteProfileApplies(c.identifier, QString()), c.slow);
        EXPECT_EQ(hasChromiumRendererHelpers(c.identifier, QString()), c.chromiumHelpers);
    }
    EXPECT_EQ(remoteDesktopBundleIdentifiers().size(), 6);
    EXPECT_EQ(chromiumBrowserBundleIdentifiers().size(), 18);
}

TEST(SlowPasteProfiles, terminalsAndXtermGetTheirOwnPasteChord) {
    struct Case {
        QString identifier;
        PasteChord chord;
    };
    const Case cases[] = {
        {u"org.example.Editor"_s, PasteChord::controlV},
        {QString(), PasteChord::controlV},
        {u"com.google.Chrome"_s, PasteChord::controlV},
        {u"org.gnome.Terminal"_s, PasteChord::controlShiftV},
        {u"gnome-terminal-server"_s, PasteChord::controlShiftV},
        {u"org.kde.konsole"_s, PasteChord::controlShiftV},
        {u"xfce4-terminal"_s, PasteChord::controlShiftV},
        {u"tilix"_s, PasteChord::controlShiftV},
        {u"kitty"_s, PasteChord::controlShiftV},
        {u"Alacritty"_s, PasteChord::controlShiftV},
        {u"terminator"_s, PasteChord::controlShiftV},
        {u"org.wezfurlong.wezterm"_s, PasteChord::controlShiftV},
        {u"foot"_s, PasteChord::controlShiftV},
        {u"xterm"_s, PasteChord::shiftInsert},
        {u"XTerm"_s, PasteChord::shiftInsert},
        {u"debian-uxterm"_s, PasteChord::shiftInsert},
        {u"xterminal"_s, PasteChord::controlV},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.identifier.toStdString());
        EXPECT_EQ(pasteChordFor(c.identifier), c.chord);
    }
}
