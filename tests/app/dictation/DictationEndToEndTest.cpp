// Whole dictations with the real program on a desktop of the test's own: the
// user holds Right Ctrl over another application, speaks two sentences with
// a pause and lets go, and the words arrive there. Recognition is
// PocketSphinx on espeak-ng's voice, so what is asserted is text with
// letters, never its wording.
#include "DictationDesktop.h"

#include "platform/clipboard/XvfbClipboard.h"
#include "support/PrintTo.h"
#include "support/QtTextField.h"
#include "support/RequiredTools.h"
#include "support/XTestKeyboard.h"
#include "support/XtermWithCat.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::Literals::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kClipboardClient = QStringLiteral(CLIPBOARD_CLIENT_PATH);
const QString kTheirText = u"their own text"_s;

// Short sentences keep the hold to a few seconds; the pause is long enough
// for the live analyser to close the first utterance.
const QString kFirstSentence = u"Please send the report to the team."_s;
const QString kSecondSentence = u"The train leaves every hour."_s;
constexpr double kPauseSeconds = 1.2;

// What the selection holds for another application now.
QString selectionText(const QString& selection) {
    OtherClipboardClient reader(OtherClipboardClient::reading(selection), kClipboardClient);
    const PasteboardItem item = reader.readItem();
    for (const auto& [type, bytes] : item.data) {
        if (type == u"text/plain")
            return QString::fromUtf8(bytes);
    }
    return {};
}

// `expected` in order within `lines`, each the start of a line; the first
// that is missing, none when all are there.
std::optional<QString> missingInOrder(const QStringList& lines, const QStringList& expected) {
    qsizetype at = 0;
    for (const QString& prefix : expected) {
        while (at < lines.size() && !lines[at].startsWith(prefix))
            ++at;
        if (at == lines.size())
            return prefix;
        ++at;
    }
    return std::nullopt;
}

// The stages of the stored events of one session, in order.
QStringList storedStages(const QJsonArray& events) {
    QStringList stages;
    for (const QJsonValue& event : events)
        stages.append(event[u"stage"_s].toString());
    return stages;
}

} // namespace

class DictationEndToEndTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_speech = twoSentences(kFirstSentence, kSecondSentence, kPauseSeconds); }

    void SetUp() override {
        REQUIRE_NOTHING_MISSING(missingForDictation());
        ASSERT_FALSE(s_speech.empty()) << "espeak-ng and sox made no speech";
        m_desktop = std::make_unique<DictationDesktop>();
        ASSERT_TRUE(m_desktop->windowManagerReady());
        // The clipboard clients talk to the test's own display.
        qputenv("DISPLAY", m_desktop->display().toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "xcb");
        m_keyboard = std::make_unique<XTestKeyboard>(m_desktop->display());
    }

    // Holds Right Ctrl while the microphone hears both sentences, from the
    // moment the recording's stream is open (what the pipe held before is
    // silence), and lets go once they have been heard. `whileHeld` runs
    // with the key still down, after the speech.
    void dictate(const std::function<void()>& whileHeld = {}) {
        m_desktop->noteBeforeRecording();
        m_keyboard->press(X11Key::controlR);
        ASSERT_TRUE(m_desktop->waitFor([&] { return m_desktop->recordingStarted(); }))
            << m_desktop->program().rawOutput().toStdString();
        m_desktop->microphone().play(s_speech);
        // The real-pace feed takes as long as the speech lasts.
        ASSERT_TRUE(m_desktop->waitFor([&] { return m_desktop->microphone().hasPlayed(); }));
        if (whileHeld)
            whileHeld();
        m_keyboard->release(X11Key::controlR);
    }

    // The session's closing event, once the program stored it.
    QJsonObject waitForCompletedSession() {
        std::optional<QJsonObject> completed;
        EXPECT_TRUE(m_desktop->waitFor([&] { return (completed = m_desktop->completedEvent()).has_value(); }))
            << m_desktop->program().rawOutput().toStdString();
        return completed.value_or(QJsonObject());
    }

    // `expected` in order among the lines the program printed from the key
    // press on, once they have come: the session's stored end can be read
    // before the program's output has reached the test.
    void expectSessionLines(const QStringList& expected) {
        std::optional<QString> missing;
        m_desktop->waitFor([&] {
            missing = missingInOrder(m_desktop->linesFrom(DictationDesktopTexts::kKeyDown), expected);
            return !missing.has_value();
        });
        EXPECT_EQ(missing, std::nullopt)
            << m_desktop->linesFrom(DictationDesktopTexts::kKeyDown).join(u'\n').toStdString();
    }

    // What the program printed of the dictation, in order, for a paste.
    void expectPastedSessionLines() {
        expectSessionLines({DictationDesktopTexts::kKeyDown,
                            u"FnKeyMonitor: Starting recording immediately on Fn DOWN (fast format)"_s,
                            u"FnKeyMonitor: Right Control (⌃) UP (held for "_s, u"FnKeyMonitor: Fn key held for "_s,
                            u"[VoiceTypingTail] policy="_s, u"[ASR Route] backend=appleSpeechTranscriber "_s,
                            u"[TranscriptionGate] released operation=voice-typing "_s, u"[VoiceTyping][paste] "_s});
    }

    // Once the dictation has ended, the words another application holds are
    // the note's: the keys posted last may still be on their way to it.
    void expectTheNotesWordsIn(const std::function<QString()>& text) {
        m_desktop->waitFor([&] { return wordsWithoutRepeats(text()) == wordsWithoutRepeats(m_desktop->lastNoteText()); });
        EXPECT_TRUE(holdsWord(text())) << text().toStdString();
        EXPECT_EQ(wordsWithoutRepeats(text()), wordsWithoutRepeats(m_desktop->lastNoteText()));
    }

    // The fields of the paste's trace line.
    QHash<QString, QString> pasteTrace() {
        QHash<QString, QString> fields;
        const QString prefix = u"[VoiceTyping][paste] "_s;
        const QStringList lines = m_desktop->linesFrom(prefix);
        if (lines.isEmpty())
            return fields;
        for (const QString& pair : lines.first().mid(prefix.size()).split(u' ', Qt::SkipEmptyParts))
            fields.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        return fields;
    }

    static inline std::vector<float> s_speech;
    std::unique_ptr<DictationDesktop> m_desktop;
    std::unique_ptr<XTestKeyboard> m_keyboard;
};

// With the capture recorder nothing streams: the recording is transcribed
// after the release and pasted into the Qt field in front, and the
// clipboard another application owned holds its text again afterwards.
TEST_F(DictationEndToEndTest, theCaptureRecordersDictationIsPastedIntoTheFieldInFront) {
    const OtherClipboardClient owner(QStringList{u"--own-clipboard"_s, kTheirText}, kClipboardClient);
    ASSERT_TRUE(owner.isReady());
    ASSERT_TRUE(m_desktop->startProgram({.microphoneRecorder = false}))
        << m_desktop->program().rawOutput().toStdString();
    QtTextField field(QCoreApplication::applicationFilePath(), m_desktop->display());
    ASSERT_TRUE(field.waitUntilReady());
    ASSERT_TRUE(m_desktop->waitUntilInFront(field.processID()));

    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(m_desktop->waitFor([&] { return holdsWord(field.text()); }))
        << m_desktop->program().rawOutput().toStdString();

    const QJsonObject completed = waitForCompletedSession();
    EXPECT_EQ(completed[u"stage"_s].toString(), u"completed"_s);
    EXPECT_EQ(completed[u"outcome"_s].toString(), u"inserted"_s);
    EXPECT_EQ(completed[u"inputMode"_s].toString(), u"final_paste"_s);
    EXPECT_EQ(completed[u"backend"_s].toString(), u"appleSpeechTranscriber"_s);
    EXPECT_EQ(missingInOrder(storedStages(m_desktop->diagnosticEvents()),
                             {u"record"_s, u"capture_started"_s, u"released"_s, u"transcribe"_s,
                              u"inference_completed"_s, u"cleanup"_s, u"paste"_s, u"paste_issued"_s, u"completed"_s}),
              std::nullopt);
    expectPastedSessionLines();
    const QHash<QString, QString> trace = pasteTrace();
    EXPECT_EQ(trace.value(u"outcome"_s), u"inserted"_s);
    EXPECT_EQ(trace.value(u"clipboard"_s), u"restored"_s);
    EXPECT_EQ(selectionText(u"clipboard"_s), kTheirText);
    expectTheNotesWordsIn([&] { return field.text(); });
}

// xterm takes the paste through the primary selection; `cat` writes what
// arrived to a file, and the selection another application owned is back.
TEST_F(DictationEndToEndTest, aDictationIntoXtermArrivesAtItsProgram) {
    REQUIRE_TOOLS(u"xterm"_s);
    const OtherClipboardClient owner(OtherClipboardClient::owning({{{u"text/plain"_s, kTheirText.toUtf8()}}}, u"primary"_s),
                                     kClipboardClient);
    ASSERT_TRUE(owner.isReady());
    ASSERT_TRUE(m_desktop->startProgram({.microphoneRecorder = false}))
        << m_desktop->program().rawOutput().toStdString();
    XtermWithCat terminal(m_desktop->display());
    ASSERT_TRUE(terminal.waitUntilReady());
    ASSERT_TRUE(m_desktop->waitUntilInFront(terminal.processID()));

    ASSERT_NO_FATAL_FAILURE(dictate());
    EXPECT_TRUE(m_desktop->waitFor([&] { return holdsWord(terminal.typed()); }))
        << m_desktop->program().rawOutput().toStdString();

    const QJsonObject completed = waitForCompletedSession();
    EXPECT_EQ(completed[u"outcome"_s].toString(), u"inserted"_s);
    EXPECT_EQ(completed[u"targetBundleID"_s].toString(), u"xterm"_s);
    expectPastedSessionLines();
    const QHash<QString, QString> trace = pasteTrace();
    EXPECT_EQ(trace.value(u"target"_s), u"xterm"_s);
    EXPECT_EQ(trace.value(u"clipboard"_s), u"restored"_s);
    EXPECT_EQ(selectionText(u"primary"_s), kTheirText);
    expectTheNotesWordsIn([&] { return terminal.typed(); });
}

// With the microphone recorder the system speech analyser streams: the first
// sentence is typed into the field while the key is still held, the live
// stream brings the text to its final form after the release, nothing is
// pasted and the clipboard is left alone.
TEST_F(DictationEndToEndTest, theMicrophoneRecordersDictationIsTypedWhileTheKeyIsHeld) {
    const OtherClipboardClient owner(QStringList{u"--own-clipboard"_s, kTheirText}, kClipboardClient);
    ASSERT_TRUE(owner.isReady());
    ASSERT_TRUE(m_desktop->startProgram({.microphoneRecorder = true}))
        << m_desktop->program().rawOutput().toStdString();
    QtTextField field(QCoreApplication::applicationFilePath(), m_desktop->display());
    ASSERT_TRUE(field.waitUntilReady());
    ASSERT_TRUE(m_desktop->waitUntilInFront(field.processID()));

    QString typedWhileHeld;
    ASSERT_NO_FATAL_FAILURE(dictate([&] {
        EXPECT_TRUE(m_desktop->waitFor([&] { return holdsWord(field.text()); }))
            << m_desktop->program().rawOutput().toStdString();
        typedWhileHeld = field.text();
    }));
    ASSERT_TRUE(holdsWord(typedWhileHeld));

    const QJsonObject completed = waitForCompletedSession();
    EXPECT_EQ(completed[u"stage"_s].toString(), u"completed"_s);
    EXPECT_EQ(completed[u"outcome"_s].toString(), u"inserted_live"_s);
    EXPECT_EQ(completed[u"inputMode"_s].toString(), u"apple_live_stream"_s);
    EXPECT_EQ(missingInOrder(storedStages(m_desktop->diagnosticEvents()),
                             {u"record"_s, u"live_stream_started"_s, u"capture_started"_s, u"first_text_inserted"_s,
                              u"released"_s, u"cleanup"_s, u"completed"_s}),
              std::nullopt);
    expectSessionLines({DictationDesktopTexts::kKeyDown, u"[Apple Speech] Fn live analyzer started"_s,
                        DictationDesktopTexts::kMicrophoneRecorderStarted,
                        u"[VoiceTypingLive] First Apple Speech input event issued"_s,
                        u"FnKeyMonitor: Right Control (⌃) UP (held for "_s, u"FnKeyMonitor: Fn key held for "_s});
    EXPECT_TRUE(m_desktop->linesFrom(u"[VoiceTyping][paste] "_s).isEmpty());
    EXPECT_EQ(selectionText(u"clipboard"_s), kTheirText);
    expectTheNotesWordsIn([&] { return field.text(); });
}
