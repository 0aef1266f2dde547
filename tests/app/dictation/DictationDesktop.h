#pragma once

// A desktop of the test's own for whole dictations with the real program:
// an X server under openbox, a session bus with the accessibility bus, a
// PulseAudio daemon whose default microphone is a pipe that the test speaks
// into, and the program on a fresh home with trigger-key dictation on and
// the backend a fresh profile gets (the system speech analyser). Shared by
// the end-to-end tests and the latency benchmark.
#include "platform/speech/PocketSphinxSpeechLocales.h"
#include "platform/xcb/XcbConnection.h"
#include "support/FloatWavFile.h"
#include "support/AppProcess.h"
#include "support/IsolatedHome.h"
#include "support/PrivateDBus.h"
#include "support/PrivateDesktopSession.h"
#include "support/PrivateOpenbox.h"
#include "support/PrivatePulseAudio.h"
#include "support/PrivateXvfb.h"
#include "support/PulsePipeSource.h"
#include "support/SpeechClip.h"
#include "support/SpinUntil.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace DictationDesktopTexts {
// The lines the program prints that the rig waits for.
inline const QString kInitialised = QStringLiteral("VirevidState initialization completed");
inline const QString kMonitoring =
    QStringLiteral("FnKeyMonitor: Started successfully, monitoring Right Control (⌃) key events");
// The system speech backend has probed its locale; the model counts as
// loaded from then on.
inline const QString kSpeechReady = QStringLiteral("[Apple Speech] asset_state locale=en_US");
inline const QString kKeyDown = QStringLiteral("FnKeyMonitor: Right Control (⌃) DOWN");
// The microphone recorder has its record stream open. The capture recorder
// says nothing once it has; the server tells.
inline const QString kMicrophoneRecorderStarted = QStringLiteral("AUHALRecorder: Recording started → ");
} // namespace DictationDesktopTexts

// Whether the programs and the model a dictation needs are there; the name
// of the first that is not, empty when all are.
inline QString missingForDictation() {
    for (const QString& tool : {QStringLiteral("Xvfb"), QStringLiteral("openbox"), QStringLiteral("dbus-daemon"),
                                QStringLiteral("pulseaudio"), QStringLiteral("pactl"), QStringLiteral("espeak-ng"),
                                QStringLiteral("sox")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            return tool;
    }
    if (!QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
        return QStringLiteral("at-spi2-core");
    if (!QFileInfo::exists(PocketSphinxSpeechLocales::defaultModelRoot() + QStringLiteral("/en-us/en-us/mdef")))
        return QStringLiteral("pocketsphinx-en-us");
    return {};
}

// Two sentences of espeak-ng's speech at 16 kHz with a pause between them,
// as the microphone hears a user; empty when the speech cannot be made.
inline std::vector<float> twoSentences(const QString& first, const QString& second, double pauseSeconds) {
    const QTemporaryDir scratch;
    if (!scratch.isValid())
        return {};
    // espeak-ng writes nothing to a long path, so the files stay short-named
    // in the system's temporary folder.
    const auto speak = [&](const QString& text, const QString& name) -> std::vector<float> {
        const QString wav = scratch.filePath(name + QStringLiteral(".wav"));
        const QString raw = scratch.filePath(name + QStringLiteral(".f32"));
        QProcess espeak;
        espeak.setStandardOutputFile(wav);
        espeak.start(QStringLiteral("espeak-ng"), {QStringLiteral("-s"), QStringLiteral("150"), QStringLiteral("--stdout"), text});
        if (!espeak.waitForFinished(kHangBoundMs) || espeak.exitCode() != 0)
            return {};
        QProcess sox;
        sox.start(QStringLiteral("sox"), {wav, QStringLiteral("-r"), QStringLiteral("16000"), QStringLiteral("-c"),
                                          QStringLiteral("1"), QStringLiteral("-e"), QStringLiteral("float"),
                                          QStringLiteral("-b"), QStringLiteral("32"), QStringLiteral("-t"),
                                          QStringLiteral("raw"), raw});
        if (!sox.waitForFinished(kHangBoundMs) || sox.exitCode() != 0)
            return {};
        return readRawFloatSamples(raw);
    };
    std::vector<float> speech = speak(first, QStringLiteral("one"));
    const std::vector<float> after = speak(second, QStringLiteral("two"));
    if (speech.empty() || after.empty())
        return {};
    speech.resize(speech.size() + std::size_t(pauseSeconds * 16'000), 0.0f);
    speech.insert(speech.end(), after.begin(), after.end());
    return speech;
}

// The words of a text with a word that repeats the one before it dropped:
// a dictation's text is finished before it is inserted, and the finishing
// collapses a recogniser's "the the", which the note keeps as it was heard.
inline QStringList wordsWithoutRepeats(const QString& text) {
    QStringList words;
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
        if (words.isEmpty() || words.last() != word)
            words.append(word);
    }
    return words;
}

class DictationDesktop {
public:
    struct Options {
        // "useAUHALRecorder": the microphone recorder, which hands out live
        // samples, or the capture recorder.
        bool microphoneRecorder = true;
    };

    DictationDesktop()
        : m_openbox(m_xvfb.display()), m_atspi(m_xvfb, m_bus),
          m_microphone(m_pulse, {.name = QStringLiteral("voice"), .rate = 16'000}) {
        m_pulse.pactl({QStringLiteral("set-default-source"), QStringLiteral("voice")});
    }

    bool windowManagerReady() const { return m_openbox.isReady(); }
    QString display() const { return m_xvfb.display(); }
    const IsolatedHome& home() const { return m_home; }
    PulsePipeSource& microphone() { return m_microphone; }
    AppProcess& program() { return *m_program; }

    // Starts the program and waits until a press of the trigger key would
    // open a session and its main window has been shown (so that a window
    // started afterwards comes in front of it).
    bool startProgram(const Options& options) {
        m_options = options;
        m_home.writeSettings(QStringLiteral("[General]\nfnKeyDictationEnabled=true\nhasCompletedOnboarding=true\n"
                                            "useAUHALRecorder=%1\n")
                                 .arg(options.microphoneRecorder ? QStringLiteral("true") : QStringLiteral("false"))
                                 .toUtf8());
        QProcessEnvironment environment = m_home.environment(m_bus.address());
        environment.insert(QStringLiteral("DISPLAY"), m_xvfb.display());
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        environment.insert(QStringLiteral("PULSE_SERVER"), m_pulse.server());
        environment.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_program = std::make_unique<AppProcess>(environment);
        m_program->start();
        using namespace DictationDesktopTexts;
        return waitFor([&] {
            return m_program->count(kInitialised) > 0 && m_program->count(kMonitoring) > 0 &&
                   m_program->countStartingWith(kSpeechReady) > 0 &&
                   m_program->countStartingWith(QStringLiteral("[AppRuntime] first window shown")) > 0;
        });
    }

    // Runs the event loop (the test's child processes report through it)
    // until `done` holds; false on the hang bound or when the program ended.
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds bound = kHangBound) {
        bool held = false;
        spinUntil([&] { return (held = held || done()) || (m_program && !m_program->running()); }, bound);
        return held;
    }

    // Waits until the active window is one of process `processID`, the
    // application a dictation then goes to.
    bool waitUntilInFront(qint64 processID) {
        const XcbConnection x(m_xvfb.display());
        const xcb_atom_t active = x.atom("_NET_ACTIVE_WINDOW");
        const xcb_atom_t pid = x.atom("_NET_WM_PID");
        return waitFor([&] {
            const std::optional<quint32> window = x.cardinal(x.root(), active, XCB_ATOM_WINDOW);
            return window && *window != XCB_NONE && x.cardinal(*window, pid, XCB_ATOM_CARDINAL) == quint32(processID);
        });
    }

    // Notes what was there before the key goes down, for recordingStarted.
    void noteBeforeRecording() {
        m_linesBeforeRecording = m_program->lines().size();
        m_streamsBeforeRecording = recordStreams();
    }
    // The recorder the program was started with has opened its stream for
    // the recording since noteBeforeRecording.
    bool recordingStarted() {
        if (m_options.microphoneRecorder) {
            const QStringList lines = m_program->lines();
            for (qsizetype i = m_linesBeforeRecording; i < lines.size(); ++i) {
                if (lines[i].startsWith(DictationDesktopTexts::kMicrophoneRecorderStarted))
                    return true;
            }
            return false;
        }
        // Asked of the server no more often than every 50 ms.
        if (m_streamCheck.isValid() && !m_streamCheck.hasExpired(50))
            return false;
        m_streamCheck.start();
        return !(recordStreams() - m_streamsBeforeRecording).isEmpty();
    }

    // The program's lines from the first that starts with `prefix` on.
    QStringList linesFrom(const QString& prefix) {
        const QStringList lines = m_program->lines();
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (lines[i].startsWith(prefix))
                return lines.mid(i);
        }
        return {};
    }

    // The privacy-safe event log as the program stored it, oldest first.
    QJsonArray diagnosticEvents() const {
        QFile file(m_home.home.file(QStringLiteral("state/Murmurscribe/voiceTypingPrivacySafeDiagnosticEvents.v1.json")));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }
    // The stored event that closed a session, when one has.
    std::optional<QJsonObject> completedEvent() const {
        for (const QJsonValue& event : diagnosticEvents()) {
            const QString stage = event[QStringLiteral("stage")].toString();
            if (stage == QStringLiteral("completed") || stage == QStringLiteral("cancelled"))
                return event.toObject();
        }
        return std::nullopt;
    }

    // The transcript of the last note in the library's index on disk.
    QString lastNoteText() const {
        QFile file(m_home.indexFile());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const QJsonArray notes = QJsonDocument::fromJson(file.readAll()).array();
        return notes.isEmpty() ? QString() : notes.last()[QStringLiteral("text")].toString();
    }

private:
    // The indexes of the server's record streams.
    QSet<QString> recordStreams() {
        QSet<QString> indexes;
        const QString list = m_pulse.pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("source-outputs")});
        for (const QString& line : list.split(u'\n', Qt::SkipEmptyParts))
            indexes.insert(line.section(u'\t', 0, 0));
        return indexes;
    }

    PrivateXvfb m_xvfb;
    PrivateOpenbox m_openbox;
    PrivateDBus m_bus;
    PrivateAtspiBus m_atspi;
    PrivatePulseAudio m_pulse;
    PulsePipeSource m_microphone;
    IsolatedHome m_home;
    Options m_options;
    QElapsedTimer m_streamCheck;
    qsizetype m_linesBeforeRecording = 0;
    QSet<QString> m_streamsBeforeRecording;
    std::unique_ptr<AppProcess> m_program;
};
