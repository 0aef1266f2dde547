// The ends of the page's subtitle exports: the names the files get, the
// writes and their failures through the fault layer, the log lines, and when
// a chosen language makes a translated export run instead; also one
// translated SRT through the machine's Apertium.
#include "DetailExportsFixture.h"

#include "core/LinuxFileOps.h"
#include "core/Redaction.h"
#include "export/SubtitleTranslationSavePanelChoice.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "translation/apertium/ApertiumTranslationFramework.h"

#include <QDir>
#include <QProcess>
#include <QWindow>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace Qt::Literals::StringLiterals;
using namespace DetailExportTexts;

namespace {

// Feeds hand-made panel answers to the completions for most tests, so the end of an export can be
// checked without a page or a panel. The last two go through a page.
class DetailExportCompletionsTest : public testing::Test, protected DetailExportsFixture {
protected:
    // Built on first use and kept for the whole test. One test switches the translation gate
    // between two exports of the same object, so the gate must be read at each export and not
    // stored at construction.
    DetailExportCompletions& completions() {
        if (!m_completions)
            m_completions = std::make_unique<DetailExportCompletions>(
                DetailExportCompletions::Services{dialogs, files, harness.osFeatures, &runs});
        return *m_completions;
    }
    // Leaves the language choice and the document unset, so an answer made here asks for the plain
    // text to be written. Tests that want a translation add both.
    static DetailExportCompletions::SubtitleAnswer answerTo(const QString& path, const QString& text) {
        DetailExportCompletions::SubtitleAnswer answer;
        answer.path = path;
        answer.text = text;
        return answer;
    }
    // Hidden files are listed as well, so that a leftover temporary whose name starts with a dot
    // would show up in the comparisons. Sorting by name makes the list comparable as a whole.
    static QStringList filesIn(const TempDir& folder) {
        return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

private:
    std::unique_ptr<DetailExportCompletions> m_completions;
};

const QString kSrt = u"1\n00:00:00,000 --> 00:00:02,000\nHello.\n\n"_s;
const QString kVtt = u"WEBVTT\n\n00:00:00.000 --> 00:00:02.000\n<v Ann>Hello.</v>\n"_s;

// A bare name or a ".txt" gets the format's extension; the format's own, in
// any case, stays. WebVTT is treated as SRT is.
TEST_F(DetailExportCompletionsTest, eachSubtitleIsWrittenUnderItsFormatsExtension) {
    struct Case {
        bool webVtt;
        QString chosen;
        QString written;
    };
    // A final ".txt" is dropped in any case, then the format's extension is added unless it is
    // already there. So "talk.srt.TXT" becomes "talk.srt" and not "talk.srt.srt", while "talk.vtt"
    // exported as SRT keeps its ending and becomes "talk.vtt.srt".
    const Case cases[] = {
        {false, u"talk.txt"_s, u"talk.srt"_s},
        {false, u"talk.SRT"_s, u"talk.SRT"_s},
        {false, u"talk"_s, u"talk.srt"_s},
        {false, u"talk.srt.TXT"_s, u"talk.srt"_s},
        {false, u"talk.vtt"_s, u"talk.vtt.srt"_s},
        {true, u"talk.txt"_s, u"talk.vtt"_s},
        {true, u"talk"_s, u"talk.vtt"_s},
        {true, u"talk.VTT"_s, u"talk.VTT"_s},
        {true, u"talk.srt"_s, u"talk.srt.vtt"_s},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(((item.webVtt ? u"WebVTT "_s : u"SRT "_s) + item.chosen).toStdString());
        LogCapture log;
        // A new folder and log for each case, because the checks below compare the complete file
        // list and the complete log.
        TempDir out;
        const QString text = item.webVtt ? kVtt : kSrt;
        const auto answer = answerTo(out.file(item.chosen), text);
        item.webVtt ? completions().finishVTTExport(answer) : completions().finishSRTExport(answer);
        runPendingTurns();
        // The full list is compared, so a second file under the name that was typed would fail as
        // well.
        EXPECT_EQ(filesIn(out), QStringList{item.written});
        EXPECT_EQ(readFileBytes(out.file(item.written)), text.toUtf8());
        EXPECT_EQ(dialogs.count(), 0);
        // SRT says where it went, with the folder redacted; WebVTT says nothing.
        if (item.webVtt) {
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
        } else {
            EXPECT_EQ(log.lines(),
                      QStringList{u"SRT file exported successfully to "_s + redactedPath(out.file(item.written))});
        }
        for (const QString& line : log.lines())
            EXPECT_FALSE(line.contains(out.path())) << line.toStdString();
    }
}

TEST_F(DetailExportCompletionsTest, aSubtitleReplacesAnOldFileWholeAndACancelledPanelDoesNothing) {
    LogCapture log;
    TempDir out;
    // The old text has 44 bytes and the new one 40. Writing over it in place without shortening
    // the file would leave "ones" at the end.
    writeFileBytes(out.file(u"talk.srt"_s), "old subtitles, much longer than the new ones");
    completions().finishSRTExport(answerTo(out.file(u"talk.srt"_s), kSrt));
    EXPECT_EQ(readFileBytes(out.file(u"talk.srt"_s)), kSrt.toUtf8());

    log.clear();
    for (const bool webVtt : {false, true}) {
        DetailExportCompletions::SubtitleAnswer cancelled = answerTo(QString(), kSrt);
        // An answer has two ways of naming no file: no path at all, as here, and a path that is
        // present but empty, as in the second answer. Both have to end without a write, an alert
        // or a log line.
        cancelled.path.reset();
        webVtt ? completions().finishVTTExport(cancelled) : completions().finishSRTExport(cancelled);
        DetailExportCompletions::SubtitleAnswer empty = answerTo(QString(), kSrt);
        webVtt ? completions().finishVTTExport(empty) : completions().finishSRTExport(empty);
    }
    runPendingTurns();
    // The one file is the one written at the top of the test, so the four answers without a file
    // name added nothing.
    EXPECT_EQ(filesIn(out), QStringList{u"talk.srt"_s});
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_TRUE(windows.records->isEmpty());
}

// Every failing step of the write keeps the old file and leaves no temporary;
// SRT names what failed around the system's reason and logs it, WebVTT shows
// the same reason alone and logs nothing.
TEST_F(DetailExportCompletionsTest, aWriteThatFailsKeepsTheOldFileAndShowsItsAlert) {
    struct Case {
        FileOps::Op op;
        int error;
    };
    // The steps in the order a replacing write takes them: open a temporary, fill it, flush it to
    // disk, rename it over the target. Until the rename succeeds the old file is untouched, which
    // is why the same checks hold for all four.
    const Case cases[] = {
        {FileOps::Op::open, EACCES},
        {FileOps::Op::write, ENOSPC},
        {FileOps::Op::fsync, EIO},
        {FileOps::Op::rename, EXDEV},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(std::strerror(item.error));
        const QString reason = QString::fromLocal8Bit(std::strerror(item.error));
        // Filled in by the SRT pass and used by the WebVTT pass, so SRT has to come first in the
        // loop below.
        QString srtReason;
        for (const bool webVtt : {false, true}) {
            SCOPED_TRACE(webVtt ? "WebVTT" : "SRT");
            LogCapture log;
            dialogs.clear();
            TempDir out;
            const QString name = webVtt ? u"talk.vtt"_s : u"talk.srt"_s;
            writeFileBytes(out.file(name), "old subtitles");
            // The fault is set once the old file is in place and removed right after the export,
            // so it meets this one write and can't reach the next pass.
            files.failNext(item.op, item.error);
            const auto answer = answerTo(out.file(name), webVtt ? kVtt : kSrt);
            webVtt ? completions().finishVTTExport(answer) : completions().finishSRTExport(answer);
            files.clearFaults();
            EXPECT_EQ(readFileBytes(out.file(name)), QByteArray("old subtitles"));
            EXPECT_EQ(filesIn(out), QStringList{name}) << "no temporary left";
            EXPECT_EQ(dialogs.count(), 0) << "the alert comes on a later turn";
            runPendingTurns();
            ASSERT_EQ(dialogs.count(), 1);
            const QString message = dialogs.last().message;
            EXPECT_TRUE(message.contains(reason)) << message.toStdString();
            if (webVtt) {
                // WebVTT has to show exactly the reason that SRT wrapped in its sentence for the
                // same error, with nothing around it.
                expectExportAlert(dialogs.last(), srtReason);
                EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join(u'\n').toStdString();
            } else {
                // Filling the placeholder with nothing leaves the fixed words of the message. This
                // works as a prefix because the reason stands at the end, and whatever follows it
                // in the alert is the reason itself.
                const QString prefix = kExportSRTSaveFailed.text().arg(QString());
                ASSERT_TRUE(message.startsWith(prefix)) << message.toStdString();
                srtReason = message.mid(prefix.size());
                expectExportAlert(dialogs.last(), kExportSRTSaveFailed.text().arg(srtReason));
                ASSERT_EQ(log.countStartingWith(u"Error exporting SRT file: "_s), 1);
                EXPECT_EQ(log.countStartingWith(u"SRT file exported successfully"_s), 0);
            }
            // The reason may name the file, so the log lines are searched for the folder, which
            // must not appear in them.
            for (const QString& line : log.lines())
                EXPECT_FALSE(line.contains(out.path())) << line.toStdString();
        }
    }
}

// A run starts only with the gate open, a language chosen and cues to
// translate; otherwise the untranslated text is written.
TEST_F(DetailExportCompletionsTest, aChosenLanguageRunsATranslatedExportOnlyWithTheGateAndCues) {
    struct Case {
        const char* name;
        bool gate;
        bool chooseLanguage;
        int cues;
        bool translated;
    };
    // The first case meets all three conditions and each of the others drops exactly one, so every
    // condition is shown to be needed by itself.
    const Case cases[] = {
        {"language and cues", true, true, 3, true},
        {"untranslated entry", true, false, 3, false},
        {"no cues", true, true, 0, false},
        {"gate closed", false, true, 3, false},
    };
    // Held batches keep a started run from finishing, so it can be counted and examined before the
    // test cancels it.
    translation.sessionScript.holdBatches = true;
    for (const Case& item : cases) {
        for (const bool webVtt : {false, true}) {
            SCOPED_TRACE(std::string(item.name) + (webVtt ? " WebVTT" : " SRT"));
            harness.osFeatures.translation = item.gate;
            // The records outlive a case, so they are emptied for the window count of 1 or 0 below
            // to be about this export.
            windows.records->clear();
            TempDir out;
            auto choice = std::make_shared<SubtitleTranslationSavePanelChoice>(
                webVtt ? SubtitleFileFormat::vtt : SubtitleFileFormat::srt, u"talk"_s,
                SubtitleTranslationSavePanelChoice::makeEntries(u"de"_s, u"en"_s));
            // Untranslated, separator, then the preferred German.
            choice->setSelectedIndex(item.chooseLanguage ? 2 : 0);
            // The typed name ends in ".txt" in every case. The translated run must therefore get
            // the corrected path as well, which the path check below confirms with "talk.srt" or
            // "talk.vtt".
            auto answer = answerTo(out.file(u"talk.txt"_s), webVtt ? kVtt : kSrt);
            answer.choice = choice;
            const int cues = item.cues;
            // The document is handed over as a function and not as a finished value. It captures
            // its own copy of the count, so it doesn't depend on the loop variable.
            answer.document = [cues] { return translatedExportDocument(cues); };
            webVtt ? completions().finishVTTExport(answer) : completions().finishSRTExport(answer);
            const QString expectedName = webVtt ? u"talk.vtt"_s : u"talk.srt"_s;
            if (item.translated) {
                ASSERT_EQ(runs.count(), 1);
                EXPECT_EQ(runs.runs()[0]->path(), out.file(expectedName));
                EXPECT_EQ(runs.runs()[0]->targetCode(), u"de"_s);
                ASSERT_EQ(windows.records->size(), 1);
                EXPECT_TRUE(filesIn(out).isEmpty()) << "the run writes, once translated";
                // Cancelling takes the run out of the list, so the next case starts from zero and
                // its count means its own run.
                runs.runs()[0]->cancel();
                EXPECT_EQ(runs.count(), 0);
            } else {
                EXPECT_EQ(runs.count(), 0);
                EXPECT_TRUE(windows.records->isEmpty());
                EXPECT_EQ(filesIn(out), QStringList{expectedName});
                // What is written here is the text that came with the answer. The document is
                // there for translation and isn't rendered for a plain save, even though it holds
                // three cues.
                EXPECT_EQ(readFileBytes(out.file(expectedName)), (webVtt ? kVtt : kSrt).toUtf8());
            }
        }
    }
}

// The page's panel with the pop-up: the window of the moment the user asked
// carries the run's window, also when the focus moved before the answer;
// gone by then, the window is centred on the screen. The run writes the
// translation; a failed one ends in its warning.
TEST_F(DetailExportCompletionsTest, theRunsWindowIsOverTheWindowOfTheActionAndTheRunWritesTheFile) {
    harness.osFeatures.translation = true;
    const auto note = addNote(u"Good morning, everyone. We talk about the weather in the mountains today."_s,
                              u"[00:00:00.000 --> 00:00:02.000] Good morning.\n"_s, u"talk"_s);
    // Held by pointer so that it can be destroyed halfway through, between the question and the
    // answer of the second export.
    auto asked = std::make_unique<QWindow>();
    QWindow later;
    keyWindow = asked.get();
    actions(note).exportSRT();
    // The focus moves while the panel is open. The progress window must still belong to the first
    // window, so the parent has to be taken when the export starts and not when the panel answers.
    keyWindow = &later;
    ASSERT_EQ(dialogs.accessoryPanelCount(), 1);
    EXPECT_EQ(dialogs.savePanelCount(), 0);
    EXPECT_EQ(dialogs.lastAccessoryPanel().panel.proposedFileName, u"talk.srt"_s);
    const QList<std::optional<QString>>& items = dialogs.lastAccessoryPanel().accessory.items;
    ASSERT_GT(items.size(), 2);
    EXPECT_FALSE(items[1]) << "the untranslated entry, then a separator";
    dialogs.selectAccessoryItem(2);
    TempDir out;
    dialogs.saveAccessoryPanelTo(out.file(u"talk.txt"_s));
    ASSERT_EQ(windows.records->size(), 1);
    EXPECT_TRUE(windows.records->at(0).parentGiven);
    EXPECT_EQ(windows.records->at(0).parent, asked.get());
    // The run works through the event loop, so the test keeps the loop turning until the run has
    // left the list. The file is complete by then and can be read.
    ASSERT_TRUE(spinUntil([&] { return runs.count() == 0; }));
    EXPECT_FALSE(windows.records->at(0).open);
    const QString written = QString::fromUtf8(readFileBytes(out.file(u"talk.srt"_s)));
    // The bracket is where the translated words begin. Untranslated text would go on with "Good",
    // so this shows both that the times were kept and that the translation was written.
    EXPECT_TRUE(written.startsWith(u"1\n00:00:00,000 --> 00:00:02,000\n["_s)) << written.toStdString();
    EXPECT_EQ(filesIn(out), QStringList{u"talk.srt"_s});
    runPendingTurns();
    EXPECT_EQ(dialogs.count(), 0);

    // The window is closed before the panel answers; the pair is not there.
    keyWindow = asked.get();
    actions(note).exportSRT();
    // The window dies after the export took note of it, so the reference to it has to notice that.
    // The record then says that a parent was passed, but that it is null.
    asked.reset();
    dialogs.selectAccessoryItem(2);
    // Set before the panel is answered, because the run starts with the answer. With the language
    // pair unsupported it ends in a warning and must not leave a file.
    translation.defaultStatus = LanguageAvailabilityStatus::unsupported;
    dialogs.saveAccessoryPanelTo(out.file(u"again.srt"_s));
    // The records add up here, so the second export is found at index 1.
    ASSERT_EQ(windows.records->size(), 2);
    EXPECT_TRUE(windows.records->at(1).parentGiven);
    EXPECT_EQ(windows.records->at(1).parent, nullptr);
    ASSERT_TRUE(spinUntil([&] { return runs.count() == 0; }));
    runPendingTurns();
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::warning);
    EXPECT_FALSE(QFile::exists(out.file(u"again.srt"_s)));
}

bool detailExportApertiumHasPair(const QString& pair) {
    QProcess apertium;
    apertium.start(u"apertium"_s, {u"-l"_s});
    // Also false if the program can't be started, so the caller then skips its test instead of
    // failing it.
    if (!apertium.waitForFinished(30'000))
        return false;
    for (const QString& line : QString::fromUtf8(apertium.readAllStandardOutput()).split(u'\n')) {
        // The whole trimmed line has to match, so a longer mode name that merely contains the pair
        // doesn't count.
        if (line.trimmed() == pair)
            return true;
    }
    return false;
}

// The page's SRT of an English note, saved translated to Spanish through the
// real Apertium: the cues keep their times and speak Spanish.
TEST_F(DetailExportCompletionsTest, aTranslatedSrtThroughApertiumIsSpanish) {
    REQUIRE_TOOLS(u"apertium"_s);
    if (!detailExportApertiumHasPair(u"eng-spa"_s))
        GTEST_SKIP() << "apertium-eng-spa is not installed (apertium -l has no eng-spa)";
    harness.osFeatures.translation = true;
    // The order of these declarations matters: the runs use the framework, the files and the
    // windows, and locals are destroyed in reverse, so the runs go first.
    ApertiumTranslationFramework apertium(u"apertium"_s);
    LinuxFileOps realFiles;
    RecordingProgressWindows realWindows(apertium);
    SubtitleTranslationExportRuns realRuns({dialogs, realFiles, &apertium, realWindows,
                                            translatedExportFailureDescriber()});
    // The system's preferred language is given with its region, "es-ES". The target and the file
    // name are expected to carry only "es".
    const DetailExportServices real{&realFiles, &realRuns, [] { return QStringList{u"es-ES"_s}; }, {}};
    const auto note = addNote(u"Good morning, everyone. Today we talk about the weather in the mountains. "
                              u"The rivers are very cold in the winter."_s,
                              u"[00:00:00.000 --> 00:00:02.500] Good morning, everyone.\n"
                              u"[00:00:02.500 --> 00:00:06.000] Today we talk about the weather in the mountains.\n"
                              u"[00:00:06.000 --> 00:00:09.000] The rivers are very cold in the winter.\n"_s,
                              u"Weather talk"_s);
    // Built directly, since this page needs the real files and runs, while its dialogs are still
    // the recording ones.
    DetailExportActions page(DetailExportActions::Services{*state, dialogs, real}, note, committer);
    page.exportSRT();
    ASSERT_EQ(dialogs.accessoryPanelCount(), 1);
    // The preferred Spanish stands on top, after the untranslated entry.
    dialogs.selectAccessoryItem(2);
    EXPECT_EQ(dialogs.lastAccessoryPanel().fileName, u"Weather talk.es.srt"_s);
    TempDir out;
    dialogs.saveAccessoryPanelTo(out.file(dialogs.lastAccessoryPanel().fileName));
    ASSERT_EQ(realWindows.records->size(), 1);
    EXPECT_EQ(realWindows.records->at(0).target, u"es"_s);
    // Two minutes, because a real translator process is at work here and not a scripted one.
    ASSERT_TRUE(spinUntil([&] { return realRuns.count() == 0; }, std::chrono::minutes(2)));
    runPendingTurns();
    // The message is read only if there is a dialog, so a passing check doesn't ask for the last
    // one of none.
    EXPECT_EQ(dialogs.count(), 0) << (dialogs.count() ? dialogs.last().message.toStdString() : std::string());
    const QString written = QString::fromUtf8(readFileBytes(out.file(u"Weather talk.es.srt"_s)));
    // Two checks in opposite directions: an expected Spanish word is there, in whatever case the
    // translator gives it, and an English word from the source is gone. A file written
    // untranslated would fail both.
    EXPECT_TRUE(written.contains(u"Buenos"_s, Qt::CaseInsensitive)) << written.toStdString();
    EXPECT_FALSE(written.contains(u"weather"_s)) << written.toStdString();
    const QStringList blocks = written.split(u"\n\n"_s, Qt::SkipEmptyParts);
    // Three cues went in and three must come out, each with its own number and times. The first
    // and last are compared, so a shift or a merge in between would show.
    ASSERT_EQ(blocks.size(), 3) << written.toStdString();
    EXPECT_TRUE(blocks[0].startsWith(u"1\n00:00:00,000 --> 00:00:02,500\n"_s)) << blocks[0].toStdString();
    EXPECT_TRUE(blocks[2].startsWith(u"3\n00:00:06,000 --> 00:00:09,000\n"_s)) << blocks[2].toStdString();
}

} // namespace
