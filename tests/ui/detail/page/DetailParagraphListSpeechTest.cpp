// A note's paragraphs over the machine's PocketSphinx when the note has no
// timed lines: the timings the system speech path makes from a real
// recording are kept on the note and shown, and a rebuild whose note moved
// on meanwhile (its text replaced, or a later rebuild started) keeps
// nothing and shows nothing of its result.
#include "ui/detail/DetailParagraphList.h"

#include "fakes/platform/FakeDialogService.h"
#include "library/record/Message.h"
#include "platform/speech/PocketSphinxModelFolder.h"
#include "state/StateHarness.h"
#include "state/SystemSpeechPath.h"
#include "state/dispatch/DispatchState.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QEvent>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// pocketsphinx-testdata's recording of a man saying "go forward ten meters":
// 16 kHz mono 16-bit samples without a header.
const QString kSpokenRecording = u"/usr/share/pocketsphinx/test/data/goforward.raw"_s;
constexpr int kSpokenSampleRate = 16000;
// What it says, as the note's transcript.
const QString kSpokenText = u"Go forward ten meters."_s;

// The raw samples behind a WAV header, as a note's audio file; the
// recording's length in seconds, or none when it cannot be read.
std::optional<double> writeSpokenWav(const QString& path) {
    QFile raw(kSpokenRecording);
    if (!raw.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray samples = raw.readAll();
    QFile file(path);
    if (samples.isEmpty() || !file.open(QIODevice::WriteOnly))
        return std::nullopt;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << qint32(36 + samples.size());
    out.writeRawData("WAVEfmt ", 8);
    out << qint32(16) << qint16(1) << qint16(1) << qint32(kSpokenSampleRate) << qint32(kSpokenSampleRate * 2)
        << qint16(2) << qint16(16);
    out.writeRawData("data", 4);
    out << qint32(samples.size());
    out.writeRawData(samples.constData(), int(samples.size()));
    if (out.status() != QDataStream::Ok)
        return std::nullopt;
    return double(samples.size() / 2) / kSpokenSampleRate;
}

// Runs what is queued for the event loop's next turns.
void runQueuedTurns() {
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

// One stored timed line: its two clock times and some text after them.
const QRegularExpression kTimedLine(u"^\\[\\d{2}:\\d{2}:\\d{2}\\.\\d{3} --> \\d{2}:\\d{2}:\\d{2}\\.\\d{3}\\] +\\S"_s);

bool holdsTimedLines(const std::optional<QString>& lines) {
    return lines && !lines->isEmpty();
}

// The dispatch's own recovery, watched: what the note and the list held when
// it was asked, what the engine answered, and a step run the moment an
// answer arrives, before the list gets it.
struct WatchedRecovery {
    struct Asked {
        bool noteHadTimedLines = false;
        qsizetype paragraphsShown = 0;
    };
    DetailParagraphList::TimestampRecovery over(VirevidState& state) {
        return [this, target = &state](std::shared_ptr<Message> note) {
            return recover(this, target, std::move(note));
        };
    }
    static QCoro::Task<std::optional<QString>> recover(WatchedRecovery* self, VirevidState* state,
                                                       std::shared_ptr<Message> note) {
        const qsizetype shown = self->list ? self->list->paragraphs().size() : 0;
        self->asked.append(Asked{holdsTimedLines(note->timestampedText()), shown});
        QCoro::Task<std::optional<QString>> recovering = state->dispatch().recoverTimestamps(note);
        std::optional<QString> answer = co_await std::move(recovering);
        self->answers.append(answer);
        if (self->onAnswer)
            self->onAnswer(int(self->answers.size()));
        co_return answer;
    }
    // Turns the event loop until `count` answers have come.
    bool waitForAnswers(int count) const {
        const bool answered = spinUntil([&] { return answers.size() >= count; });
        runQueuedTurns();
        return answered;
    }

    DetailParagraphList* list = nullptr;
    std::function<void(int answer)> onAnswer;
    QList<Asked> asked;
    QList<std::optional<QString>> answers;
};

// The app-wide state with the system speech path over PocketSphinx's English
// model as its engine, and a note in its list whose audio is the recording.
class DetailParagraphListSpeechTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_ENGLISH_SPEECH_MODEL();
        REQUIRE_NOTHING_MISSING(QFile::exists(kSpokenRecording) ? QString() : u"the package pocketsphinx-testdata"_s);
        const std::optional<double> seconds = writeSpokenWav(audioPath());
        ASSERT_TRUE(seconds);
        audioSeconds = *seconds;

        harness.settings.seed(u"activeASRBackend"_s, u"appleSpeechTranscriber"_s);
        VirevidStateServices services = harness.services();
        speech.install(services);
        state = std::make_unique<VirevidState>(services, true);
        state->setSelectedLanguageCode(u"en"_s);
    }

    QString audioPath() const { return audioRoot.path() + u"/goforward.wav"_s; }

    // A listed note without timed lines whose audio is the recording.
    std::shared_ptr<Message> spokenNote() {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-19 10:00"_s, 1'800'000'000.0,
                                              MessageSourceType::recorded, std::nullopt);
        note->setText(kSpokenText);
        note->setTranscriptionStatus(MessageTranscriptionStatus::normal);
        note->setTranscriptionStatusIsAuthoritative(true);
        note->setAudioFileURLString(QUrl::fromLocalFile(audioPath()).toString(QUrl::FullyEncoded));
        setLibrary(*state, {note});
        return note;
    }

    // The list as the page makes it: over the dispatch's recovery, or over a
    // watched one. Edit mode stays off, so no editor opens.
    DetailParagraphList& list(const std::shared_ptr<Message>& note,
                              DetailParagraphList::TimestampRecovery recovery = {}) {
        ReplacedTextDraft::RefusedSaveServices refused{dialogs, &harness.pasteboard, nullptr,
                                                       [](const QString&, double) {}};
        DetailParagraphEditor::Page editing{[] { return false; }, [] {}, std::move(refused)};
        lists.push_back(std::make_unique<DetailParagraphList>(
            DetailParagraphList::Services{*state, std::move(recovery), [this] { return audioSeconds; },
                                          std::move(editing)},
            note));
        return *lists.back();
    }
    DetailParagraphList& watchedList(const std::shared_ptr<Message>& note) {
        DetailParagraphList& made = list(note, watched.over(*state));
        watched.list = &made;
        return made;
    }

    LogCapture log;
    StateHarness harness;
    FakeDialogService dialogs;
    TempDir audioRoot;
    double audioSeconds = 0;
    SystemSpeechPath speech{harness, harness.settings};
    std::unique_ptr<VirevidState> state;
    WatchedRecovery watched;
    std::vector<std::unique_ptr<DetailParagraphList>> lists;
};

} // namespace

// The running program's wiring: the list asks the dispatch, the engine hears
// the recording, the note keeps the lines and the page shows them.
TEST_F(DetailParagraphListSpeechTest, timingsMadeOverPocketSphinxAreKeptOnTheNoteAndShown) {
    auto note = spokenNote();
    DetailParagraphList& paragraphs = list(note);
    paragraphs.rebuildParagraphs();
    ASSERT_TRUE(spinUntil([&] { return !paragraphs.paragraphs().isEmpty(); }))
        << log.lines().join(u"\n"_s).toStdString();
    runQueuedTurns();

    // Kept on the note, every line in the stored form.
    ASSERT_TRUE(holdsTimedLines(note->timestampedText())) << log.lines().join(u"\n"_s).toStdString();
    const QString kept = *note->timestampedText();
    for (const QString& line : kept.split(u'\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(kTimedLine.match(line).hasMatch()) << line.toStdString();
    EXPECT_EQ(note->text(), kSpokenText);

    // Shown: exactly the kept lines, in order, inside the recording.
    const QList<TimedSegment> keptSegments = parseTimestampedSegments(kept);
    ASSERT_FALSE(keptSegments.isEmpty()) << kept.toStdString();
    QList<TimedSegment> shown;
    for (const TranscriptParagraph& paragraph : paragraphs.paragraphs()) {
        SCOPED_TRACE(paragraph.text.toStdString());
        EXPECT_LE(0, paragraph.startTime);
        EXPECT_LE(paragraph.startTime, paragraph.endTime);
        EXPECT_LE(paragraph.endTime, audioSeconds);
        for (const TranscriptParagraph::Segment& segment : paragraph.originalSegments)
            shown.append(TimedSegment{segment.text, segment.startTime, segment.endTime});
    }
    EXPECT_EQ(shown, keptSegments) << kept.toStdString();
    EXPECT_EQ(paragraphs.flattenedSegments().size(), keptSegments.size());
    EXPECT_EQ(paragraphs.paragraphRangesText(), note->text());

    // The engine heard the words of the transcript, so the paragraph stands
    // over them in the note's text.
    ASSERT_EQ(paragraphs.paragraphs().size(), 1) << kept.toStdString();
    const TranscriptParagraph& spoken = paragraphs.paragraphs()[0];
    ASSERT_TRUE(spoken.rangeInMessageText) << spoken.text.toStdString();
    const QString covered =
        kSpokenText.mid(spoken.rangeInMessageText->start, spoken.rangeInMessageText->length());
    EXPECT_EQ(covered.compare(spoken.text, Qt::CaseInsensitive), 0) << spoken.text.toStdString();
    EXPECT_EQ(covered, u"Go forward ten meters"_s);

    EXPECT_EQ(log.count(u"DetailedTranscriptionView: Timestamped text not found, generating..."_s), 1);
    EXPECT_EQ(log.count(u"DetailedTranscriptionView: Loaded initial 1 paragraphs."_s), 1);
    EXPECT_FALSE(harness.transcriptionGate.activeLease());
}

// The note's text is replaced while the engine runs: right after the rebuild
// started, or at the last moment, as the engine's answer arrives. The answer
// is good, but it belongs to the old text: it is neither kept nor shown.
TEST_F(DetailParagraphListSpeechTest, aTextReplacedWhileTheEngineRunsKeepsAndShowsNothing) {
    struct Case {
        const char* name;
        bool atTheAnswer;
    };
    for (const Case& c : {Case{"right after the rebuild started", false}, Case{"as the answer arrives", true}}) {
        SCOPED_TRACE(c.name);
        log.clear();
        watched = {};
        auto note = spokenNote();
        DetailParagraphList& paragraphs = watchedList(note);
        const QString replaced = u"An edit made meanwhile."_s;
        if (c.atTheAnswer)
            watched.onAnswer = [&](int) { note->setText(replaced); };
        paragraphs.rebuildParagraphs();
        if (!c.atTheAnswer)
            note->setText(replaced);
        ASSERT_TRUE(watched.waitForAnswers(1));

        ASSERT_EQ(watched.asked.size(), 1);
        EXPECT_FALSE(watched.asked[0].noteHadTimedLines);
        ASSERT_TRUE(holdsTimedLines(watched.answers[0])) << "the engine answered lines that could have been kept";
        EXPECT_EQ(note->text(), replaced);
        EXPECT_EQ(note->timestampedText(), std::nullopt);
        EXPECT_TRUE(paragraphs.paragraphs().isEmpty());
        EXPECT_EQ(paragraphs.paragraphRangesText(), std::nullopt);
        EXPECT_EQ(log.countStartingWith(u"DetailedTranscriptionView: Loaded initial"_s), 0);
        EXPECT_EQ(log.countStartingWith(u"DetailedTranscriptionView: paragraph rebuild overtaken"_s), 0)
            << "no edit waits, so nothing is rebuilt";
        EXPECT_EQ(watched.asked.size(), 1);
    }
}

// A second rebuild starts as the first one's answer arrives: the first keeps
// and shows nothing (the second finds the note and the list as they were),
// and the second's own answer is kept and shown.
TEST_F(DetailParagraphListSpeechTest, aRebuildOvertakenWhileTheEngineRunsKeepsAndShowsNothing) {
    auto note = spokenNote();
    DetailParagraphList& paragraphs = watchedList(note);
    watched.onAnswer = [&](int answer) {
        if (answer == 1)
            paragraphs.rebuildParagraphs();
    };
    paragraphs.rebuildParagraphs();
    const QUuid first = paragraphs.paragraphRebuildGeneration();
    ASSERT_TRUE(watched.waitForAnswers(2)) << log.lines().join(u"\n"_s).toStdString();

    ASSERT_EQ(watched.asked.size(), 2);
    EXPECT_NE(paragraphs.paragraphRebuildGeneration(), first);
    ASSERT_TRUE(holdsTimedLines(watched.answers[0]));
    EXPECT_FALSE(watched.asked[1].noteHadTimedLines) << "the overtaken rebuild kept its lines";
    EXPECT_EQ(watched.asked[1].paragraphsShown, 0) << "the overtaken rebuild showed its paragraphs";
    EXPECT_EQ(note->timestampedText(), watched.answers[1]);
    EXPECT_EQ(paragraphs.paragraphs().size(), 1);
    EXPECT_EQ(paragraphs.paragraphRangesText(), note->text());
    EXPECT_EQ(log.count(u"DetailedTranscriptionView: Loaded initial 1 paragraphs."_s), 1);
}
