/*
 * Checks the desktop entry that offers the program to the desktop: its text, how its file is kept
 * up to date and the error when its folder cannot be made. An entry is built from an application
 * id, a program path and a folder; contents() gives the text, and keepCurrent() brings the file at
 * entryPath() in line with it. Files are written below a temporary folder.
 */
#include "platform/instance/XdgApplicationEntry.h"

#include "support/RequiredTools.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

QByteArray readEntry(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The entry starts this program with the files as URIs, offers the audio and
// video the import takes, and passes the freedesktop validator, also for a
// program path that needs quoting.
TEST(XdgApplicationEntry, isAValidEntryThatOpensFilesAsURIs) {
    REQUIRE_TOOLS(u"desktop-file-validate"_s);
    TempDir root;
    // Both passes use the same id and folder, so the second finds the entry of the first and has
    // to replace it. Its path holds a space, a percent sign and double quotes, which an Exec line
    // must quote or escape.
    for (const QString& program : {u"/opt/murmurscribe/bin/murmurscribe"_s, u"/opt/my apps/100% \"x\"/murmurscribe"_s}) {
        SCOPED_TRACE(program.toStdString());
        const XdgApplicationEntry entry(u"app.murmurscribe.Murmurscribe"_s, program, root.file(u"applications"_s));
        entry.keepCurrent();
        EXPECT_EQ(entry.entryPath(), root.file(u"applications/app.murmurscribe.Murmurscribe.desktop"_s));
        const QByteArray text = readEntry(entry.entryPath());
        EXPECT_TRUE(text.contains("\nExec=\"")) << text.toStdString();
        EXPECT_TRUE(text.contains("\nIcon=app.murmurscribe.Murmurscribe\n"));
        // The field code %U stands for the files as URIs. It follows the closing quote, because
        // the desktop entry specification does not allow field codes inside a quoted argument.
        EXPECT_TRUE(text.contains("\" %U\n"));
        EXPECT_TRUE(text.contains(
            "\nActions=start-recording;stop-recording;start-meeting-recording;stop-meeting-recording;\n"));
        for (const char* type : {"audio/mpeg;", "audio/wav;", "audio/flac;", "video/mp4;", "video/x-matroska;",
                                 "video/webm;", "video/quicktime;"})
            EXPECT_TRUE(text.contains(type)) << type;

        QProcess validate;
        validate.start(u"desktop-file-validate"_s, {entry.entryPath()});
        ASSERT_TRUE(validate.waitForFinished(60'000));
        EXPECT_EQ(validate.exitCode(), 0) << validate.readAllStandardOutput().toStdString()
                                          << validate.readAllStandardError().toStdString();
    }
}

// The launcher's four recording actions each run the program with their id,
// under their name and an icon; the transcript, only text, is not offered.
TEST(XdgApplicationEntry, offersTheRecordingActionsAsDesktopActions) {
    const XdgApplicationEntry entry(u"app.murmurscribe.Murmurscribe"_s, u"/opt/my apps/murmurscribe"_s, u"/unused"_s);
    const QString text = QString::fromUtf8(entry.contents());
    const struct {
        const char* id;
        const char* name;
    } actions[] = {
        {"start-recording", "Start Recording"},
        {"stop-recording", "Stop Recording"},
        {"start-meeting-recording", "Start Meeting Recording"},
        {"stop-meeting-recording", "Stop Meeting Recording"},
    };
    for (const auto& action : actions) {
        SCOPED_TRACE(action.id);
        const QString group = u"\n[Desktop Action %1]\n"_s.arg(QString::fromLatin1(action.id));
        const qsizetype start = text.indexOf(group);
        ASSERT_GE(start, 0) << text.toStdString();
        // A group runs to the next header. The search starts one past start, or it would find this
        // group's own header again. The header of start-recording has 34 characters, so found at
        // 500, with the next at 600, it leaves 66 characters from 534 on. Without a next header
        // end is -1, and mid takes the rest.
        const qsizetype end = text.indexOf(u"\n["_s, start + 1);
        const QStringList lines = text.mid(start + group.size(), end < 0 ? -1 : end - start - group.size())
                                      .split(u'\n', Qt::SkipEmptyParts);
        // Exactly three lines: a key more or fewer stops the test here, before at(2) could read
        // past the list.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines.at(0), u"Name="_s + QString::fromLatin1(action.name));
        EXPECT_TRUE(lines.at(1).startsWith(u"Icon="_s)) << lines.at(1).toStdString();
        EXPECT_EQ(lines.at(2), u"Exec=\"/opt/my apps/murmurscribe\" --action="_s + QString::fromLatin1(action.id));
    }
    EXPECT_FALSE(text.contains(u"get-latest-transcript"_s));
    // Five characters become seven: the backslash is doubled, and the line feed turns into a
    // backslash and an n, so the value stays on one line.
    EXPECT_EQ(XdgApplicationEntry::desktopEntryValue(u"a\\b\nc"_s), u"a\\\\b\\nc"_s);
}

// Kept current: an entry that reads so is left alone, one that differs (an
// older program path, a damaged file) is replaced whole and leaves no
// temporary file.
TEST(XdgApplicationEntry, keepsTheEntryCurrentWithoutWritingInPlace) {
    TempDir root;
    const QString folder = root.file(u"applications"_s);
    const XdgApplicationEntry entry(u"app.murmurscribe.Murmurscribe"_s, u"/usr/bin/murmurscribe"_s, folder);
    entry.keepCurrent();
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(entry.entryPath()).constData(), &before), 0);
    EXPECT_EQ(before.st_mode & 0777, 0644u);
    entry.keepCurrent();
    struct stat same {};
    ASSERT_EQ(::stat(QFile::encodeName(entry.entryPath()).constData(), &same), 0);
    EXPECT_EQ(same.st_ino, before.st_ino) << "an entry that reads so is not rewritten";

    const XdgApplicationEntry moved(u"app.murmurscribe.Murmurscribe"_s, u"/opt/new/murmurscribe"_s, folder);
    moved.keepCurrent();
    EXPECT_EQ(readEntry(moved.entryPath()), moved.contents());
    struct stat replaced {};
    ASSERT_EQ(::stat(QFile::encodeName(entry.entryPath()).constData(), &replaced), 0);
    // A new inode shows that another file has taken the name; writing into the old file would have
    // kept its inode.
    EXPECT_NE(replaced.st_ino, before.st_ino);
    // Hidden files are listed too, so a leftover temporary file with a leading dot would show up.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{u"app.murmurscribe.Murmurscribe.desktop"_s});
}

// A folder that cannot be made is an error that names the step.
TEST(XdgApplicationEntry, aFolderThatCannotBeMadeIsAnError) {
    TempDir root;
    // A plain file stands where the parent folder would have to be, so data/applications cannot be
    // created.
    QFile blocker(root.file(u"data"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const XdgApplicationEntry entry(u"app.murmurscribe.Murmurscribe"_s, u"/usr/bin/murmurscribe"_s,
                                    root.file(u"data/applications"_s));
    try {
        entry.keepCurrent();
        FAIL() << "no error";
    } catch (const std::exception& error) {
        EXPECT_TRUE(QString::fromUtf8(error.what()).startsWith(u"cannot create the applications folder: "_s))
            << error.what();
    }
}
