#include "platform/settings/QSettingsStore.h"

#include "support/TestFiles.h"
#include "platform/settings/SettingKey.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

// The INI file gives every value back as text; the typed readers must see
// the values that were written, after the store is opened again.
TEST(QSettingsStore, typedValuesSurviveAReopen) {
    TempDir dir;
    const QString path = dir.file(u"Murmurscribe.conf"_s);
    const QStringList strings = {u""_s, u"with, comma"_s, u"@Variant(trap)"_s, u"  padded  "_s,
                                 u"line\nbreak"_s, u"ünïcødé ✓"_s, u"true"_s};
    {
        QSettingsStore store(path);
        store.setValue(u"on"_s, true);
        store.setValue(u"off"_s, false);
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
    EXPECT_EQ(reopened.doubleValue(u"tenth"_s), 0.1);
    EXPECT_EQ(reopened.doubleValue(u"tiny"_s), -2.5e-7);
    for (qsizetype i = 0; i < strings.size(); ++i) {
        SCOPED_TRACE(strings[i].toStdString());
        EXPECT_EQ(reopened.stringValue(u"text%1"_s.arg(i)), strings[i]);
    }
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
        enabled.write(store, true);
        speed.write(store, 1.5);
    }
    const QSettingsStore reopened(path);
    EXPECT_TRUE(enabled.read(reopened));
    EXPECT_EQ(speed.read(reopened), 1.5);
}

// A value that does not read as the asked type counts as absent, so the
// caller's default applies instead of a guess.
TEST(QSettingsStore, unreadableValuesCountAsAbsent) {
    TempDir dir;
    const QString path = dir.file(u"Murmurscribe.conf"_s);
    writeBytes(path, "[General]\nflag=maybe\ncount=lots\nratio=half\nlist=a, b\n");
    const QSettingsStore store(path);
    EXPECT_EQ(store.boolValue(u"flag"_s), std::nullopt);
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
    EXPECT_TRUE(store.allKeys().isEmpty());
    EXPECT_TRUE(log.contains(u"[Settings] settings file is garbled; starting with defaults kept_aside=true"_s));

    const QStringList files = filesIn(dir.path());
    ASSERT_EQ(files.size(), 1);
    EXPECT_TRUE(files[0].startsWith(u"Murmurscribe.conf.unreadable-"_s));
    EXPECT_EQ(readFileBytes(dir.file(files[0])), garbled);

    store.setValue(u"localAPIEnabled"_s, false);
    ASSERT_TRUE(store.sync());
    EXPECT_EQ(QSettingsStore(path).boolValue(u"localAPIEnabled"_s), false);
    EXPECT_EQ(readFileBytes(dir.file(files[0])), garbled);
}
