#include "ui/settings/IntegrationsSettingsViewModel.h"

#include "SettingsPageFixture.h"
#include "api/LocalApiSettings.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kFullCommand = u"murmurscribe list --limit 3"_s;
const QString kShortCommand = u"mq list --limit 3"_s;

struct IntegrationsRig {
    IntegrationsRig() { QDir().mkpath(f.commandHome.file(u".local/bin"_s)); }
    LocalAPICommandLinks links() const { return f.helperInstaller.commandLinks(); }
    QString helper() const { return f.helperInstaller.installedHelperPath(); }
    void placeHelper() const {
        QDir().mkpath(QFileInfo(helper()).path());
        QFile file(helper());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    SettingsPageFixture f;
};

} // namespace

// The switch stores "localAPIEnabled" first and then starts or stops the
// server, which finds the new value already stored; a fresh installation
// has it off.
TEST(IntegrationsSettingsViewModel, theSwitchStoresTheSettingThenStartsOrStopsTheServer) {
    SettingsPageFixture f;
    IntegrationsSettingsViewModel model(f.services());
    EXPECT_FALSE(model.localAPIEnabled());
    QList<bool> storedAtCall;
    f.harness.localApi.onSwitch = [&] { storedAtCall.append(LocalApiSettings::localAPIEnabled.read(f.harness.settings)); };
    QSignalSpy changed(&model, &IntegrationsSettingsViewModel::localAPIEnabledChanged);
    model.setLocalAPIEnabled(true);
    model.setLocalAPIEnabled(true);
    model.setLocalAPIEnabled(false);
    EXPECT_EQ(f.harness.localApi.calls(), (QStringList{u"api.enable"_s, u"api.disable"_s}));
    EXPECT_EQ(storedAtCall, (QList<bool>{true, false}));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(f.harness.settings.contains(u"localAPIEnabled"_s));
    EXPECT_FALSE(model.localAPIEnabled());
}

// The status reads the real links in the user's bin folder: a link whose
// helper is gone counts as not installed, and the example uses "mq" only
// while that name links to the application's own helper. Install can be
// clicked only while the helper file is there.
TEST(IntegrationsSettingsViewModel, readsTheLinksAsTheyAreOnDisk) {
    struct Case {
        const char* name;
        std::function<void(const IntegrationsRig&)> setUp;
        bool installed;
        bool canInstall;
        QString example;
        QString status;
    };
    const Case cases[] = {
        {"nothing", [](const IntegrationsRig&) {}, false, false, kFullCommand, u"Use Murmurscribe from the terminal."_s},
        {"both links",
         [](const IntegrationsRig& r) {
             r.placeHelper();
             QFile::link(r.helper(), r.links().fullCommandPath);
             QFile::link(r.helper(), r.links().shortAliasPath);
         },
         true, true, kShortCommand, u"Installed \u00b7 Try"_s},
        {"dangling links",
         [](const IntegrationsRig& r) {
             QFile::link(r.helper(), r.links().fullCommandPath);
             QFile::link(r.helper(), r.links().shortAliasPath);
         },
         false, false, kShortCommand, u"Use Murmurscribe from the terminal."_s},
        {"mq is another program",
         [](const IntegrationsRig& r) {
             r.placeHelper();
             QFile::link(r.helper(), r.links().fullCommandPath);
             QFile other(r.links().shortAliasPath);
             ASSERT_TRUE(other.open(QIODevice::WriteOnly));
         },
         true, true, kFullCommand, u"Installed \u00b7 Try"_s},
        {"mq links elsewhere",
         [](const IntegrationsRig& r) {
             r.placeHelper();
             QFile::link(r.helper(), r.links().fullCommandPath);
             QFile::link(r.f.commandHome.file(u"other/bin/mq"_s), r.links().shortAliasPath);
         },
         true, true, kFullCommand, u"Installed \u00b7 Try"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IntegrationsRig r;
        c.setUp(r);
        IntegrationsSettingsViewModel model(r.f.services());
        EXPECT_EQ(model.cliInstalled(), c.installed);
        EXPECT_EQ(model.canInstall(), c.canInstall);
        EXPECT_EQ(model.exampleCommand(), c.example);
        EXPECT_EQ(model.cliStatusText(), c.status);
        EXPECT_EQ(model.showsCopyButton(), c.installed);
        EXPECT_FALSE(model.showsInstallOutcome());
    }
}

// A link removed or added outside the program shows when the section
// appears again; nothing changed announces nothing.
TEST(IntegrationsSettingsViewModel, appearingReadsTheLinksAgain) {
    IntegrationsRig r;
    r.placeHelper();
    IntegrationsSettingsViewModel model(r.f.services());
    QSignalSpy changed(&model, &IntegrationsSettingsViewModel::cliStateChanged);
    model.appeared();
    EXPECT_EQ(changed.count(), 0);
    QFile::link(r.helper(), r.links().fullCommandPath);
    model.appeared();
    EXPECT_TRUE(model.cliInstalled());
    QFile::remove(r.links().fullCommandPath);
    model.appeared();
    EXPECT_FALSE(model.cliInstalled());
    EXPECT_EQ(changed.count(), 2);
}

// The page says when the links' folder is missing from the search path and
// gives the line that adds it, read again when the page appears: an exact,
// a slash-ended and a linked entry of the folder count, a sibling does not.
TEST(IntegrationsSettingsViewModel, saysWhenTheLinksFolderIsNotOnTheSearchPath) {
    IntegrationsRig r;
    const QString folder = r.f.commandHome.file(u".local/bin"_s);
    QFile::link(folder, r.f.commandHome.file(u"linked-bin"_s));
    struct Case {
        QString searchPath;
        bool notice;
    };
    const Case cases[] = {
        {u"/usr/bin:/bin"_s, true},
        {u""_s, true},
        {folder + u"-old:/usr/bin"_s, true},
        {u"/usr/bin:"_s + folder, false},
        {folder + u"/:/usr/bin"_s, false},
        {u"::"_s + r.f.commandHome.file(u"linked-bin"_s), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.searchPath.toStdString());
        r.f.searchPath = c.searchPath;
        IntegrationsSettingsViewModel model(r.f.services());
        EXPECT_EQ(model.showsSearchPathNotice(), c.notice);
    }

    r.f.searchPath = u"/usr/bin"_s;
    IntegrationsSettingsViewModel model(r.f.services());
    EXPECT_TRUE(model.searchPathNotice().startsWith(folder + u" is not on your PATH"_s))
        << model.searchPathNotice().toStdString();
    EXPECT_EQ(model.searchPathLine(), u"export PATH=\""_s + folder + u":$PATH\""_s);
    QSignalSpy changed(&model, &IntegrationsSettingsViewModel::cliStateChanged);
    r.f.searchPath = u"/usr/bin:"_s + folder;
    model.appeared();
    EXPECT_FALSE(model.showsSearchPathNotice());
    EXPECT_EQ(changed.count(), 1);
}

// The line names a folder under the home through $HOME, and quotes what a
// double-quoted shell word would read otherwise.
TEST(IntegrationsSettingsViewModel, searchPathLineIsOneShellWordForAnyFolder) {
    struct Case {
        QString folder;
        QString line;
    };
    const QString home = u"/home/a \"b\""_s;
    const Case cases[] = {
        {home + u"/.local/bin"_s, u"export PATH=\"$HOME/.local/bin:$PATH\""_s},
        {u"/opt/x $y/`z`\\bin"_s, u"export PATH=\"/opt/x \\$y/\\`z\\`\\\\bin:$PATH\""_s},
        {home + u"x/bin"_s, u"export PATH=\"/home/a \\\"b\\\"x/bin:$PATH\""_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IntegrationsSettingsViewModel::searchPathLineFor(c.folder, home), c.line) << c.folder.toStdString();
}

// Each install outcome's texts: both links listed in order with "mq" in the
// example; a taken "mq" lists only the full command, adds the notice and
// keeps the full name; a cancel and a failure show their own texts, log
// why, and leave the installed state as it was; the next click clears them.
TEST(IntegrationsSettingsViewModel, showsWhatEachInstallDid) {
    {
        IntegrationsRig r;
        r.placeHelper();
        IntegrationsSettingsViewModel model(r.f.services());
        model.installCLI();
        EXPECT_TRUE(model.cliInstalled());
        EXPECT_TRUE(model.showsInstallOutcome());
        EXPECT_EQ(model.installOutcomeText(),
                  u"Created links: "_s + r.links().fullCommandPath + u", "_s + r.links().shortAliasPath);
        EXPECT_EQ(model.exampleCommand(), kShortCommand);
    }
    {
        IntegrationsRig r;
        r.placeHelper();
        QFile other(r.links().shortAliasPath);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        IntegrationsSettingsViewModel model(r.f.services());
        model.installCLI();
        EXPECT_EQ(model.installOutcomeText(),
                  u"Created links: "_s + r.links().fullCommandPath +
                      u"\nmq was not linked because another command already uses that name"_s);
        EXPECT_EQ(model.exampleCommand(), kFullCommand);
    }
    struct Failure {
        bool cancelled;
        QString status;
        QString line;
    };
    const Failure failures[] = {
        {true, u"CLI not installed because the administrator prompt was cancelled"_s,
         u"[LocalAPI] CLI install cancelled by user: refused"_s},
        {false, u"Installation failed or was cancelled."_s, u"[LocalAPI] CLI install failed: refused"_s},
    };
    for (const Failure& c : failures) {
        SCOPED_TRACE(c.status.toStdString());
        for (const bool installedBefore : {false, true}) {
            IntegrationsRig r;
            r.placeHelper();
            if (installedBefore)
                QFile::link(r.helper(), r.links().fullCommandPath);
            IntegrationsSettingsViewModel model(r.f.services());
            r.f.helperInstaller.failWith = LocalAPIHelperInstaller::InstallError(u"refused"_s, c.cancelled);
            LogCapture log;
            model.installCLI();
            EXPECT_TRUE(model.cliInstallFailed());
            EXPECT_EQ(model.cliInstallCancelled(), c.cancelled);
            EXPECT_EQ(model.cliStatusText(), c.status);
            EXPECT_EQ(model.cliInstalled(), installedBefore);
            EXPECT_FALSE(model.showsCopyButton());
            EXPECT_EQ(log.count(c.line), 1);

            r.f.helperInstaller.failWith.reset();
            model.installCLI();
            EXPECT_FALSE(model.cliInstallFailed());
            EXPECT_EQ(model.cliStatusText(), u"Installed \u00b7 Try"_s);
        }
    }
}

// The copy puts the example on the clipboard and shows "Copied" until 1.6
// seconds after the click; a second click meanwhile does not extend it.
TEST(IntegrationsSettingsViewModel, copiesTheExampleAndConfirmsForItsTime) {
    IntegrationsRig r;
    IntegrationsSettingsViewModel model(r.f.services());
    model.copyExampleCommand();
    EXPECT_EQ(r.f.harness.pasteboard.string(), kFullCommand);
    EXPECT_TRUE(model.didCopyCommand());
    EXPECT_EQ(model.copyButtonText(), u"Copied"_s);
    r.f.harness.clock.advance(std::chrono::milliseconds(1000));
    model.copyExampleCommand();
    r.f.harness.clock.advance(std::chrono::milliseconds(599));
    EXPECT_TRUE(model.didCopyCommand());
    // The first click's time ends the confirmation; the second's finds it gone.
    r.f.harness.clock.advance(std::chrono::milliseconds(1));
    EXPECT_FALSE(model.didCopyCommand());
    EXPECT_EQ(model.copyButtonText(), kFullCommand);
    r.f.harness.clock.advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(model.didCopyCommand());
}

// Until the helper ships, its installer has no helper file: Install stays
// disabled, and a call anyway fails as no cancel.
// Switched on in a build without a server, the section says nothing is
// served instead of claiming clients are.
TEST(IntegrationsSettingsViewModel, saysNothingIsServedWithoutAServer) {
    for (const bool available : {true, false}) {
        SCOPED_TRACE(available ? "server" : "no server");
        IntegrationsRig rig;
        rig.f.harness.localApi.available = available;
        IntegrationsSettingsViewModel section(rig.f.services());
        EXPECT_EQ(section.isServing(), available);
        EXPECT_EQ(section.runningHint(), available ? u"Serving local CLI & MCP clients"_s
                                                   : u"This version has no local API server yet: nothing is served."_s);
    }
    EXPECT_FALSE(NullLocalApiControl().isAvailable());
}

TEST(NullLocalAPIHelperInstaller, offersNothingToInstall) {
    TempDir home;
    NullLocalAPIHelperInstaller installer(LocalAPICommandLinks::forHome(home.path()));
    EXPECT_EQ(installer.commandLinks().fullCommandPath, home.path() + u"/.local/bin/murmurscribe"_s);
    EXPECT_EQ(installer.commandLinks().shortAliasPath, home.path() + u"/.local/bin/mq"_s);
    EXPECT_FALSE(QFileInfo::exists(installer.installedHelperPath()));
    try {
        installer.install();
        ADD_FAILURE() << "installed without a helper";
    } catch (const LocalAPIHelperInstaller::InstallError& error) {
        EXPECT_FALSE(error.isUserCancelled());
    }
}
