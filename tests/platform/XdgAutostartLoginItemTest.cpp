#include "platform/loginitem/XdgAutostartLoginItem.h"

#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

using Status = LoginItemService::Status;

const char* statusName(Status status) {
    switch (status) {
    case Status::notRegistered: return "notRegistered";
    case Status::enabled: return "enabled";
    case Status::requiresApproval: return "requiresApproval";
    case Status::notFound: return "notFound";
    }
    return "?";
}

// Makes the parent folder first and truncates, so one case's longer text leaves no tail behind the
// next. A failed ASSERT returns from this helper alone; the calling test goes on, with the failure
// recorded.
void writeFile(const QString& path, const QByteArray& bytes, bool executable = false) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    if (executable) {
        ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// GoogleTest picks up this overload when it prints a Status, so a failed comparison shows the name
// and not a bare value.
void PrintTo(Status status, std::ostream* os) {
    *os << statusName(status);
}

// The desktop-entry rules: always quoted, " ` $ \ escaped inside the quotes,
// % doubled, then the key-file escape doubles every backslash again.
TEST(XdgAutostartLoginItem, quotesTheProgramAsOneArgument) {
    struct Case { QString path; QString exec; };
    // The expected values are raw strings, written as they stand in the file. A dollar sign gets
    // one backslash from the quoting, which the key-file escape makes two; a backslash becomes two
    // and then four. The single quote and the semicolon need no escape inside double quotes, and a
    // line feed ends up as a backslash and an n.
    const Case cases[] = {
        {u"/usr/bin/murmurscribe"_s, uR"("/usr/bin/murmurscribe")"_s},
        {u"/opt/My Apps/murmurscribe"_s, uR"("/opt/My Apps/murmurscribe")"_s},
        {uR"(/opt/a"b/m)"_s, uR"("/opt/a\\"b/m")"_s},
        {u"/opt/$HOME/`id`/m"_s, uR"("/opt/\\$HOME/\\`id\\`/m")"_s},
        {uR"(/opt/back\slash/m)"_s, uR"("/opt/back\\\\slash/m")"_s},
        {u"/opt/100%/m"_s, uR"("/opt/100%%/m")"_s},
        {u"/opt/it's;here/m"_s, uR"("/opt/it's;here/m")"_s},
        {u"/opt/new\nline/m"_s, uR"("/opt/new\nline/m")"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(XdgAutostartLoginItem::execValueFor(c.path), c.exec);
    }
}

TEST(XdgAutostartLoginItem, registeredEntryStartsAProgramWhosePathNeedsQuoting) {
    TempDir dir;
    const QString program = dir.file(uR"(My "Apps" $x\y 100%/murmur scribe)"_s);
    writeFile(program, "#!/bin/sh\n", true);
    XdgAutostartLoginItem item(program, dir.file(u"autostart"_s));

    // The autostart folder does not exist yet. That counts as not registered, not as an error, and
    // registerItem() has to make the folder.
    EXPECT_EQ(item.status(), Status::notRegistered);
    item.registerItem();
    EXPECT_EQ(item.status(), Status::enabled);

    const QByteArray entry = readFile(item.entryPath());
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(entry.contains("\nType=Application\n"));
    EXPECT_TRUE(entry.contains("\nExec=" + XdgAutostartLoginItem::execValueFor(program).toUtf8() + "\n"));
    // Nothing but the entry itself is left in the folder.
    EXPECT_EQ(QDir(dir.file(u"autostart"_s)).entryList(QDir::Files | QDir::Hidden), QStringList{u"murmurscribe.desktop"_s});
}

TEST(XdgAutostartLoginItem, statusReadsTheEntryOnDisk) {
    TempDir dir;
    const QString program = dir.file(u"bin/murmurscribe"_s);
    writeFile(program, "#!/bin/sh\n", true);
    // This program exists and can be run, so the case that names it is refused for being another
    // program and not for a missing file.
    const QString other = dir.file(u"bin/other"_s);
    writeFile(other, "#!/bin/sh\n", true);
    const QString quoted = XdgAutostartLoginItem::execValueFor(program);

    struct Case { const char* name; QString contents; Status expected; };
    // An entry that is switched off reads as notRegistered; one that is malformed, or starts
    // something other than an existing copy of this program, reads as notFound. Keys count only in
    // the [Desktop Entry] group: the Exec=/missing of the action group changes nothing.
    const Case cases[] = {
        {"ours, unquoted, with arguments", u"[Desktop Entry]\nType=Application\nExec=%1 --hidden\n"_s.arg(program), Status::enabled},
        {"ours, quoted", u"[Desktop Entry]\nType=Application\nExec=%1\n"_s.arg(quoted), Status::enabled},
        {"other groups and comments", u"# x\n[Desktop Entry]\nName[de]=M\nType=Application\nExec=%1\n[Desktop Action a]\nExec=/missing\n"_s.arg(quoted), Status::enabled},
        {"hidden", u"[Desktop Entry]\nType=Application\nExec=%1\nHidden=true\n"_s.arg(quoted), Status::notRegistered},
        {"disabled in GNOME", u"[Desktop Entry]\nType=Application\nExec=%1\nX-GNOME-Autostart-enabled=false\n"_s.arg(quoted), Status::notRegistered},
        {"program is gone", u"[Desktop Entry]\nType=Application\nExec=\"%1/gone/murmurscribe\"\n"_s.arg(dir.path()), Status::notFound},
        {"another program", u"[Desktop Entry]\nType=Application\nExec=%1\n"_s.arg(other), Status::notFound},
        {"not an application", u"[Desktop Entry]\nType=Link\nExec=%1\n"_s.arg(quoted), Status::notFound},
        {"no Exec", u"[Desktop Entry]\nType=Application\n"_s, Status::notFound},
        {"unterminated quote", u"[Desktop Entry]\nType=Application\nExec=\"%1\n"_s.arg(program), Status::notFound},
        {"no group", u"Type=Application\nExec=%1\n"_s.arg(quoted), Status::notFound},
    };
    XdgAutostartLoginItem item(program, dir.file(u"autostart"_s));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(item.entryPath(), c.contents.toUtf8());
        EXPECT_EQ(item.status(), c.expected);
    }
}

TEST(XdgAutostartLoginItem, registerRepairsADisabledEntryAndUnregisterRemovesIt) {
    TempDir dir;
    const QString program = dir.file(u"murmurscribe"_s);
    writeFile(program, "#!/bin/sh\n", true);
    XdgAutostartLoginItem item(program, dir.file(u"autostart"_s));
    // Wrong in two ways, hidden and with a missing program, so changing the Hidden key alone would
    // not make it enabled.
    writeFile(item.entryPath(), "[Desktop Entry]\nType=Application\nExec=/missing\nHidden=true\n");

    item.registerItem();
    EXPECT_EQ(item.status(), Status::enabled);
    item.unregisterItem();
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_FALSE(QFile::exists(item.entryPath()));
    // Nothing is left to remove, and that is no error.
    EXPECT_NO_THROW(item.unregisterItem());
}

TEST(XdgAutostartLoginItem, failureToWriteThrowsWithTheErrnoName) {
    TempDir dir;
    // A plain file in the place of a parent folder makes the system refuse the path with ENOTDIR.
    writeFile(dir.file(u"not-a-folder"_s), "x");
    XdgAutostartLoginItem item(dir.file(u"murmurscribe"_s), dir.file(u"not-a-folder/autostart"_s));
    try {
        item.registerItem();
        FAIL() << "registerItem succeeded";
    } catch (const LoginItemError& error) {
        EXPECT_TRUE(error.userText().contains(u"ENOTDIR"_s)) << error.userText().toStdString();
        EXPECT_EQ(error.code(), u"login_item_failed"_s);
    }
    // No entry can exist below a plain file, so reading the status and unregistering treat it as
    // absent; only registering fails.
    EXPECT_EQ(item.status(), Status::notRegistered);
    EXPECT_NO_THROW(item.unregisterItem());
}
