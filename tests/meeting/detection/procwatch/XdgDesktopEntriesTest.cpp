// The desktop entries the application watcher names processes by.

#include "platform/apps/XdgDesktopEntries.h"

#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace xdg_desktop_entries_test {

void writeEntry(const QString& path, const QByteArray& text) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
}

TEST(XdgDesktopEntries, readsTheProgramAnExecLineStarts) {
    struct Case {
        QString exec;
        QString program;
    };
    const Case cases[] = {
        {u"tool"_s, u"tool"_s},
        {u"tool %U"_s, u"tool"_s},
        {u"/usr/bin/tool --new-window %F"_s, u"tool"_s},
        {u"\"/opt/My Tool/tool\" %U"_s, u"tool"_s},
        {u"\"/opt/say \\\"hi\\\"/tool\""_s, u"tool"_s},
        {u"  tool  "_s, u"tool"_s},
        {u""_s, u""_s},
        {u"/usr/bin/"_s, u""_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exec.toStdString());
        EXPECT_EQ(XdgDesktopEntries::executableOfExec(c.exec), c.program);
    }
}

// The XDG rules: an earlier folder wins, also by hiding an entry; ids of
// subfolders join their path with "-"; only applications count, and only
// the main group's keys. Terminal programs and launchers name nothing: a
// build's Python or shell commands would otherwise be applications.
TEST(XdgDesktopEntries, findsTheEntryTheXdgRulesChoose) {
    TempDir dir;
    const QString home = dir.file(u"home"_s);
    const QString system = dir.file(u"system"_s);
    writeEntry(home + u"/applications/org.example.Edited.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Edited by the user\nExec=edited\n");
    writeEntry(system + u"/applications/org.example.Edited.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=As installed\nExec=edited\n");
    writeEntry(home + u"/applications/org.example.Removed.desktop"_s,
               "[Desktop Entry]\nType=Application\nHidden=true\n");
    writeEntry(system + u"/applications/org.example.Removed.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Removed\nExec=removed\n");
    writeEntry(system + u"/applications/vendor/tool.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Vendor Tool\nExec=/opt/vendor/vtool %U\n"
               "[Desktop Action New]\nName=New window\nExec=other\n");
    writeEntry(system + u"/applications/org.example.Link.desktop"_s,
               "[Desktop Entry]\nType=Link\nName=A link\nExec=linked\n");
    writeEntry(system + u"/applications/python3.11.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Python\nExec=/usr/bin/python3.11\nTerminal=true\n");
    writeEntry(system + u"/applications/org.example.Wrapped.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Wrapped\nExec=sh -c \"wrapped --now\"\n");
    writeEntry(system + u"/applications/org.example.Unnamed.desktop"_s,
               "# no name\n[Desktop Entry]\nType=Application\nExec=unnamed\n");
    XdgDesktopEntries entries({home, system, dir.file(u"missing"_s)});

    struct Case {
        QString executable;
        std::optional<DesktopEntry> entry;
    };
    const Case cases[] = {
        {u"edited"_s, DesktopEntry{u"org.example.Edited"_s, u"Edited by the user"_s}},
        {u"removed"_s, std::nullopt},
        {u"vtool"_s, DesktopEntry{u"vendor-tool"_s, u"Vendor Tool"_s}},
        {u"other"_s, std::nullopt},
        {u"linked"_s, std::nullopt},
        {u"unnamed"_s, DesktopEntry{u"org.example.Unnamed"_s, QString()}},
        {u"Edited"_s, std::nullopt},
        {u"python3.11"_s, std::nullopt},
        {u"sh"_s, std::nullopt},
        {u"wrapped"_s, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.executable.toStdString());
        EXPECT_EQ(entries.entryForExecutable(c.executable), c.entry);
    }
}

// An application installed while the program runs is found at the next
// look, and nothing is read again while the folders stay as they are.
TEST(XdgDesktopEntries, readsAgainOnlyWhenAFolderChanged) {
    TempDir dir;
    const QString applications = dir.file(u"data/applications"_s);
    ASSERT_TRUE(QDir().mkpath(applications));
    XdgDesktopEntries entries({dir.file(u"data"_s)});
    EXPECT_EQ(entries.entryForExecutable(u"late"_s), std::nullopt);
    EXPECT_FALSE(entries.refreshIfChanged());

    writeEntry(applications + u"/org.example.Late.desktop"_s,
               "[Desktop Entry]\nType=Application\nName=Late\nExec=late\n");
    // A folder's time can stay within its clock's step: move it on so the
    // change shows on any file system.
    const qint64 later = QFileInfo(applications).lastModified().toSecsSinceEpoch() + 5;
    const timespec times[2] = {{later, 0}, {later, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(applications).constData(), times, 0), 0);
    EXPECT_TRUE(entries.refreshIfChanged());
    EXPECT_EQ(entries.entryForExecutable(u"late"_s), (DesktopEntry{u"org.example.Late"_s, u"Late"_s}));
}

} // namespace xdg_desktop_entries_test
