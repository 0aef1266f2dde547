// One translated export through the machine's real Apertium: an English SRT
// saved translated to Spanish is a Spanish SRT with the document's cues.
#include "export/SubtitleSavePanel.h"

#include "TranslatedExportFakes.h"
#include "core/LinuxFileOps.h"
#include "fakes/speakers/FakeSpeakerAlignment.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "translation/apertium/ApertiumTranslationFramework.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Runs "apertium -l" and looks for the pair among its output lines. A program that can't start or
// takes longer than 30 seconds counts as not having the pair, so the test is skipped and doesn't
// fail.
bool apertiumHasPair(const QString& pair) {
    QProcess apertium;
    apertium.start(u"apertium"_s, {u"-l"_s});
    if (!apertium.waitForFinished(30'000))
        return false;
    const QStringList pairs = QString::fromUtf8(apertium.readAllStandardOutput()).split(u'\n');
    for (const QString& line : pairs) {
        // Compares the whole trimmed line, so a longer name that merely contains "eng-spa" is no
        // match.
        if (line.trimmed() == pair)
            return true;
    }
    return false;
}

TEST(TranslatingSubtitleSavePanelApertium, savesAnEnglishSrtTranslatedToSpanish) {
    // Stands before the pair check because that check already starts apertium; ffprobe is needed
    // at the end to read the saved file.
    REQUIRE_TOOLS(u"apertium"_s, u"ffprobe"_s);
    if (!apertiumHasPair(u"eng-spa"_s))
        GTEST_SKIP() << "apertium has no eng-spa pair";
    // The four lines follow each other without gaps and become one cue each. The cue count below,
    // the log text and the packet count all rest on that.
    const QString timed = u"[00:00:00.000 --> 00:00:02.500] Good morning, everyone.\n"
                          u"[00:00:02.500 --> 00:00:06.000] Today we talk about the weather in the mountains.\n"
                          u"[00:00:06.000 --> 00:00:09.000] The rivers are very cold in the winter.\n"
                          u"[00:00:09.000 --> 00:00:12.000] Thank you for listening.\n"_s;
    FakeSpeakerAlignment alignment;
    const SubtitleExportDocument document = SubtitleExportDocument::build(timed, {}, false, false, alignment);
    ASSERT_EQ(document.cues.size(), 4);

    TempDir folder;
    AccessoryDialogService dialogs;
    ApertiumTranslationFramework translation(u"apertium"_s);
    LinuxFileOps files;
    RecordingProgressWindows windows(translation);
    TranslatingSubtitleSavePanel panel({dialogs, files, &translation, windows, [] { return u"es"_s; },
                                        [] { return QStringList{u"en"_s}; }, translatedExportFailureDescriber()});
    LogCapture log;
    // The panel gets the rendered text and a callback for the document. The callback captures its
    // own copy, so it doesn't depend on how long the local variable lives.
    panel.presentExportSavePanel(document.render(), TranscriptExportFormat::srt, u"Talk"_s,
                                 translatedExportNote(u"Good morning, everyone. Today we talk about the weather in "
                                                      u"the mountains. The rivers are very cold in the winter."_s),
                                 [document] { return document; });
    // The preferred Spanish entry stands third, after the untranslated one.
    dialogs.select(2);
    // Selecting the Spanish entry puts the target code into the suggested name, between "Talk" and
    // "srt". The same name is used below to find the file.
    EXPECT_EQ(dialogs.open().fileName, u"Talk.es.srt"_s);
    dialogs.saveIn(folder.path());
    // The save goes on after the dialog has closed, so the file may be read once no run is active.
    // The long limit leaves room for the real translator.
    ASSERT_TRUE(spinUntil([&] { return panel.activeSubtitleTranslationRuns() == 0; }, std::chrono::minutes(2)));
    EXPECT_TRUE(dialogs.alerts.isEmpty()) << dialogs.alerts.value(0).spec.message.toStdString();
    EXPECT_EQ(log.count(u"[SubtitleTranslation] saved target=es cues=4"_s), 1);

    const QString path = folder.path() + u"/Talk.es.srt"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(file.readAll());
    // The exact Spanish wording depends on the installed Apertium data. One expected Spanish word
    // and the absence of one English word show the translation without fixing whole sentences.
    EXPECT_TRUE(written.contains(u"Buenos"_s, Qt::CaseInsensitive)) << written.toStdString();
    EXPECT_FALSE(written.contains(u"weather"_s)) << written.toStdString();

    QProcess ffprobe;
    // Prints one line per subtitle packet holding its start and its duration. The second cue, from
    // 2.5 to 6.0 seconds, should give 2.5 and 3.5.
    ffprobe.start(u"ffprobe"_s, {u"-v"_s, u"error"_s, u"-show_entries"_s, u"packet=pts_time,duration_time"_s,
                                 u"-of"_s, u"csv=p=0"_s, path});
    ASSERT_TRUE(ffprobe.waitForFinished(60'000));
    ASSERT_EQ(ffprobe.exitCode(), 0) << ffprobe.readAllStandardError().toStdString();
    const QStringList packets =
        QString::fromUtf8(ffprobe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // An ASSERT because the loop indexes both lists with i; equal sizes keep document.cues.at(i)
    // in range.
    ASSERT_EQ(packets.size(), document.cues.size());
    for (qsizetype i = 0; i < packets.size(); ++i) {
        SCOPED_TRACE(i);
        const QStringList fields = packets.at(i).split(u',');
        ASSERT_EQ(fields.size(), 2);
        // SRT times have whole milliseconds, so rounding can move a value by half a millisecond at
        // most, which is the tolerance here.
        EXPECT_NEAR(fields.at(0).toDouble(), document.cues.at(i).startTime, 0.0005);
        EXPECT_NEAR(fields.at(1).toDouble(), document.cues.at(i).endTime - document.cues.at(i).startTime, 0.0005);
    }
}

} // namespace
