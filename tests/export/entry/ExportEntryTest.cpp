/*
 * Drives ExportEntry from the export command to the finished file, with fakes in place of dialogs,
 * settings and subtitle panel. A test builds a note with entryNote(), calls exportMessage(),
 * answers the panel through FakeDialogService, then waits for the log line that reports the write.
 * Text, Markdown and Word files are really written into a temporary folder, through a file layer
 * that can be told to fail; subtitle exports end at the recording panel. The log is the only sign
 * that a write is over, so it has to be cleared between two exports of one test. The last tests
 * check payloads, layout picker and alerts without the fixture.
 */
#include "export/ExportEntry.h"

#include "export/ConversationExport.h"
#include "export/ExportAlert.h"
#include "export/ExportNoteHost.h"
#include "export/SubtitleExportDocument.h"
#include "export/SubtitleExportSavePanel.h"
#include "export/SubtitleExporter.h"
#include "export/SubtitleExporterWriters.h"
#include "export/writers/ExportNotes.h"
#include "fakes/core/FaultInjectingFileOps.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/projection/DisplayProjection.h"
#include "core/Redaction.h"
#include "speakers/alignment/TurnSpeakerAlignment.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Three lines; the middle one is cut at 8 s, where S1 hands over to S2.
const QString kEntryTimedText = u"[00:00:00.000 --> 00:00:03.000]  Hello and welcome.\n"
                                u"[00:00:03.000 --> 00:00:13.000]  Today we talk about rivers. Then we talk about "
                                u"lakes.\n"
                                u"[00:00:13.000 --> 00:00:16.000]  Thanks for listening."_s;
// The same words as the timed lines without their times; this is what a plain export must contain.
const QString kEntryText =
    u"Hello and welcome. Today we talk about rivers. Then we talk about lakes. Thanks for listening."_s;

// S1 speaks from 0 to 8 s and S2 from 8 to 16 s, and only S2 has a name. Expected texts therefore
// show "Speaker 1" beside "Bob". An empty `timedText` means that no timed lines are set, which is
// how the recovery tests get a note that lacks them.
std::shared_ptr<Message> entryNote(bool withSpeakers, const QString& timedText = kEntryTimedText) {
    auto note = exportNote();
    if (!timedText.isEmpty())
        note->setTimestampedText(timedText);
    note->setText(kEntryText);
    note->setCachedAudioDuration(16.4);
    if (withSpeakers) {
        note->setSpeakerTurns(QList<SpeakerTurn>{exportTurn(u"S1"_s, 0, 8), exportTurn(u"S2"_s, 8, 16)});
        note->setSpeakerNames(QMap<QString, QString>{{u"S2"_s, u"Bob"_s}});
    }
    return note;
}

// The state as the entry sees it: a scripted recovery that counts its
// calls, and a scripted projection reliability.
class ScriptedExportNoteHost final : public ExportNoteHost {
public:
    // No value means that the recovery found nothing, which is not the same as an empty text; the
    // tests cover both.
    std::optional<QString> recovered;
    DisplayProjectionReliability reliability = DisplayProjectionReliability::exact;
    int recoveries = 0;

    // The coroutine waits for nothing, so its answer is there as soon as it is called. That lets
    // the tests look at panels and dialogs right after exportMessage(), without spinning.
    QCoro::Task<std::optional<QString>> recoverTimestamps(std::shared_ptr<Message>) override {
        ++recoveries;
        // A copy: QCoro 0.8's promise moves from what co_return names.
        std::optional<QString> answer = recovered;
        co_return answer;
    }
    DisplayProjectionReliability displayProjectionReliability(const Message&) override { return reliability; }
};

// Records what the entry hands the SRT and WebVTT panel.
class RecordingSubtitlePanel final : public SubtitleExportSavePanel {
public:
    // One call as it arrived. The producer is stored and not run, so a test can call it after
    // exportMessage() has returned and check that it still works then.
    struct Call {
        QString text;
        TranscriptExportFormat format;
        QString baseName;
        std::shared_ptr<const Message> note;
        std::function<SubtitleExportDocument()> documentProducer;
    };
    QList<Call> calls;

    void presentExportSavePanel(QString subtitleText, TranscriptExportFormat format, QString baseName,
                                std::shared_ptr<const Message> note,
                                std::function<SubtitleExportDocument()> documentProducer) override {
        calls.append({std::move(subtitleText), format, std::move(baseName), std::move(note),
                      std::move(documentProducer)});
    }
};

// The ASSERT macros leave only this helper: a failed write marks the test as failed, but the test
// itself goes on.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Includes hidden names, so a temporary file left behind under a dotted name is seen too. Sorting
// by name makes the result comparable with a fixed list.
QStringList folderEntries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// QUuid gives lower-case digits in braces, while the log line is expected with upper-case digits
// and no braces.
QString uuidText(const Message& note) {
    return note.id().toString(QUuid::WithoutBraces).toUpper();
}

class ExportEntryTest : public ::testing::Test {
protected:
    FakeDialogService dialogs;
    FakeSettingsStore settings;
    FaultInjectingFileOps files;
    TurnSpeakerAlignment alignment;
    ScriptedExportNoteHost notes;
    RecordingSubtitlePanel subtitles;
    int beeps = 0;
    LogCapture log;
    TempDir folder;

    // Takes the panel as a pointer so that a test can pass null and see how the entry behaves
    // without one. The beep callback counts in this fixture, so an ExportEntry made from these
    // services must not outlive it.
    ExportEntry::Services services(SubtitleExportSavePanel* panel) {
        return ExportEntry::Services{
            .dialogs = dialogs,
            .settings = settings,
            .files = files,
            .alignment = alignment,
            .notes = notes,
            .subtitlePanel = panel,
            .beep = [this] { ++beeps; },
        };
    }
    // Must stay below the members that services() uses: members are built in the order they are
    // declared and destroyed in reverse, so the entry comes after its fakes and goes before them.
    ExportEntry entry{services(&subtitles)};

    // The outcome of the write the last panel started: its log line.
    QString waitForOutcome() {
        // Counts success and failure lines alike, so a failed write ends the wait as well.
        const auto outcome = [this] {
            return log.countStartingWith(u"Transcript exported ("_s) +
                   log.countStartingWith(u"Transcript export failed: "_s);
        };
        // A line left from an earlier export would satisfy this at once and then be returned
        // below, because the first match wins. Clear the log before starting a second export.
        EXPECT_TRUE(spinUntil([&] { return outcome() > 0; })) << "the write never reported";
        for (const QString& line : log.lines()) {
            if (line.startsWith(u"Transcript export"_s))
                return line;
        }
        // Reached only when nothing was reported; the empty string then also fails the callers'
        // comparisons.
        return {};
    }

    // Adds up the three ways a panel can open: plain, with a layout choice, and for subtitles.
    // Zero proves that the user was asked for no file name at all.
    qsizetype panelCount() const {
        return dialogs.savePanelCount() + dialogs.accessoryPanelCount() + subtitles.calls.size();
    }

    // Text and Word keep their layout under separate keys. A missing key reads as an empty string
    // here, so tests for "nothing remembered" ask contains() instead.
    QString storedTextLayout() const { return settings.value(u"exportSpeakerLayoutTXT"_s).toString(); }
    QString storedWordLayout() const { return settings.value(u"exportSpeakerLayoutDOCX"_s).toString(); }
};

} // namespace

TEST_F(ExportEntryTest, refusesFailedAndSpeechlessNotesWithABeepAndNoPanel) {
    struct Case { MessageTranscriptionStatus status; QString name; TranscriptExportFormat format; };
    const Case cases[] = {
        {MessageTranscriptionStatus::failed, u"failed"_s, TranscriptExportFormat::srt},
        {MessageTranscriptionStatus::noSpeech, u"no_speech"_s, TranscriptExportFormat::srt},
        {MessageTranscriptionStatus::failed, u"failed"_s, TranscriptExportFormat::word},
        {MessageTranscriptionStatus::noSpeech, u"no_speech"_s, TranscriptExportFormat::text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString() + " " + transcriptExportFormatRawText(c.format).toStdString());
        const int beepsBefore = beeps;
        log.clear();
        auto note = entryNote(false, QString());
        note->setTranscriptionStatus(c.status);
        entry.exportMessage(note, c.format);
        // Compares the full list of lines, so the refusal must be the only thing logged for this
        // export.
        EXPECT_EQ(log.lines(), QStringList{u"[Export] refused: message %1 ended %2"_s.arg(uuidText(*note), c.name)});
        EXPECT_EQ(beeps, beepsBefore + 1);
    }
    // Checked after the loop, so these totals cover all four cases.
    EXPECT_EQ(panelCount(), 0);
    EXPECT_EQ(dialogs.count(), 0);
    // The notes have no timed lines, yet no recovery was tried: the status is checked before the
    // more costly step.
    EXPECT_EQ(notes.recoveries, 0);
}

// Subtitles cannot be made without times, so SRT and WebVTT ask for a recovery whether or not
// there are speakers. The other formats need times only to assign words to speakers, so the last
// row, text without speakers, must not ask.
TEST_F(ExportEntryTest, recoversMissingTimestampsOncePerExportAndOnlyWhenNeeded) {
    struct Case {
        const char* name;
        bool withSpeakers;
        QString timedText;
        TranscriptExportFormat format;
        int recoveries;
    };
    const Case cases[] = {
        {"srt without timed lines", false, QString(), TranscriptExportFormat::srt, 1},
        {"vtt without timed lines", true, QString(), TranscriptExportFormat::vtt, 1},
        {"srt with timed lines", false, kEntryTimedText, TranscriptExportFormat::srt, 0},
        {"speaker text without timed lines", true, QString(), TranscriptExportFormat::text, 1},
        {"speaker markdown without timed lines", true, QString(), TranscriptExportFormat::markdown, 1},
        {"speaker word with timed lines", true, kEntryTimedText, TranscriptExportFormat::word, 0},
        {"text without speakers or timed lines", false, QString(), TranscriptExportFormat::text, 0},
    };
    notes.recovered = kEntryTimedText;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each row because the host counts across exports; the expected number is that
        // of a single export.
        notes.recoveries = 0;
        entry.exportMessage(entryNote(c.withSpeakers, c.timedText), c.format);
        EXPECT_EQ(notes.recoveries, c.recoveries);
    }
}

TEST_F(ExportEntryTest, subtitlesOfRecoveredTimestampsGoToTheSubtitlePanelWithTheirDocument) {
    notes.recovered = kEntryTimedText;
    for (const TranscriptExportFormat format : {TranscriptExportFormat::srt, TranscriptExportFormat::vtt}) {
        SCOPED_TRACE(transcriptExportFormatRawText(format).toStdString());
        subtitles.calls.clear();
        const auto note = entryNote(false, QString());
        entry.exportMessage(note, format);
        ASSERT_EQ(subtitles.calls.size(), 1);
        const RecordingSubtitlePanel::Call& call = subtitles.calls.constFirst();
        // The expected text takes the exporter's own route: SRT from the timed lines first, then
        // for WebVTT a conversion of that SRT. The result is checked for not being empty, since
        // two empty texts would otherwise compare as equal.
        QString expected = SubtitleExporter::timestampedSRT(kEntryTimedText, false);
        if (format == TranscriptExportFormat::vtt)
            expected = SubtitleExporter::convertSRTToWebVTT(expected);
        EXPECT_FALSE(expected.isEmpty());
        EXPECT_EQ(call.text, expected);
        EXPECT_EQ(call.format, format);
        // The panel gets the name without an extension, unlike the save panels below, whose
        // proposed name already ends in one.
        EXPECT_EQ(call.baseName, u"Weekly sync"_s);
        EXPECT_EQ(call.note, note);
        // Stops the test here, because calling an empty std::function throws.
        ASSERT_TRUE(call.documentProducer);
        // The document of a translation renders, untranslated, as the file.
        EXPECT_EQ(call.documentProducer().render(), expected);
    }
}

TEST_F(ExportEntryTest, speakerSubtitlesCarryTheSpeakersIntoTextAndDocument) {
    const auto note = entryNote(true);
    // WebVTT goes first, so call 0 must carry the voice tag `<v Bob>` and call 1, the SRT, the
    // plain prefix "Bob: ".
    entry.exportMessage(note, TranscriptExportFormat::vtt);
    entry.exportMessage(note, TranscriptExportFormat::srt);
    ASSERT_EQ(subtitles.calls.size(), 2);
    EXPECT_TRUE(subtitles.calls.at(0).text.contains(u"<v Bob>"_s)) << subtitles.calls.at(0).text.toStdString();
    EXPECT_TRUE(subtitles.calls.at(1).text.contains(u"Bob: "_s)) << subtitles.calls.at(1).text.toStdString();
    for (const RecordingSubtitlePanel::Call& call : subtitles.calls)
        EXPECT_EQ(call.documentProducer().render(), call.text);
}

TEST_F(ExportEntryTest, missingTimestampsShowTheWarningAndOpenNoPanel) {
    struct Case { const char* name; std::optional<QString> recovered; TranscriptExportFormat format; bool speakers; };
    // Three ways to end up without cues: no answer, an empty answer, and an answer in which no
    // line has a time. The third shows that a recovered text is not enough; it must also give at
    // least one subtitle.
    const Case cases[] = {
        {"srt, recovery gives nothing", std::nullopt, TranscriptExportFormat::srt, false},
        {"vtt, recovery gives an empty text", u""_s, TranscriptExportFormat::vtt, false},
        {"srt, recovered lines without a cue", u"no timed line here"_s, TranscriptExportFormat::srt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row so that the count of 1 belongs to this export alone.
        dialogs.clear();
        notes.recovered = c.recovered;
        entry.exportMessage(entryNote(c.speakers, QString()), c.format);
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().title, u"Export Failed"_s);
        EXPECT_EQ(dialogs.last().message, u"Timestamped text is not available for this note."_s);
        EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
        EXPECT_EQ(dialogs.last().style, AlertSpec::Style::warning);
    }
    EXPECT_EQ(panelCount(), 0);

    // A text export of a note with nothing to say.
    dialogs.clear();
    auto empty = entryNote(false, QString());
    // Without text there is nothing to write even in a format that needs no times, so this too
    // ends in a warning before a panel opens.
    empty->setText(QString());
    entry.exportMessage(empty, TranscriptExportFormat::text);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::warning);
    EXPECT_EQ(panelCount(), 0);
}

TEST_F(ExportEntryTest, withoutASubtitlePanelSubtitleExportsStopWithALogLine) {
    ExportEntry bare(services(nullptr));
    bare.exportMessage(entryNote(false, QString()), TranscriptExportFormat::srt);
    EXPECT_TRUE(log.contains(u"[Export] subtitle save panel unavailable"_s));
    // The note has no timed lines, so a recovery would have been due. That none was counted shows
    // that the panel is looked for first.
    EXPECT_EQ(notes.recoveries, 0);
    EXPECT_EQ(dialogs.count(), 0);
}

// The note has speakers, but its words were edited and can no longer be matched to them reliably.
// The export must then use the plain panel and write the edited text, without speaker names.
TEST_F(ExportEntryTest, anEditedNoteWithADegradedProjectionOffersNoLayoutAndWritesItsText) {
    const auto note = entryNote(true);
    note->setEditedText(u"The edited words."_s);
    notes.reliability = DisplayProjectionReliability::degraded;
    entry.exportMessage(note, TranscriptExportFormat::text);
    EXPECT_EQ(dialogs.accessoryPanelCount(), 0);
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    EXPECT_EQ(dialogs.lastSavePanel().proposedFileName, u"Weekly sync.txt"_s);
    dialogs.saveTo(folder.file(u"Weekly sync.txt"_s));
    // No layout name stands after "txt", in contrast to the exports that offered a choice, and so
    // none is remembered either.
    EXPECT_TRUE(waitForOutcome().startsWith(u"Transcript exported (txt) to: "_s));
    EXPECT_EQ(readFileBytes(folder.file(u"Weekly sync.txt"_s)), QByteArray("The edited words."));
    EXPECT_FALSE(settings.contains(u"exportSpeakerLayoutTXT"_s));
}

// One note goes through three text exports in turn: cancelled, failed and saved. Index 2 is picked
// each time, so only the way the export ends can explain whether the setting appears.
TEST_F(ExportEntryTest, theLayoutIsRememberedOnlyAfterASuccessfulExportThatShowedIt) {
    const auto note = entryNote(true);
    // The speaker turns as the exporter sees them, used below to build the expected conversation
    // text.
    const auto turns = SubtitleExporter::timedSegments(*note, alignment);
    ASSERT_TRUE(turns.has_value());

    // Cancelled after a change: nothing written, nothing remembered.
    entry.exportMessage(note, TranscriptExportFormat::text);
    ASSERT_EQ(dialogs.accessoryPanelCount(), 1);
    {
        // The reference is kept inside this block, so it is not used after the fake has moved on
        // to another panel.
        const FakeDialogService::AccessoryPanel& panel = dialogs.lastAccessoryPanel();
        EXPECT_EQ(panel.accessory.label, speakerExportLayoutLabel());
        EXPECT_EQ(panel.accessory.items.size(), 3);
        EXPECT_EQ(panel.accessory.items.at(2), speakerExportLayoutTitle(SpeakerExportLayout::conversation));
        // With nothing stored, text starts at index 0, the layout with the name above.
        EXPECT_EQ(panel.selectedIndex, 0);
        EXPECT_EQ(panel.panel.proposedFileName, u"Weekly sync.txt"_s);
    }
    dialogs.selectAccessoryItem(2);
    dialogs.cancelAccessoryPanel();
    EXPECT_FALSE(settings.contains(u"exportSpeakerLayoutTXT"_s));
    EXPECT_EQ(folderEntries(folder.path()), QStringList());

    // A failed write: the alert, and still nothing remembered.
    entry.exportMessage(note, TranscriptExportFormat::text);
    dialogs.selectAccessoryItem(2);
    // Armed before the panel is answered, because the write begins with that answer. The error
    // hits the next write and is then used up, so the third export can succeed.
    files.failNext(FileOps::Op::write, ENOSPC);
    dialogs.saveAccessoryPanelTo(folder.file(u"talk"_s));
    EXPECT_TRUE(waitForOutcome().startsWith(u"Transcript export failed: "_s));
    EXPECT_FALSE(settings.contains(u"exportSpeakerLayoutTXT"_s));
    // Needed before the next export, or waitForOutcome() would return the failure line again.
    log.clear();

    // Saved: the conversation text, the layout remembered for text.
    entry.exportMessage(note, TranscriptExportFormat::text);
    // Still 0, although index 2 was picked twice: neither the cancelled nor the failed export had
    // an effect on the next panel.
    EXPECT_EQ(dialogs.lastAccessoryPanel().selectedIndex, 0);
    dialogs.selectAccessoryItem(2);
    dialogs.saveAccessoryPanelTo(folder.file(u"talk"_s));
    // The chosen name was "talk", and the file is "talk.txt": a missing extension is added. The
    // log gives the path only in its redacted form.
    EXPECT_EQ(waitForOutcome(),
              u"Transcript exported (txt, conversation) to: "_s + redactedPath(folder.file(u"talk.txt"_s)));
    EXPECT_EQ(readFileBytes(folder.file(u"talk.txt"_s)), ConversationExport::plainText(*turns, false).toUtf8());
    EXPECT_EQ(storedTextLayout(), u"conversation"_s);

    // Word keeps its own, and the next text export starts from the stored one.
    entry.exportMessage(note, TranscriptExportFormat::word);
    // Word starts at index 1, conversation with times. Had it shared the setting of text, it would
    // now show 2.
    EXPECT_EQ(dialogs.lastAccessoryPanel().selectedIndex, 1);
    dialogs.cancelAccessoryPanel();
    entry.exportMessage(note, TranscriptExportFormat::text);
    EXPECT_EQ(dialogs.lastAccessoryPanel().selectedIndex, 2);
    dialogs.cancelAccessoryPanel();
    EXPECT_FALSE(settings.contains(u"exportSpeakerLayoutDOCX"_s));
}

// Without speakers there is no layout to choose, yet the log line still names the one in force,
// here the default for Word. Naming it is not remembering it: the setting must stay absent, since
// the user never saw a choice.
TEST_F(ExportEntryTest, aWordExportWithoutSpeakersShowsNoLayoutAndNamesTheRememberedOne) {
    entry.exportMessage(entryNote(false), TranscriptExportFormat::word);
    EXPECT_EQ(dialogs.accessoryPanelCount(), 0);
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    EXPECT_EQ(dialogs.lastSavePanel().proposedFileName, u"Weekly sync.docx"_s);
    // value(0) gives an empty string for an empty list, so a missing pattern fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(dialogs.lastSavePanel().fileNamePatterns.value(0), u"*.docx"_s);
    dialogs.saveTo(folder.file(u"plain.docx"_s));
    EXPECT_EQ(waitForOutcome(),
              u"Transcript exported (docx, conversationWithTimes) to: "_s + redactedPath(folder.file(u"plain.docx"_s)));
    EXPECT_FALSE(settings.contains(u"exportSpeakerLayoutDOCX"_s));
    // These four bytes open a ZIP local header, so the file is a package and not plain text under
    // a Word name.
    EXPECT_TRUE(readFileBytes(folder.file(u"plain.docx"_s)).startsWith("PK\x03\x04"));
}

// Exports the four cases into one folder, one after the other, clearing the log in between, and
// checks the whole folder at the end.
TEST_F(ExportEntryTest, everyFormatIsWrittenAndReadsBack) {
    REQUIRE_TOOLS(u"unzip"_s);
    const auto speakers = entryNote(true);
    const auto plain = entryNote(false);

    // An export is the user's document: a new one gets the umask's mode, not
    // the library's private one.
    const mode_t previousMask = ::umask(022);
    entry.exportMessage(plain, TranscriptExportFormat::text);
    dialogs.saveTo(folder.file(u"plain.txt"_s));
    // The mask belongs to the whole process and counts at the moment the file is created. It may
    // be put back only after the write has reported, because the write can still be running when
    // saveTo() returns.
    waitForOutcome();
    ::umask(previousMask);
    log.clear();
    EXPECT_EQ(readFileBytes(folder.file(u"plain.txt"_s)), kEntryText.toUtf8());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(folder.file(u"plain.txt"_s)).constData(), &info), 0);
    // A new file asks for 0666, and the mask 022 takes the write bits from group and others: 0644.
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // Markdown has no choice of layouts, so it uses the plain panel even for a note with speakers.
    entry.exportMessage(speakers, TranscriptExportFormat::markdown);
    ASSERT_EQ(dialogs.lastSavePanel().proposedFileName, u"Weekly sync.md"_s);
    // A ".txt" the user left gives way to the format's own extension.
    dialogs.saveTo(folder.file(u"notes.txt"_s));
    EXPECT_EQ(waitForOutcome(),
              u"Transcript exported (md) to: "_s + redactedPath(folder.file(u"notes.md"_s)));
    log.clear();
    EXPECT_EQ(readFileBytes(folder.file(u"notes.md"_s)),
              SubtitleExporter::markdownText(*speakers, alignment, kEntryTimedText,
                                             DisplayProjectionReliability::exact)
                  .toUtf8());

    entry.exportMessage(speakers, TranscriptExportFormat::text);
    dialogs.saveAccessoryPanelTo(folder.file(u"above.txt"_s));
    waitForOutcome();
    log.clear();
    // The timed line from 3 to 13 s spans the change of speaker at 8 s: its first sentence goes to
    // S1 and its second to S2. S1 has no name and becomes "Speaker 1". An empty line separates the
    // two blocks.
    EXPECT_EQ(readFileBytes(folder.file(u"above.txt"_s)),
              QByteArray("Speaker 1\nHello and welcome. Today we talk about rivers.\n\n"
                         "Bob\nThen we talk about lakes. Thanks for listening."));

    entry.exportMessage(speakers, TranscriptExportFormat::word);
    dialogs.saveAccessoryPanelTo(folder.file(u"talk.docx"_s));
    EXPECT_EQ(waitForOutcome(),
              u"Transcript exported (docx, conversationWithTimes) to: "_s + redactedPath(folder.file(u"talk.docx"_s)));
    QProcess unzip;
    // With -p, unzip writes the part to its standard output, so no extra file appears in the
    // folder that is listed below.
    unzip.start(u"unzip"_s, {u"-p"_s, folder.file(u"talk.docx"_s), u"word/document.xml"_s});
    ASSERT_TRUE(unzip.waitForFinished(30'000));
    EXPECT_EQ(unzip.exitCode(), 0);
    const QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    EXPECT_TRUE(xml.contains(u"Bob:"_s)) << xml.toStdString();
    EXPECT_TRUE(xml.contains(u"Thanks for listening."_s)) << xml.toStdString();
    // The layout was not changed in the panel. Saving with the preset one is enough for it to be
    // remembered.
    EXPECT_EQ(storedWordLayout(), u"conversationWithTimes"_s);
    // The list is complete: "notes.txt" was never created next to "notes.md", and no temporary
    // file is left.
    EXPECT_EQ(folderEntries(folder.path()),
              (QStringList{u"above.txt"_s, u"notes.md"_s, u"plain.txt"_s, u"talk.docx"_s}));
}

TEST_F(ExportEntryTest, aSaveOverAnExistingFileReplacesIt) {
    writeAll(folder.file(u"plain.txt"_s), "an older export that is much longer than the new one");
    entry.exportMessage(entryNote(false), TranscriptExportFormat::text);
    dialogs.saveTo(folder.file(u"plain.txt"_s));
    EXPECT_TRUE(waitForOutcome().startsWith(u"Transcript exported (txt)"_s));
    EXPECT_EQ(readFileBytes(folder.file(u"plain.txt"_s)), kEntryText.toUtf8());
    // A single entry, so replacing the file leaves neither a backup nor a temporary file beside
    // it.
    EXPECT_EQ(folderEntries(folder.path()), QStringList{u"plain.txt"_s});
}

// Each failure gives the failure line and the critical alert with the
// system's words; whatever was at the target stays as it was, and nothing
// is left beside it.
TEST_F(ExportEntryTest, aFailedWriteReportsTheSystemsErrorAndLeavesTheTargetAsItWas) {
    // A case without `op` gets its error from the real state of the folder, the others from an
    // injected fault. `errorNumber` is the error whose system text the alert must show, in both
    // kinds of case.
    struct Case {
        const char* name;
        TranscriptExportFormat format;
        std::optional<FileOps::Op> op;
        int errorNumber;
        bool folderAtTarget = false;
        bool readOnlyFolder = false;
    };
    const Case cases[] = {
        {"a folder named as the file", TranscriptExportFormat::text, std::nullopt, EISDIR, true},
        {"a read-only folder", TranscriptExportFormat::markdown, std::nullopt, EACCES, false, true},
        {"EACCES", TranscriptExportFormat::text, FileOps::Op::open, EACCES},
        {"EROFS", TranscriptExportFormat::word, FileOps::Op::open, EROFS},
        {"ENOSPC", TranscriptExportFormat::word, FileOps::Op::write, ENOSPC},
        {"a failed fsync", TranscriptExportFormat::markdown, FileOps::Op::fsync, EIO},
    };
    const auto note = entryNote(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, so its listing at the end shows only what this one export left.
        const TempDir target;
        dialogs.clear();
        log.clear();
        // Removes a fault that an earlier case armed but did not use up; it would otherwise strike
        // here.
        files.clearFaults();
        const QString name = u"talk."_s + transcriptExportFormatRawText(c.format);
        const QString path = target.file(name);
        QByteArray earlier;
        if (c.folderAtTarget) {
            ASSERT_TRUE(QDir().mkdir(path));
        } else {
            earlier = "an earlier export";
            // Has to come before the folder loses its write permission, since the file could not
            // be created afterwards.
            writeAll(path, earlier);
        }
        if (c.readOnlyFolder) {
            // Read and execute still allow listing and entering the folder, but no name can be
            // created or replaced in it.
            ASSERT_TRUE(QFile::setPermissions(target.path(), QFile::ReadOwner | QFile::ExeOwner));
            // Root passes over the mode bits; the file layer answers as the
            // kernel answers everybody else.
            if (::geteuid() == 0)
                files.failNext(FileOps::Op::open, EACCES);
        }
        if (c.op)
            files.failNext(*c.op, c.errorNumber);

        entry.exportMessage(note, c.format);
        dialogs.saveTo(path);
        // The permission is given back only after this line. Earlier, the write could still
        // succeed; without it, the folder's contents could not be removed later.
        const QString outcome = waitForOutcome();
        if (c.readOnlyFolder)
            QFile::setPermissions(target.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        EXPECT_TRUE(outcome.startsWith(u"Transcript export failed: "_s)) << outcome.toStdString();
        ASSERT_EQ(dialogs.count(), 1);
        EXPECT_EQ(dialogs.last().title, u"Export Failed"_s);
        EXPECT_EQ(dialogs.last().style, AlertSpec::Style::critical);
        const QString message = dialogs.last().message;
        EXPECT_TRUE(message.startsWith(u"Failed to save file: "_s)) << message.toStdString();
        // Built from the same error number and not written out, because the wording depends on the
        // system.
        const QString systemText = QString::fromLocal8Bit(std::strerror(c.errorNumber));
        EXPECT_TRUE(message.contains(systemText)) << message.toStdString();
        EXPECT_FALSE(outcome.contains(target.path())) << "the log names the folder in the clear";

        // Only the target may be there. A temporary file left by the failed write would appear as
        // a second name.
        EXPECT_EQ(folderEntries(target.path()), QStringList{name});
        if (c.folderAtTarget)
            EXPECT_TRUE(QFileInfo(path).isDir());
        else
            EXPECT_EQ(readFileBytes(path), earlier);
    }
}

TEST_F(ExportEntryTest, choosingTheNotesOwnAudioWritesBesideItAndLeavesTheAudioAlone) {
    const QString audio = folder.file(u"talk.m4a"_s);
    // The text holds NUL bytes, so its length is given: 4 + 19 = 23. It is split in two because a
    // hex escape takes in as many hex digits as follow, and the "f" of "ftyp" is one.
    const QByteArray audioBytes("\x00\x00\x00\x18" "ftypM4A audio bytes", 23);
    writeAll(audio, audioBytes);
    const auto note = entryNote(true);
    note->setAudioFileURLString(QUrl::fromLocalFile(audio).toString());

    struct Case { TranscriptExportFormat format; QString written; };
    // The format's extension is put behind the full audio name and does not replace ".m4a". That
    // differs from the "notes.txt" saved as Markdown, which became "notes.md".
    const Case cases[] = {
        {TranscriptExportFormat::text, u"talk.m4a.txt"_s},
        {TranscriptExportFormat::markdown, u"talk.m4a.md"_s},
        {TranscriptExportFormat::word, u"talk.m4a.docx"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        log.clear();
        entry.exportMessage(note, c.format);
        // With speakers, text and Word open the panel with the layout choice and Markdown the
        // plain one; the answer has to go to the panel that is open.
        if (c.format == TranscriptExportFormat::markdown)
            dialogs.saveTo(audio);
        else
            dialogs.saveAccessoryPanelTo(audio);
        EXPECT_TRUE(waitForOutcome().startsWith(u"Transcript exported ("_s));
        EXPECT_FALSE(readFileBytes(folder.file(c.written)).isEmpty());
        // Checked after each format, so a damaged recording is traced to the export that did it.
        EXPECT_EQ(readFileBytes(audio), audioBytes);
    }
    EXPECT_EQ(folderEntries(folder.path()),
              (QStringList{u"talk.m4a"_s, u"talk.m4a.docx"_s, u"talk.m4a.md"_s, u"talk.m4a.txt"_s}));
}

TEST_F(ExportEntryTest, aCancelledPlainPanelWritesNothing) {
    entry.exportMessage(entryNote(false), TranscriptExportFormat::markdown);
    entry.exportMessage(entryNote(false), TranscriptExportFormat::word);
    // Two panels are waiting, one for each export, so two cancels are needed.
    dialogs.cancelSavePanel();
    dialogs.cancelSavePanel();
    // There is no outcome line to wait for when nothing should happen. The short wait gives a
    // write started by mistake time to show itself.
    spinFor(std::chrono::milliseconds(20));
    EXPECT_EQ(folderEntries(folder.path()), QStringList());
    // The shorter prefix matches success and failure lines alike.
    EXPECT_EQ(log.countStartingWith(u"Transcript export"_s), 0);
    EXPECT_EQ(dialogs.count(), 0);
    EXPECT_FALSE(settings.contains(u"exportSpeakerLayoutDOCX"_s));
    EXPECT_FALSE(settings.contains(u"exportSpeakerLayoutTXT"_s));
}

// Calls layoutExportPayload() directly, with no panels or files. Text layouts give UTF-8 bytes,
// while Word layouts give paragraphs that still have to be packed. The expected values come from
// the builders for each layout, so this checks which builder is chosen, not its wording.
TEST(ExportEntryPayload, buildsEachLayoutOfEachFormat) {
    const TurnSpeakerAlignment alignment;
    const auto note = entryNote(true);
    const auto exact = DisplayProjectionReliability::exact;
    const auto turns = SubtitleExporter::timedSegments(*note, alignment, kEntryTimedText);
    // The turns are dereferenced in the table below, so the test must stop here if there are none.
    ASSERT_TRUE(turns.has_value());
    const QString nameAbove = SubtitleExporter::plainTranscriptText(*note, alignment, kEntryTimedText, exact);

    struct Case { TranscriptExportFormat format; SpeakerExportLayout layout; LayoutExportPayload expected; };
    const Case cases[] = {
        {TranscriptExportFormat::text, SpeakerExportLayout::nameAbove, LayoutExportPayload::bytes(nameAbove.toUtf8())},
        {TranscriptExportFormat::text, SpeakerExportLayout::conversationWithTimes,
         LayoutExportPayload::bytes(ConversationExport::plainText(*turns, true).toUtf8())},
        {TranscriptExportFormat::text, SpeakerExportLayout::conversation,
         LayoutExportPayload::bytes(ConversationExport::plainText(*turns, false).toUtf8())},
        {TranscriptExportFormat::word, SpeakerExportLayout::nameAbove,
         LayoutExportPayload::wordParagraphs(
             ConversationExport::docxParagraphs(*turns, SpeakerExportLayout::nameAbove))},
        {TranscriptExportFormat::word, SpeakerExportLayout::conversation,
         LayoutExportPayload::wordParagraphs(
             ConversationExport::docxParagraphs(*turns, SpeakerExportLayout::conversation))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(speakerExportLayoutRawText(c.layout).toStdString());
        EXPECT_EQ(ExportEntry::layoutExportPayload(c.layout, c.format, *note, alignment, kEntryTimedText, exact),
                  c.expected);
    }

    // Without speaker turns every layout is the plain text.
    const auto plain = entryNote(false);
    // "conversation" is asked for in both checks below, so a result in that layout would show that
    // missing speakers were not noticed.
    const QString text = SubtitleExporter::plainTranscriptText(*plain, alignment, kEntryTimedText, exact);
    EXPECT_EQ(ExportEntry::layoutExportPayload(SpeakerExportLayout::conversation, TranscriptExportFormat::text,
                                               *plain, alignment, kEntryTimedText, exact),
              LayoutExportPayload::bytes(text.toUtf8()));
    // Word gets the same text, cut into paragraphs without speaker labels.
    EXPECT_EQ(ExportEntry::layoutExportPayload(SpeakerExportLayout::conversation, TranscriptExportFormat::word,
                                               *plain, alignment, kEntryTimedText, exact),
              LayoutExportPayload::wordParagraphs(ConversationExport::plainParagraphs(text)));
}

// The index follows the order of the items: 0 name above, 1 conversation with times, 2
// conversation.
TEST(SpeakerLayoutPicker, presetsTheInitialLayoutAndReadsAnythingElseAsNameAbove) {
    const SpeakerLayoutPicker times(SpeakerExportLayout::conversationWithTimes);
    EXPECT_EQ(times.accessory().selectedIndex, 1);
    EXPECT_EQ(times.accessory().label, speakerExportLayoutLabel());
    EXPECT_EQ(times.selectedLayout(), SpeakerExportLayout::conversationWithTimes);

    struct Case { int index; SpeakerExportLayout layout; };
    const Case cases[] = {
        {0, SpeakerExportLayout::nameAbove},
        {2, SpeakerExportLayout::conversation},
        {-1, SpeakerExportLayout::nameAbove},
        {3, SpeakerExportLayout::nameAbove},
    };
    for (const Case& c : cases) {
        // Starts from index 2 and not from the fallback, so a picker that ignored -1 or 3 and kept
        // its old choice would fail. -1 is below the first item and 3 is one past the last.
        SpeakerLayoutPicker picker(SpeakerExportLayout::conversation);
        picker.select(c.index);
        EXPECT_EQ(picker.selectedLayout(), c.layout) << c.index;
    }
}

TEST(ExportAlert, showsExportFailedWithOneOKButton) {
    FakeDialogService dialogs;
    // A style that the export paths tested above do not use, which shows that the alert passes on
    // the style it is given.
    SubtitleExporter::showExportAlert(dialogs, u"Something went wrong."_s, AlertSpec::Style::informational);
    ASSERT_EQ(dialogs.count(), 1);
    EXPECT_EQ(dialogs.last().title, u"Export Failed"_s);
    EXPECT_EQ(dialogs.last().message, u"Something went wrong."_s);
    EXPECT_EQ(dialogs.last().buttons, QStringList{u"OK"_s});
    EXPECT_EQ(dialogs.last().style, AlertSpec::Style::informational);

    // The subtitle panel is configured from a bare name and adds the format's extension itself, so
    // callers must not add one.
    const SavePanelSpec vtt = SubtitleExporter::configureSubtitleSavePanel(u"Talk"_s, SubtitleFileFormat::vtt);
    EXPECT_EQ(vtt.proposedFileName, u"Talk.vtt"_s);
    EXPECT_EQ(vtt.fileNamePatterns.value(0), u"*.vtt"_s);
    const SavePanelSpec srt = SubtitleExporter::configureSubtitleSavePanel(u"Talk"_s, SubtitleFileFormat::srt);
    EXPECT_EQ(srt.proposedFileName, u"Talk.srt"_s);
    EXPECT_EQ(srt.fileNamePatterns, SubtitleExporter::saveFilterGlobs(TranscriptExportFormat::srt));
}
