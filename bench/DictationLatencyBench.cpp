// Key release to text in the window, for whole dictations with the real
// program on a private desktop (the rig of the end-to-end dictation tests):
// ten times Right Ctrl held over a Qt field while the microphone hears two
// sentences, then released. Printed beside it, from the program's own
// privacy-safe event log of the same run (its times are CLOCK_MONOTONIC, as
// the bench's): when the engine finished (the file run over the recording,
// or the live stream's finish), the tail the recorder waited after the
// release, and the paste's settle times (80 ms, 250 ms for slow targets).
// The goal: the tail at most 300 ms at the median.
//
//   dictation_latency_bench [--live] [--runs N]
//
// --live uses the microphone recorder, whose dictations stream into the
// field while the key is held; without it the capture recorder's are pasted.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "DictationDesktop.h"

#include "support/PrivateTestHome.h"
#include "support/QtTextField.h"
#include "support/XTestKeyboard.h"

#include <QCoreApplication>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

double monotonicSeconds() {
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Dictation {
    double releaseToText = 0;
    double releaseToEngineFinish = 0;
    double tail = 0;
    double engineFinishToText = 0;
};

// The events of the session that the last completed event closed.
QJsonArray lastSession(const QJsonArray& events) {
    QString session;
    for (const QJsonValue& event : events) {
        if (event[QStringLiteral("stage")].toString() == QStringLiteral("completed"))
            session = event[QStringLiteral("sessionID")].toString();
    }
    QJsonArray own;
    for (const QJsonValue& event : events) {
        if (event[QStringLiteral("sessionID")].toString() == session)
            own.append(event);
    }
    return own;
}

std::optional<QJsonObject> stage(const QJsonArray& events, const QString& name) {
    for (const QJsonValue& event : events) {
        if (event[QStringLiteral("stage")].toString() == name)
            return event.toObject();
    }
    return std::nullopt;
}

int completedCount(const QJsonArray& events) {
    return int(std::count_if(events.begin(), events.end(), [](const QJsonValue& event) {
        return event[QStringLiteral("stage")].toString() == QStringLiteral("completed");
    }));
}

int run(bool live, int runs) {
    const QString missing = missingForDictation();
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "%s is not installed\n", qPrintable(missing));
        return 1;
    }
    const std::vector<float> speech = twoSentences(QStringLiteral("Please send the report to the team."),
                                                   QStringLiteral("The train leaves every hour."), 1.2);
    DictationDesktop desktop;
    if (!desktop.windowManagerReady() || !desktop.startProgram({.microphoneRecorder = live})) {
        std::fprintf(stderr, "the program did not get ready\n");
        return 1;
    }
    QtTextField field(QCoreApplication::applicationFilePath(), desktop.display());
    if (!field.waitUntilReady() || !desktop.waitUntilInFront(field.processID())) {
        std::fprintf(stderr, "the text field did not come in front\n");
        return 1;
    }
    XTestKeyboard keyboard(desktop.display());
    // The file run over the recording, or the live stream's finalisation.
    const QString engineFinish = QStringLiteral("inference_completed");

    std::vector<Dictation> dictations;
    std::printf("%-4s %16s %24s %10s %22s\n", "run", "release→text ms", "release→engine finish ms", "tail ms",
                "engine finish→text ms");
    for (int i = 0; i < runs; ++i) {
        desktop.noteBeforeRecording();
        keyboard.press(X11Key::controlR);
        if (!desktop.waitFor([&] { return desktop.recordingStarted(); })) {
            std::fprintf(stderr, "run %d: the recording did not start\n", i + 1);
            return 1;
        }
        desktop.microphone().play(speech);
        if (!desktop.waitFor([&] { return desktop.microphone().hasPlayed(); }))
            return 1;
        const qsizetype before = field.text().size();
        keyboard.release(X11Key::controlR);
        const double released = monotonicSeconds();
        // The paste lands at once; the live stream brings the typed text to
        // its final form, which the session's close tells. A live text that
        // was final at the release counts as there at once.
        double textAt = 0;
        QString seen = field.text();
        if (!desktop.waitFor([&] {
                if (field.text() != seen) {
                    seen = field.text();
                    textAt = monotonicSeconds();
                }
                return completedCount(desktop.diagnosticEvents()) > i && (textAt > 0 || live);
            })) {
            std::fprintf(stderr, "run %d: no text arrived (%lld characters before)\n", i + 1, (long long)before);
            return 1;
        }
        const QJsonArray events = lastSession(desktop.diagnosticEvents());
        Dictation d;
        d.releaseToText = textAt > 0 ? (textAt - released) * 1000 : 0;
        if (const auto finish = stage(events, engineFinish))
            d.releaseToEngineFinish = ((*finish)[QStringLiteral("uptimeSeconds")].toDouble() - released) * 1000;
        if (const auto tail = stage(events, QStringLiteral("tail_wait_completed")))
            d.tail = (*tail)[QStringLiteral("stageElapsedMs")].toDouble();
        d.engineFinishToText = d.releaseToText - d.releaseToEngineFinish;
        dictations.push_back(d);
        std::printf("%-4d %16.0f %24.0f %10.0f %22.0f   outcome=%s\n", i + 1, d.releaseToText, d.releaseToEngineFinish,
                    d.tail, d.engineFinishToText,
                    qPrintable(stage(events, QStringLiteral("completed")).value_or(QJsonObject())
                                   [QStringLiteral("outcome")].toString()));
        std::fflush(stdout);
    }
    const auto column = [&](double Dictation::*field) {
        std::vector<double> values;
        for (const Dictation& d : dictations)
            values.push_back(d.*field);
        return median(values);
    };
    std::printf("median of %d (%s): release→text %.0f ms; release→engine finish %.0f ms; tail %.0f ms; "
                "engine finish→text %.0f ms; paste settle 80 ms (slow targets 250 ms)\n",
                runs, live ? "live stream" : "paste", column(&Dictation::releaseToText),
                column(&Dictation::releaseToEngineFinish), column(&Dictation::tail),
                column(&Dictation::engineFinishToText));
    const bool met =
        bench::reportGoal({"recorder's tail after the release, median", 300, "ms", bench::GoalBound::AtMost, 0},
                          column(&Dictation::tail));
    return bench::timedGoalHolds(met) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (const std::optional<int> child = runAsQtTextFieldChildIfAsked(argc, argv))
        return *child;
    const bench::MachineLoad load;
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    bool live = false;
    int runs = bench::sized(10, 1);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--live") == 0)
            live = true;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    return run(live, runs);
}
