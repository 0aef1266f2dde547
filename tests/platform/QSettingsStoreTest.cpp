/*
 * Runs the settings store on real INI files in temporary folders. To see what reached the disk,
 * tests write through one store and open a second one on the same path, because the first could
 * answer from memory. Others lay down a file first, with a certain content or mode, and then check
 * the read state, the log lines, the modes and the bytes left behind. Failures of the file system
 * that cannot be staged reliably come from FaultInjectingFileOps, which is handed to the store at
 * construction.
 */
#include "platform/settings/QSettingsStore.h"

#include "fakes/core/FaultInjectingFileOps.h"
#include "support/TestFiles.h"
#include "platform/settings/SettingKey.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// The ASSERTs return from this helper alone; the calling test goes on with a recorded failure. The
// bytes are sure to be on disk once the helper returns, as QFile flushes when it is destroyed.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Hidden files are listed too, so a leftover that begins with a dot would show up in the exact
// comparisons. Folders, fifos and broken links are not listed.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Uses lstat, so a link is judged itself and not by its target. The mask drops the file type:
// 0100600 becomes 0600. A missing path gives 0, which matches none of the expected modes.
mode_t settingsModeOf(const QString& path) {
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

// The usual umask, under which a file made the plain way is readable by all.
class CommonUmask {
public:
    // Under 022 a plain file gets 0666 less 022, which is 0644, and a folder 0755, so a 0600 or
    // 0700 seen in a test cannot come from the umask. The umask belongs to the whole process,
    // hence the destructor puts the previous one back for the tests that follow.
    CommonUmask() : m_previous(::umask(022)) {}
    ~CommonUmask() { ::umask(m_previous); }

private:
    mode_t m_previous;
};

// Syncs at once, so that the caller can look at the file and its modes while the store is still
// open.
void writeAndSync(QSettingsStore& store) {
    store.setValue(u"localAPIEnabled"_s, true);
    ASSERT_TRUE(store.sync());
}

} // namespace

// The INI file gives every value back as text; the typed readers must see
// the values that were written, after the store is opened again.
TEST(QSettingsStore, typedValuesSurviveAReopen) {
    TempDir dir;
    const QString path = dir.file(u"Murmurscribe.conf"_s);
    // Each text is one an INI file can spoil: an empty one, a comma that separates list entries,
    // the @ that marks QSettings' own encodings, outer spaces that get trimmed, a line break,
    // letters beyond ASCII, and a text that looks like a bool.
    const QStringList strings = {u""_s, u"with, comma"_s, u"@Variant(trap)"_s, u"  padded  "_s,
                                 u"line\nbreak"_s, u"ünïcødé ✓"_s, u"true"_s};
    {
        QSettingsStore store(path);
        store.setValue(u"on"_s, true);
        store.setValue(u"off"_s, false);
        // This is 2^53 + 1, which a double cannot hold: a detour through one would give back
        // 9007199254740992.
        store.setValue(u"big"_s, qint64(9007199254740993));
        store.setValue(u"negative"_s, qint64(-42));
        store.setValue(u"tenth"_s, 0.1);
        store.setValue(u"tiny"_s, -2.5e-7);
        for (qsizetype i = 0; i < strings.size(); ++i)
            store.setValue(u"text%1"_s.arg(i), strings[i]);
        ASSERT_TRUE(store.sync());
    }
    const QSettingsStore reopened(path);
    EXPECT_EQ(reopened.boolValue(u"on"_s), true);
    EXPECT_EQ(reopened.boolValue(u"off"_s), false);
    EXPECT_EQ(reopened.intValue(u"big"_s), qint64(9007199254740993));
    EXPECT_EQ(reopened.intValue(u"negative"_s), qint64(-42));
    // Compared exactly, not within a tolerance: the text in the file must carry enough digits to
    // give the same double again.
    EXPECT_EQ(reopened.doubleValue(u"tenth"_s), 0.1);
    EXPECT_EQ(reopened.doubleValue(u"tiny"_s), -2.5e-7);
    for (qsizetype i = 0; i < strings.size(); ++i) {
        SCOPED_TRACE(strings[i].toStdString());
        EXPECT_EQ(reopened.stringValue(u"text%1"_s.arg(i)), strings[i]);
    }
}

// A one-entry list comes back from the INI file as a plain text.
TEST(QSettingsStore, textListsSurviveAReopenWhateverTheirLength) {
    TempDir dir;
    const QString path = dir.file(u"Murmurscribe.conf"_s);
    const SettingKey<QStringList> key{u"ignored"_s, {}};
    const QList<QStringList> lists = {{u"virevid:ggml-small"_s}, {u"sensevoice"_s, u"with, comma"_s}};
    // Both lists go through the same key and file, so the second round also shows that a longer
    // list fully replaces the single entry.
    for (const QStringList& list : lists) {
        SCOPED_TRACE(list.join(u'|').toStdString());
        {
            QSettingsStore store(path);
            key.write(store, list);
            ASSERT_TRUE(store.sync());
        }
        const QSettingsStore reopened(path);
        EXPECT_EQ(key.read(reopened), list);
    }
    QSettingsStore store(path);
    // Read back from the same store, while the value is still a number: a number is not taken for
    // a list of one text.
    store.setValue(u"ignored"_s, 3);
    EXPECT_EQ(store.stringListValue(u"ignored"_s), std::nullopt);
}

TEST(QSettingsStore, settingKeysReadTheirDefaultUntilWritten) {
    TempDir dir;
    const QString path = dir.file(u"Murmurscribe.conf"_s);
    const SettingKey<bool> enabled{u"localAPIEnabled"_s, false};
    const SettingKey<double> speed{u"playbackRate"_s, 1.0};
    {
        QSettingsStore store(path);
        EXPECT_FALSE(enabled.read(store));
        EXPECT_EQ(speed.read(store), 1.0);
        // No sync follows these writes: they must reach the file when the store is destroyed at
        // the end of the block.
        enabled.write(store, true);
        speed.write(store, 1.5);
    }
    const QSettingsStore reopened(path);
    EXPECT_TRUE(enabled.read(reopened));
    EXPECT_EQ(speed.read(reopened), 1.5);
}

// Structured values are stored as bytes (JSON); the INI form must give back
// the very bytes, and a value a person typed as text reads as its UTF-8.
TEST(QSettingsStore, dataSurvivesAReopen) {
    TempDir dir;
    const QString path = dir.file(u"Murmurscribe.conf"_s);
    // The explicit length 3 is needed because the zero byte would otherwise end the literal: the
    // tail is a newline, a zero byte and an x. The é becomes two bytes in UTF-8, and @Variant
    // resembles QSettings' own marker. With that tail the value is no valid JSON, so the store
    // must pass the bytes through without parsing them.
    const QByteArray json = u"[{\"find\":\"a/b \u00e9\\n\",\"id\":\"@Variant\"}]"_s.toUtf8() + QByteArray("\n\0x", 3);
    const SettingKey<QByteArray> rules{u"customVocabularyReplacementRules"_s, QByteArray()};
    {
        QSettingsStore store(path);
        EXPECT_EQ(rules.read(store), QByteArray());
        rules.write(store, json);
        ASSERT_TRUE(store.sync());
    }
    // Written by hand, without any marker for bytes, as a person would type it.
    writeBytes(path + u".typed"_s, "[General]\ntyped=[1]\n");
    const QSettingsStore reopened(path);
    EXPECT_EQ(rules.read(reopened), json);
    const QSettingsStore typed(path + u".typed"_s);
    EXPECT_EQ(typed.dataValue(u"typed"_s), QByteArray("[1]"));
    EXPECT_EQ(typed.dataValue(u"missing"_s), std::nullopt);
}

// A value that does not read as the asked type counts as absent, so the
// caller's default applies instead of a guess.
TEST(QSettingsStore, unreadableValuesCountAsAbsent) {
    TempDir dir;
    const QString path = dir.file(u"Murmurscribe.conf"_s);
    // The unquoted comma makes QSettings read the last entry as a list of two, which is why
    // stringValue finds no text there.
    writeBytes(path, "[General]\nflag=maybe\ncount=lots\nratio=half\nlist=a, b\n");
    const QSettingsStore store(path);
    EXPECT_EQ(store.boolValue(u"flag"_s), std::nullopt);
    // Asked with both defaults, as one alone could agree by chance with a value guessed from
    // "maybe".
    EXPECT_TRUE(store.boolValue(u"flag"_s, true));
    EXPECT_FALSE(store.boolValue(u"flag"_s, false));
    EXPECT_EQ(store.intValue(u"count"_s), std::nullopt);
    EXPECT_EQ(store.doubleValue(u"ratio"_s), std::nullopt);
    EXPECT_EQ(store.stringValue(u"list"_s), std::nullopt);
    EXPECT_EQ(store.boolValue(u"missing"_s), std::nullopt);
}

// An unclosed group header is a format error for QSettings' INI reader.
TEST(QSettingsStore, garbledFileIsKeptAsideAndTheStoreStartsEmpty) {
    TempDir dir;
    const QString path = dir.file(u"Murmurscribe.conf"_s);
    const QByteArray garbled = "[General\nlocalAPIEnabled=true\n";
    writeBytes(path, garbled);
    LogCapture log;

    QSettingsStore store(path);
    EXPECT_EQ(store.readState(), SettingsStore::ReadState::garbled);
    EXPECT_TRUE(store.allKeys().isEmpty());
    EXPECT_TRUE(log.contains(u"[Settings] settings file is garbled; starting with defaults kept_aside=true"_s));

    const QStringList files = filesIn(dir.path());
    // One file means that the garbled one was renamed, not copied, and that nothing has been
    // written in its place yet.
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(u"Murmurscribe.conf.unreadable-"_s));
    EXPECT_EQ(readFileBytes(dir.file(files[0])), garbled);

    // The store is still fully usable after the move: the first sync makes a new file at the old
    // path and must leave the kept one byte for byte as it was.
    store.setValue(u"localAPIEnabled"_s, false);
    ASSERT_TRUE(store.sync());
    EXPECT_EQ(QSettingsStore(path).boolValue(u"localAPIEnabled"_s), false);
    EXPECT_EQ(readFileBytes(dir.file(files[0])), garbled);
}

TEST(QSettingsStore, aFileAndFolderItCreatesArePrivateToTheUser) {
    const CommonUmask umask;
    TempDir dir;
    // Neither config nor Murmurscribe exists yet, so the store has to make the folders as well as
    // the file.
    const QString folder = dir.file(u"config/Murmurscribe"_s);
    const QString path = folder + u"/Murmurscribe.conf"_s;
    QSettingsStore store(path);
    EXPECT_EQ(store.readState(), SettingsStore::ReadState::read);
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing is written before the first setting";

    writeAndSync(store);

    EXPECT_EQ(settingsModeOf(path), mode_t(0600));
    EXPECT_EQ(settingsModeOf(folder), mode_t(0700));
    EXPECT_EQ(QSettingsStore(path).boolValue(u"localAPIEnabled"_s), true);
}

// The file holds the vocabulary: whatever modes an older run or the user
// left, the store makes the file 0600 and its own folder 0700 as it opens,
// before it writes anything, and QSettings' rewrite through a temporary file
// and a rename keeps them on every later write. The folder above is left as
// it is.
TEST(QSettingsStore, anExistingFileAndFolderAreMadePrivateAtTheStartAndStaySo) {
    const CommonUmask umask;
    struct Case {
        mode_t file;
        mode_t folder;
    };
    // The last two cases have one mode right already, so the log line must name only the other. No
    // case has both right, because each round expects exactly one line.
    const Case cases[] = {{0644, 0755}, {0640, 0750}, {0664, 0775}, {0666, 0777}, {0600, 0755}, {0644, 0700}};
    for (const Case& c : cases) {
        // The trace shows the modes in decimal: 0644 in 0755 reads "420 in 493".
        SCOPED_TRACE(std::to_string(c.file) + " in " + std::to_string(c.folder));
        TempDir dir;
        const QString config = dir.file(u"config"_s);
        const QString folder = config + u"/Murmurscribe"_s;
        const QString path = folder + u"/Murmurscribe.conf"_s;
        ASSERT_TRUE(QDir().mkpath(folder));
        // Set by hand so that the check at the end of the round has a known mode: the folder above
        // the store's own must still be 0755.
        ASSERT_EQ(::chmod(QFile::encodeName(config).constData(), 0755), 0);
        const QByteArray bytes = "[General]\nsoundEffectsEnabled=false\n";
        writeBytes(path, bytes);
        // chmod is not subject to the umask, unlike the mode given at creation, so even 0666 and
        // 0777 are set in full.
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.file), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), c.folder), 0);
        LogCapture log;

        {
            QSettingsStore store(path);
            EXPECT_EQ(settingsModeOf(path), mode_t(0600));
            EXPECT_EQ(settingsModeOf(folder), mode_t(0700));
            // Narrowing the modes must leave the content alone; nothing has been set yet.
            EXPECT_EQ(readFileBytes(path), bytes);
            // Builds the expected end of the log line from the modes that were wrong, in octal.
            // For 0640 in 0750 it is "file_mode_was=0640 folder_mode_was=0750"; for 0600 in 0755
            // only the folder part remains.
            QStringList was;
            if (c.file != 0600)
                was << u"file_mode_was=0%1"_s.arg(uint(c.file), 0, 8);
            if (c.folder != 0700)
                was << u"folder_mode_was=0%1"_s.arg(uint(c.folder), 0, 8);
            EXPECT_EQ(log.lines(), QStringList{u"[Settings] settings made private to the user at=start "_s +
                                               was.join(u' ')});

            writeAndSync(store);
            EXPECT_EQ(settingsModeOf(path), mode_t(0600));
            // A second write through the same open store, since each sync may replace the file
            // with a new one.
            store.setValue(u"playbackRate"_s, 1.5);
            ASSERT_TRUE(store.sync());
            EXPECT_EQ(settingsModeOf(path), mode_t(0600));
        }
        {
            // A new store on files that are already private: it must add no log line, and the
            // value from the first file must have outlived all the rewrites.
            QSettingsStore again(path);
            again.setValue(u"playbackRate"_s, 2.0);
            ASSERT_TRUE(again.sync());
            EXPECT_EQ(again.boolValue(u"soundEffectsEnabled"_s), false);
        }
        EXPECT_EQ(settingsModeOf(path), mode_t(0600));
        EXPECT_EQ(settingsModeOf(folder), mode_t(0700));
        EXPECT_EQ(settingsModeOf(config), mode_t(0755));
        EXPECT_EQ(log.lines().size(), 1) << "nothing was left to mend after the start";
    }
}

// A file that was removed while the store was open is written anew by
// QSettings with the umask's mode; the sync after it gives it 0600 again,
// and a folder opened up meanwhile is closed again.
TEST(QSettingsStore, aSyncMakesAFileWrittenAnewPrivateAgain) {
    const CommonUmask umask;
    TempDir dir;
    const QString folder = dir.file(u"Murmurscribe"_s);
    const QString path = folder + u"/Murmurscribe.conf"_s;
    QSettingsStore store(path);
    writeAndSync(store);
    ASSERT_EQ(settingsModeOf(path), mode_t(0600));

    // The removal matters: with the old file in place its mode could be carried over, and the test
    // would not see the umask's mode at all.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
    // Captured only from here, so that nothing logged by the first sync is counted.
    LogCapture log;
    store.setValue(u"playbackRate"_s, 1.5);
    ASSERT_TRUE(store.sync());

    EXPECT_EQ(settingsModeOf(path), mode_t(0600));
    EXPECT_EQ(settingsModeOf(folder), mode_t(0700));
    EXPECT_EQ(QSettingsStore(path).doubleValue(u"playbackRate"_s), 1.5);
    // The old file mode in the line is 0644, what umask 022 leaves of 0666, and not the 0600 the
    // removed file had.
    EXPECT_EQ(log.count(u"[Settings] settings made private to the user at=sync file_mode_was=0644 folder_mode_was=0755"_s), 1);
}

// Mending a mode that cannot be changed costs the start nothing: the values
// still read and write, and one line says why the mode stayed.
TEST(QSettingsStore, aModeThatCannotBeChangedIsLoggedAndTheStoreStillWorks) {
    const CommonUmask umask;
    TempDir dir;
    FaultInjectingFileOps files;
    const QString folder = dir.file(u"Murmurscribe"_s);
    const QString path = folder + u"/Murmurscribe.conf"_s;
    ASSERT_TRUE(QDir().mkpath(folder));
    // The folder is private already, so the file is the only thing to mend and the injected
    // failure below meets the file's fchmod.
    ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
    writeBytes(path, "[General]\nsoundEffectsEnabled=false\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);
    // Fails one call only. The attempt at the start gets EPERM, and the one made by the later sync
    // goes through.
    files.failNext(FileOps::Op::fchmod, EPERM);
    LogCapture log;

    QSettingsStore store(path, files);
    EXPECT_EQ(store.readState(), SettingsStore::ReadState::read);
    EXPECT_EQ(store.boolValue(u"soundEffectsEnabled"_s), false);
    EXPECT_EQ(log.lines(), QStringList{u"[Settings] settings file cannot be made private errno=EPERM"_s});
    // Besides the mode this shows that a failed mending does not turn the store into one that
    // lives in memory only: the sync must succeed.
    writeAndSync(store);
    EXPECT_EQ(settingsModeOf(path), mode_t(0600)) << "the sync tries again";
}

TEST(QSettingsStore, theFileThatReplacesAGarbledOneIsPrivate) {
    const CommonUmask umask;
    TempDir dir;
    const QString path = dir.file(u"Murmurscribe.conf"_s);
    writeBytes(path, "[General\nlocalAPIEnabled=true\n");
    // Readable by others at first, so both 0600 checks below depend on the store narrowing
    // something: the new file and the one put aside.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0644), 0);

    QSettingsStore store(path);
    EXPECT_EQ(store.readState(), SettingsStore::ReadState::garbled);
    writeAndSync(store);

    EXPECT_EQ(settingsModeOf(path), mode_t(0600));
    const QStringList aside = QDir(dir.path()).entryList({u"Murmurscribe.conf.unreadable-*"_s}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    // Made private before it was put aside: it may hold the vocabulary.
    EXPECT_EQ(settingsModeOf(dir.file(aside[0])), mode_t(0600));
}

// Root reads any file, so "cannot be read" also comes from what stands at
// the path. Whatever it is, it is left exactly as it was: this run's values
// stay in memory.
TEST(QSettingsStore, anUnreadableFileStartsEmptyAndIsNeverWrittenOver) {
    // One obstacle at the path: prepare puts it there, or arranges the fault, before the store
    // opens, and reason is the exact end of the log line expected for it.
    struct Case {
        const char* name;
        std::function<void(const QString& path, FaultInjectingFileOps& files)> prepare;
        QString reason;
    };
    const auto writeUserFile = [](const QString& path, FaultInjectingFileOps&) {
        writeBytes(path, "[General]\nautomaticallyChecksForUpdates=false\n");
    };
    const Case cases[] = {
        {"access denied",
         [&](const QString& path, FaultInjectingFileOps& files) {
             writeUserFile(path, files);
             // The file itself is good and readable; only the injected error keeps the store out.
             // That way the case runs the same for root, whom modes would not stop.
             files.failPath(FileOps::Op::open, path, EACCES);
         },
         u"access_denied"_s},
        {"a folder", [](const QString& path, FaultInjectingFileOps&) { QDir().mkpath(path); }, u"not_a_file"_s},
        {"a fifo",
         [](const QString& path, FaultInjectingFileOps&) { ::mkfifo(QFile::encodeName(path).constData(), 0600); },
         u"not_a_file"_s},
        {"a link that loops",
         [](const QString& path, FaultInjectingFileOps&) { QFile::link(path, path); },
         u"open_failed errno=ELOOP"_s},
        {"a link that leads nowhere",
         [](const QString& path, FaultInjectingFileOps&) {
             // The folder named unmounted is never made, so the link itself exists but its target
             // does not. The store must tell this from an absent file, which counts as read and
             // may be created.
             QFile::link(QFileInfo(path).path() + u"/unmounted/Murmurscribe.conf"_s, path);
         },
         u"dangling_link"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        FaultInjectingFileOps files;
        const QString path = dir.file(u"Murmurscribe.conf"_s);
        c.prepare(path, files);
        const QFileInfo before(path);
        const QString linkTarget = before.symLinkTarget();
        // Only a regular file is read here. Opening a fifo for reading would block until someone
        // writes to it.
        const QByteArray bytes = before.isFile() ? readFileBytes(path) : QByteArray();
        LogCapture log;

        {
            QSettingsStore store(path, files);
            EXPECT_EQ(store.readState(), SettingsStore::ReadState::unreadable);
            EXPECT_TRUE(store.allKeys().isEmpty());
            EXPECT_EQ(log.lines(), QStringList{
                                       u"[Settings] settings file cannot be read; starting with defaults reason="_s +
                                       c.reason});

            // Set, read, contains and remove must all work as usual on the values in memory,
            // though the file is out of reach.
            store.setValue(u"analyticsDeviceId"_s, u"ABC"_s);
            EXPECT_EQ(store.stringValue(u"analyticsDeviceId"_s), u"ABC"_s);
            EXPECT_TRUE(store.contains(u"analyticsDeviceId"_s));
            store.remove(u"analyticsDeviceId"_s);
            EXPECT_FALSE(store.contains(u"analyticsDeviceId"_s));
            // Leaves a value unsaved on purpose. The sync must report failure, and the destructor
            // at the end of the block must not write the value either.
            store.setValue(u"localAPIEnabled"_s, true);
            EXPECT_FALSE(store.sync());
        }

        // A new QFileInfo, because the earlier one may answer from its cache. It is made after the
        // store is gone, so a write on destruction would be noticed too.
        const QFileInfo after(path);
        EXPECT_EQ(after.isSymLink(), before.isSymLink());
        EXPECT_EQ(after.symLinkTarget(), linkTarget);
        EXPECT_EQ(after.isDir(), before.isDir());
        if (before.isFile()) {
            EXPECT_EQ(readFileBytes(path), bytes);
        }
        // The listing skips folders, fifos and broken links, so for those cases it must be empty.
        // A file the store had added, under whatever name, would appear in it.
        EXPECT_EQ(filesIn(dir.path()), before.isFile() ? QStringList{u"Murmurscribe.conf"_s} : QStringList());
    }
}

TEST(QSettingsStore, readsAnAbsentOrGoodFileAsRead) {
    TempDir dir;
    const QString path = dir.file(u"Murmurscribe.conf"_s);
    // Each expectation opens a store of its own, as the state describes what was found on opening.
    // An absent file is no fault, which lets a first start write its settings.
    EXPECT_EQ(QSettingsStore(path).readState(), SettingsStore::ReadState::read);
    writeBytes(path, "[General]\nlocalAPIEnabled=true\n");
    EXPECT_EQ(QSettingsStore(path).readState(), SettingsStore::ReadState::read);
}

// A garbled file that cannot be moved aside is never overwritten either.
TEST(QSettingsStore, aGarbledFileThatCannotBeKeptAsideIsLeftAlone) {
    TempDir dir;
    FaultInjectingFileOps files;
    const QString path = dir.file(u"Murmurscribe.conf"_s);
    const QByteArray garbled = "[General\nlocalAPIEnabled=true\n";
    writeBytes(path, garbled);
    // The rename that should put the file aside fails, so the garbled file still stands at the
    // path where the store would write.
    files.failNext(FileOps::Op::rename, EXDEV);
    LogCapture log;

    {
        QSettingsStore store(path, files);
        EXPECT_EQ(store.readState(), SettingsStore::ReadState::garbled);
        EXPECT_TRUE(log.contains(u"[Settings] settings file is garbled; starting with defaults kept_aside=false"_s));
        // The store falls back to memory: the new value can be read at once, but the sync returns
        // false because writing would destroy the only copy of the old content.
        store.setValue(u"localAPIEnabled"_s, false);
        EXPECT_EQ(store.boolValue(u"localAPIEnabled"_s), false);
        EXPECT_FALSE(store.sync());
    }

    // Checked after the store's destruction: neither a new file nor a copy set aside may have
    // appeared, and the garbled bytes are unchanged.
    EXPECT_EQ(filesIn(dir.path()), QStringList{u"Murmurscribe.conf"_s});
    EXPECT_EQ(readFileBytes(path), garbled);
}
