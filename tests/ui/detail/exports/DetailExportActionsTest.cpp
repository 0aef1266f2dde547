#include "DetailExportsFixture.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TestFiles.h"
#include "text/SubtitleCue.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using namespace DetailExportTexts;

namespace {

class DetailExportActionsTest : public testing::Test, protected DetailExportsFixture {};

// One SRT block taken apart. The number is 0 if the first line isn't numeric, so a missing number
// shows up as a mismatch when cues are counted from 1.
struct ParsedCue {
    int number = 0;
    QString timing;
    QStringList lines;
};

// An SRT text cut into its cues; blocks are separated by one empty line.
QList<ParsedCue> parsedSRT(const QString& srt) {
    QList<ParsedCue> cues;
    for (const QString& block : srt.split(u"\n\n"_s, Qt::SkipEmptyParts)) {
        QStringList lines = block.split(u'\n');
        // The last block keeps the line break that ends the file, so "Bob: Yes." followed by a
        // break splits into the words and an empty string. The empty tail would otherwise count as
        // a subtitle line.
        while (!lines.isEmpty() && lines.constLast().isEmpty())
            lines.removeLast();
        // Number and timing are read by index below, so a block with fewer than two lines has to
        // be passed over first.
        if (lines.size() < 2)
            continue;
        cues.append({lines[0].toInt(), lines[1], lines.mid(2)});
    }
    return cues;
}

TEST_F(DetailExportActionsTest, textMarkdownAndWordGoThroughTheEntryAfterTheCommit) {
    const auto note = addNote(u"Words."_s, u"[00:00:00.000 --> 00:00:01.000] Words."_s);
    DetailExportActions& page = actions(note);
    std::vector<int> commitsAtExport;
    // Replaces the fixture's hook to note the commit count at the moment of each call. A commit
    // made after the hand-over would give 0, 1, 2 instead of 1, 2, 3. The export is still
    // recorded, as the checks on entryExports need it.
    state->exportMessage = [&](std::shared_ptr<Message> exported, TranscriptExportFormat format) {
        commitsAtExport.push_back(commits);
        entryExports.push_back({std::move(exported), format});
    };
    for (TranscriptExportFormat format :
         {TranscriptExportFormat::text, TranscriptExportFormat::markdown, TranscriptExportFormat::word})
        page.exportTranscript(format);
    ASSERT_EQ(entryExports.size(), 3u);
    EXPECT_EQ(entryExports[0].format, TranscriptExportFormat::text);
    EXPECT_EQ(entryExports[1].format, TranscriptExportFormat::markdown);
    EXPECT_EQ(entryExports[2].format, TranscriptExportFormat::word);
    // Compares shared pointers, so the entry must receive the very same note object and not an
    // equal copy.
    EXPECT_EQ(entryExports[2].note, note);
    EXPECT_EQ(commitsAtExport, (std::vector<int>{1, 2, 3})) << "each export commits first";
    EXPECT_EQ(dialogs.savePanelCount(), 0);
}

TEST_F(DetailExportActionsTest, webVttWithoutSpeakersIsTheEntrysAndWithSpeakersThePagesOwn) {
    const auto plain = addNote(u"Hi."_s, u"[00:00:00.000 --> 00:00:01.000] Hi."_s);
    actions(plain).exportWebVTT();
    ASSERT_EQ(entryExports.size(), 1u);
    EXPECT_EQ(entryExports[0].format, TranscriptExportFormat::vtt);
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(dialogs.savePanelCount(), 0);

    const auto spoken = addNote(u"Hi."_s, u"[00:00:00.000 --> 00:00:02.000] Hi."_s);
    giveSpeakers(*spoken, {{u"S1"_s, u"Ann"_s}});
    alignAs({piece(0, u"S1"_s, u"Hi."_s, 0, 2)});
    actions(spoken).exportWebVTT();
    // Still 1 from the plain note above: the spoken note committed, as the count of 2 shows, but
    // did not go through the entry.
    EXPECT_EQ(entryExports.size(), 1u);
    EXPECT_EQ(commits, 2);
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    EXPECT_EQ(dialogs.lastSavePanel().proposedFileName, u"Standup.vtt"_s);
    // value(0) gives an empty string for an empty list, so a panel without patterns fails this
    // check instead of indexing out of range.
    EXPECT_EQ(dialogs.lastSavePanel().fileNamePatterns.value(0), u"*.vtt"_s);
    EXPECT_EQ(savedSubtitle(u"Standup.vtt"_s), u"WEBVTT\n\n00:00:00.000 --> 00:00:02.000\n<v Ann>Hi.</v>\n"_s);
}

TEST_F(DetailExportActionsTest, speakerSrtNamesTheSpeakerOnEveryCueAndEndsWithOneLineBreak) {
    LogCapture log;
    const QString longWords = u"this long turn goes on and on well past what one subtitle cue can hold "
                              u"on two lines of forty two characters so it must be split"_s;
    const auto note = addNote(u"text"_s, u"[00:00:00.000 --> 00:00:12.000] words"_s, u"Team: weekly/sync"_s);
    // The line break inside the first name would push part of it onto a second subtitle line. The
    // cues are expected to carry it as a blank, "Ann Lee".
    giveSpeakers(*note, {{u"S1"_s, u"Ann\nLee"_s}, {u"S2"_s, u"Bob"_s}});
    alignAs({piece(0, u"S1"_s, longWords, 0, 10), piece(1, u"S2"_s, u"Yes."_s, 10, 10.2)});
    actions(note).exportSRT();

    EXPECT_EQ(log.lines().value(0), u"Export SRT tapped"_s);
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    // Colon and slash each become a hyphen in the proposed name, while the blank after the colon
    // stays.
    EXPECT_EQ(dialogs.lastSavePanel().proposedFileName, u"Team- weekly-sync.srt"_s);
    const QString shown = savedSubtitle(u"talk.srt"_s);
    EXPECT_TRUE(shown.endsWith(u'\n'));
    EXPECT_FALSE(shown.endsWith(u"\n\n"_s)) << "one line break at the end";

    const QList<ParsedCue> cues = parsedSRT(shown);
    // Three is the least a split can give: two cues for the long turn and one for the short
    // answer.
    ASSERT_GE(cues.size(), 3) << "the long turn is split: " << shown.toStdString();
    for (qsizetype i = 0; i < cues.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cues[i].number, i + 1);
        EXPECT_TRUE(QRegularExpression(u"^\\d\\d:\\d\\d:\\d\\d,\\d{3} --> \\d\\d:\\d\\d:\\d\\d,\\d{3}$"_s)
                        .match(cues[i].timing)
                        .hasMatch())
            << cues[i].timing.toStdString();
        ASSERT_FALSE(cues[i].lines.isEmpty());
        // Bob speaks last and briefly, so the final cue is his and each one before it is a part of
        // Ann's turn. Every part repeats the name, since a viewer sees one cue at a time.
        const QString expectedName = i + 1 < cues.size() ? u"Ann Lee: "_s : u"Bob: "_s;
        EXPECT_TRUE(cues[i].lines[0].startsWith(expectedName)) << cues[i].lines[0].toStdString();
        for (const QString& line : cues[i].lines.mid(1))
            EXPECT_FALSE(line.startsWith(u"Ann"_s)) << "only the first line carries the name";
    }
    // The short answer is held for the minimum second.
    EXPECT_EQ(cues.constLast().timing, u"00:00:10,000 --> 00:00:11,000"_s);
    EXPECT_EQ(commits, 1);
}

TEST_F(DetailExportActionsTest, srtReadsTheNoteOnlyAfterTheVideoPageCommitted) {
    const auto note = addNote(u"text"_s, u"[00:00:00.000 --> 00:00:02.000] Hello."_s);
    giveSpeakers(*note, {{u"S1"_s, u"Ann"_s}});
    alignAs({piece(0, u"S1"_s, u"Hello."_s, 0, 2)});
    // The video page's pending edit renames the speaker as it commits.
    onCommit = [&] { note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Dana"_s}}); };
    actions(note).exportSRT();
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    EXPECT_EQ(savedSubtitle(u"talk.srt"_s), u"1\n00:00:00,000 --> 00:00:02,000\nDana: Hello.\n"_s);
}

TEST_F(DetailExportActionsTest, plainSrtIsTheExportersWithAnEmptyLineAfterEachCueAndNoMinimum) {
    const auto note = addNote(u"Hi there. Bye."_s,
                              u"[00:00:01.000 --> 00:00:01.300] Hi there.\n[00:00:02.000 --> 00:00:03.500] Bye.\n"_s);
    actions(note).exportSRT();
    ASSERT_EQ(dialogs.savePanelCount(), 1);
    // The first cue keeps its 300 ms, whereas a speaker cue that short is stretched to a second.
    // The text also ends with an empty line, unlike the speaker SRT with its single line break.
    EXPECT_EQ(savedSubtitle(u"talk.srt"_s),
              u"1\n00:00:01,000 --> 00:00:01,300\nHi there.\n\n2\n00:00:02,000 --> 00:00:03,500\nBye.\n\n"_s);
    EXPECT_TRUE(entryExports.empty()) << "SRT never goes through the entry";
}

// With the translation gate open the panel carries the language pop-up, and
// a chosen language translates the note's own cues in the export's format.
TEST_F(DetailExportActionsTest, theTranslatedDocumentIsTheSameNotesCuesInTheFormat) {
    harness.osFeatures.translation = true;
    // Holding the batches keeps both runs unfinished, so their documents can be inspected until
    // they are cancelled at the end.
    translation.sessionScript.holdBatches = true;
    const auto note = addNote(u"text"_s, u"[00:00:00.000 --> 00:00:02.000] Hello."_s);
    giveSpeakers(*note, {{u"S1"_s, u"Ann"_s}});
    alignAs({piece(0, u"S1"_s, u"Hello."_s, 0, 2)});
    DetailExportActions& page = actions(note);
    page.exportSRT();
    page.exportWebVTT();
    ASSERT_EQ(dialogs.accessoryPanelCount(), 2);
    EXPECT_EQ(dialogs.savePanelCount(), 0) << "every subtitle panel has the pop-up";
    EXPECT_EQ(dialogs.accessoryPanel(0).panel.proposedFileName, u"Standup.srt"_s);
    EXPECT_EQ(dialogs.accessoryPanel(1).panel.proposedFileName, u"Standup.vtt"_s);
    TempDir out;
    for (int panel = 0; panel < 2; ++panel) {
        // The first language after the untranslated entry and its separator.
        dialogs.selectAccessoryItem(2);
        // The file name is read after the language was picked, because the choice can change it:
        // in the Apertium test it becomes "Weather talk.es.srt".
        dialogs.saveAccessoryPanelTo(out.file(dialogs.accessoryPanel(panel).fileName));
    }
    // A copy of the list, so the loop below can cancel runs while the owner drops them. The two
    // document references belong to the runs and are used before the cancelling starts.
    const QList<SubtitleTranslationExportRun*> running = runs.runs();
    ASSERT_EQ(running.size(), 2);
    const SubtitleExportDocument& srt = running[0]->document();
    const SubtitleExportDocument& vtt = running[1]->document();
    EXPECT_EQ(srt.style, SubtitleExportDocument::Style::speakerSRT);
    EXPECT_EQ(vtt.style, SubtitleExportDocument::Style::speakerVTT);
    ASSERT_EQ(vtt.cues.size(), 1);
    EXPECT_EQ(vtt.cues[0].speakerName, u"Ann"_s);
    // The document still renders the source words, with the speaker's name in front as in the
    // untranslated file.
    EXPECT_EQ(srt.render(), u"1\n00:00:00,000 --> 00:00:02,000\nAnn: Hello.\n"_s);
    for (SubtitleTranslationExportRun* run : running)
        run->cancel();
    EXPECT_EQ(runs.count(), 0);
}

TEST_F(DetailExportActionsTest, subtitleBaseNamesComeFromTheTitleTheSourceFileOrTheTime) {
    struct Case {
        std::optional<QString> title;
        std::optional<QString> originalFilename;
        QString timestamp;
        QString expected;
    };
    const QString time = u"2026-12-19 10:00"_s;
    // The title wins if anything is left after trimming, then the file name without its last
    // extension, then the time. So "talk.final.mp4" gives "talk.final", a bare ".mp3" stays whole,
    // and a name that is blank before its extension falls through to the time. The slash in
    // "a:b/c.wav" is a character to replace, not a folder boundary, or the result would be "c". In
    // the time, the narrow no-break space before PM counts as a blank too.
    const Case cases[] = {
        {u"  Plan: A/B  "_s, u"ignored.mp4"_s, time, u"Plan- A-B"_s},
        {u" \n "_s, u" talk.final.mp4"_s, time, u"talk.final"_s},
        {u"   "_s, u"Interview 10:30.m4a"_s, time, u"Interview 10-30"_s},
        {std::nullopt, u"a:b/c.wav"_s, time, u"a-b-c"_s},
        {std::nullopt, u".mp3"_s, time, u".mp3"_s},
        // Neither: the time, every colon, slash and blank an underscore.
        {u""_s, u"   .m4a"_s, time, u"2026-12-19_10_00"_s},
        {std::nullopt, std::nullopt, u"5/2/25, 10:30"_s, u"5_2_25,_10_30"_s},
        {std::nullopt, std::nullopt, u"5/2/25, 10:30\u202fPM"_s, u"5_2_25,_10_30_PM"_s},
    };
    for (const Case& item : cases) {
        SCOPED_TRACE(item.expected.toStdString());
        Message note(QUuid::createUuid(), item.timestamp, 1, MessageSourceType::imported, item.originalFilename);
        note.setTitle(item.title);
        EXPECT_EQ(DetailExportActions::subtitleExportBaseName(note), item.expected);
    }
}

// The page's own checks, each with its alert; none reaches the panel.
TEST_F(DetailExportActionsTest, eachFailureBeforeThePanelShowsItsExportAlert) {
    struct Case {
        const char* name;
        std::optional<QString> timedText;
        bool speakers;
        bool webVtt;
        QString expected;
    };
    // The message depends on where the export gives up. Empty timed text counts as missing, even
    // with speakers. If the alignment yields no pieces, SRT reports a failed conversion and WebVTT
    // reports missing timestamps, for the same note.
    const Case cases[] = {
        {"SRT without timed text", std::nullopt, false, false, kExportNoTimestamp.text()},
        {"SRT with empty timed text", u""_s, true, false, kExportNoTimestamp.text()},
        {"SRT of lines without times", u"just words\n"_s, false, false, kExportSRTConvertFailed.text()},
        {"speaker SRT that aligns nothing", u"[00:00:00.000 --> 00:00:01.000] Hi."_s, true, false,
         kExportSRTConvertFailed.text()},
        {"speaker WebVTT that aligns nothing", u"[00:00:00.000 --> 00:00:01.000] Hi."_s, true, true,
         kExportNoTimestamp.text()},
    };
    // An empty alignment for all cases: the speaker exports get no pieces although the note has a
    // valid timed line.
    alignAs({});
    for (const Case& item : cases) {
        SCOPED_TRACE(item.name);
        dialogs.clear();
        const int commitsBefore = commits;
        const auto note = addNote(u"Hi."_s, item.timedText);
        if (item.speakers)
            giveSpeakers(*note, {{u"S1"_s, u"Ann"_s}});
        DetailExportActions& page = actions(note);
        item.webVtt ? page.exportWebVTT() : page.exportSRT();
        EXPECT_EQ(dialogs.count(), 0) << "the alert comes on a later turn";
        runPendingTurns();
        ASSERT_EQ(dialogs.count(), 1);
        expectExportAlert(dialogs.last(), item.expected);
        // The commit comes before the checks, so even an export that ends in an alert has
        // committed exactly once.
        EXPECT_EQ(commits, commitsBefore + 1);
    }
    EXPECT_EQ(dialogs.savePanelCount(), 0);
    EXPECT_TRUE(entryExports.empty());
}

TEST_F(DetailExportActionsTest, theActionsOfAPageThatIsGoneShowNothing) {
    const auto note = addNote(u"Hi."_s, std::nullopt);
    // The page is built straight into the list so that the test can destroy it. The missing timed
    // text makes the export queue an alert, and clearing the list before the turns run has to
    // cancel it.
    pages.push_back(
        std::make_unique<DetailExportActions>(DetailExportActions::Services{*state, dialogs, exports}, note, committer));
    pages.back()->exportSRT();
    pages.clear();
    runPendingTurns();
    EXPECT_EQ(dialogs.count(), 0);
}

} // namespace
