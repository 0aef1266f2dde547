// Start-up cost: the app-wide state's construction in-process, and the time
// from process start to the first window shown, measured on the real program.
#include "BenchSmoke.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "support/PrivateXvfb.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// The state over the tests' fakes: what its own construction costs.
void virevidStateConstruction(benchmark::State& state) {
    StateHarness harness;
    harness.settings.seed(u"activeASRBackend"_s, u"virevid"_s);
    harness.settings.seed(u"selectedLanguageCode_virevid"_s, u"ja"_s);
    for (auto _ : state) {
        std::unique_ptr<VirevidState> virevid = harness.makeState();
        benchmark::DoNotOptimize(virevid.get());
    }
}
BENCHMARK(virevidStateConstruction)->Unit(benchmark::kMicrosecond);

// The program reports the time from its own start to the first window; the
// benchmark takes that figure, so process teardown is not counted.
void firstWindowShown(benchmark::State& state) {
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    env.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/murmurscribe-bench-bus"_s);
    const QByteArray marker = "[AppRuntime] first window shown after_ms=";
    for (auto _ : state) {
        QProcess app;
        app.setProcessEnvironment(env);
        app.start(QStringLiteral(MURMURSCRIBE_EXECUTABLE), {});
        QByteArray output;
        double milliseconds = -1;
        QDeadlineTimer deadline(20000);
        while (milliseconds < 0 && !deadline.hasExpired() && app.waitForReadyRead(1000)) {
            output += app.readAllStandardOutput();
            const qsizetype at = output.indexOf(marker);
            const qsizetype end = at >= 0 ? output.indexOf('\n', at) : -1;
            if (end > at)
                milliseconds = output.mid(at + marker.size(), end - at - marker.size()).toDouble();
        }
        app.kill();
        app.waitForFinished(5000);
        if (milliseconds < 0) {
            state.SkipWithError("the program never reported its first window");
            return;
        }
        state.SetIterationTime(milliseconds / 1000.0);
    }
}
BENCHMARK(firstWindowShown)->UseManualTime()->Iterations(bench::rounds(5))->Unit(benchmark::kMillisecond);

// From the start of a process to the line it prints when its first frame is
// drawn, seen from outside: loading the libraries counts too.
double millisecondsToLine(const QString& program, const QProcessEnvironment& env, const QByteArray& marker) {
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray output;
    double milliseconds = -1;
    QDeadlineTimer deadline(30000);
    // A loaded machine may keep a process silent for seconds: only its end
    // or the deadline stops the wait.
    while (milliseconds < 0 && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
        output += process.readAllStandardOutput();
        if (output.contains(marker))
            milliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    process.kill();
    process.waitForFinished(5000);
    return milliseconds;
}

// A cold start's first drawn frame against a minimal Qt Quick window's, on
// the same X server and renderer (Mesa's, through OpenGL, as a desktop
// draws it), in turns; the counter "ratio" is the program's median over the
// window's (goal: at most 1.5).
void firstFrameAgainstMinimalWindow(benchmark::State& state) {
    std::unique_ptr<PrivateXvfb> xvfb;
    try {
        xvfb = std::make_unique<PrivateXvfb>();
    } catch (const std::exception& error) {
        state.SkipWithError(error.what());
        return;
    }
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home.path());
    env.insert(u"XDG_CONFIG_HOME"_s, home.filePath(u"config"_s));
    env.insert(u"DISPLAY"_s, xvfb->display());
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.remove(u"QT_QUICK_BACKEND"_s);
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/murmurscribe-bench-bus"_s);
    std::vector<double> program;
    std::vector<double> minimal;
    for (auto _ : state) {
        const double app = millisecondsToLine(QStringLiteral(MURMURSCRIBE_EXECUTABLE), env,
                                              "[AppRuntime] first window shown after_ms=");
        const double window = millisecondsToLine(QStringLiteral(MINIMAL_QUICK_WINDOW_EXECUTABLE), env,
                                                 "[MinimalQuickWindow] first frame drawn");
        if (app < 0 || window < 0) {
            state.SkipWithError("a program never reported its first frame");
            return;
        }
        program.push_back(app);
        minimal.push_back(window);
        state.SetIterationTime(app / 1000.0);
    }
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["program_ms"] = median(program);
    state.counters["minimal_ms"] = median(minimal);
    state.counters["ratio"] = median(program) / median(minimal);
}
BENCHMARK(firstFrameAgainstMinimalWindow)->UseManualTime()->Iterations(bench::rounds(7))->Unit(benchmark::kMillisecond);

} // namespace
