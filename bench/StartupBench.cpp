// Start-up cost: the app-wide state's construction in-process, the time from
// process start to the first window shown, and the first drawn frame and the
// idle footprint of the real program against a minimal Qt Quick window's
// (a QQuickView of a Rectangle), measured in the same run on the same X
// server, once with Qt Quick's software renderer and once with OpenGL.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "ProcessProbes.h"
#include "meeting/settings/StoredMeetingRecordingSettings.h"
#include "platform/settings/QSettingsStore.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/VirevidStateSettings.h"
#include "support/HangBound.h"
#include "support/PrivateXvfb.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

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
        // A loaded machine may keep the program silent for seconds: only its
        // end or the deadline stops the wait, never a quiet second.
        QDeadlineTimer deadline(kHangBound);
        while (milliseconds < 0 && !deadline.hasExpired() && app.state() != QProcess::NotRunning) {
            app.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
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

// A home of one run's own: the settings, the caches (Qt's QML and pipeline
// caches, Mesa's shader cache) and the runtime folder all start empty, so a
// run finds nothing an earlier run compiled.
class RunHome {
public:
    explicit RunHome(const QProcessEnvironment& base) : m_environment(base) {
        const auto folder = [this](const QString& name) {
            const QString path = m_home.filePath(name);
            QDir().mkpath(path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            return path;
        };
        m_environment.insert(u"HOME"_s, m_home.path());
        m_environment.insert(u"XDG_CONFIG_HOME"_s, folder(u"config"_s));
        m_environment.insert(u"XDG_CACHE_HOME"_s, folder(u"cache"_s));
        m_environment.insert(u"XDG_DATA_HOME"_s, folder(u"data"_s));
        m_environment.insert(u"XDG_STATE_HOME"_s, folder(u"state"_s));
        m_environment.insert(u"XDG_RUNTIME_DIR"_s, folder(u"runtime"_s));
        m_environment.insert(u"MESA_SHADER_CACHE_DIR"_s, folder(u"cache/mesa"_s));
    }
    const QProcessEnvironment& environment() const { return m_environment; }

    // As a user who has been through the welcome finds it: the program then
    // draws its sidebar and home page at once, where a first run draws only
    // the welcome.
    void completeWelcome() const {
        QSettingsStore settings(m_environment.value(u"XDG_CONFIG_HOME"_s) + u"/Murmurscribe/Murmurscribe.conf"_s);
        VirevidStateSettings::hasCompletedOnboarding.write(settings, true);
        MeetingRecordingSettingKeys::hasCompletedOnboarding.write(settings, true);
        settings.sync();
    }

private:
    QTemporaryDir m_home;
    QProcessEnvironment m_environment;
};

// What both programs draw with. On Xvfb the program picks Qt Quick's
// software renderer by itself; a backend named in the environment overrides
// that choice, so each pair runs both programs on the same renderer.
enum class Renderer { software, gl };

const char* rendererName(Renderer renderer) {
    return renderer == Renderer::software ? "software" : "GL";
}

// The X server and the environment both programs run in, no session bus.
struct DesktopUnderTest {
    std::unique_ptr<PrivateXvfb> xvfb;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();

    // False, with the reason in the state, when no X server can be had.
    bool start(benchmark::State& state, Renderer renderer) {
        try {
            xvfb = std::make_unique<PrivateXvfb>();
        } catch (const std::exception& error) {
            state.SkipWithError(error.what());
            return false;
        }
        environment.insert(u"DISPLAY"_s, xvfb->display());
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        environment.remove(u"QT_QUICK_BACKEND"_s);
        environment.remove(u"QSG_RHI_BACKEND"_s);
        if (renderer == Renderer::software)
            environment.insert(u"QT_QUICK_BACKEND"_s, u"software"_s);
        else
            environment.insert(u"QSG_RHI_BACKEND"_s, u"opengl"_s);
        environment.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/murmurscribe-bench-bus"_s);
        return true;
    }
};

const QByteArray kProgramFrameLine = "[AppRuntime] first window shown after_ms=";
const QByteArray kMinimalFrameLine = "[MinimalQuickWindow] first frame drawn";

// What one run of a program showed: when its first frame came, seen from
// outside (loading the libraries counts too), and, when asked, what it held
// and spent in the idle stretch after that frame.
struct ProgramRun {
    double firstFrameMilliseconds = -1;
    qint64 rssKilobytes = -1;
    qint64 anonymousKilobytes = -1;
    qint64 threads = -1;
    double cpuSecondsAfterFrame = -1;
};

// The user and system time the process has used, in clock ticks, from
// /proc/PID/stat; -1 when it cannot be read.
qint64 processCpuTicks(qint64 pid) {
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The command name, in parentheses, may hold spaces: fields count from
    // its closing parenthesis, the state being the third field.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return -1;
    const QList<QByteArray> fields = line.mid(close + 2).split(' ');
    // utime and stime are the 14th and 15th fields of the line.
    if (fields.size() < 13)
        return -1;
    return fields[11].toLongLong() + fields[12].toLongLong();
}

// Starts the program, waits for its first-frame line and, when `idleFor` is
// given, reads what it spent and holds that long after that frame.
ProgramRun runProgram(const QString& program, const QProcessEnvironment& env, const QByteArray& marker,
                      std::optional<std::chrono::milliseconds> idleFor = std::nullopt) {
    ProgramRun run;
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    QByteArray output;
    QDeadlineTimer deadline(kHangBound);
    // A loaded machine may keep a process silent for seconds: only its end
    // or the deadline stops the wait.
    while (run.firstFrameMilliseconds < 0 && !deadline.hasExpired() && process.state() != QProcess::NotRunning) {
        process.waitForReadyRead(static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
        output += process.readAllStandardOutput();
        if (output.contains(marker))
            run.firstFrameMilliseconds = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    }
    if (run.firstFrameMilliseconds >= 0 && idleFor) {
        const qint64 pid = process.processId();
        const qint64 cpuAtFrame = processCpuTicks(pid);
        // The output keeps flowing while the program settles; a full pipe
        // would stall it.
        QDeadlineTimer idle(*idleFor);
        while (!idle.hasExpired() && process.state() == QProcess::Running) {
            process.waitForReadyRead(static_cast<int>(std::max<qint64>(idle.remainingTime(), 1)));
            process.readAllStandardOutput();
        }
        const qint64 cpuAfter = processCpuTicks(pid);
        if (cpuAtFrame >= 0 && cpuAfter >= cpuAtFrame)
            run.cpuSecondsAfterFrame =
                static_cast<double>(cpuAfter - cpuAtFrame) / static_cast<double>(::sysconf(_SC_CLK_TCK));
        run.rssKilobytes = bench::statusKilobytes("VmRSS:", pid);
        // The anonymous memory it maps (heap, stacks, private copies).
        run.anonymousKilobytes = bench::procFileKilobytes("smaps_rollup", "Anonymous:", pid);
        run.threads = bench::statusKilobytes("Threads:", pid);
    }
    process.kill();
    process.waitForFinished(5000);
    return run;
}

double medianOf(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// Prints each goal and fails the run when a figure misses its goal, except
// in a smoke run, whose figures mean nothing. A failed run shows no counters,
// so the figures go on a line of their own first.
void holdToGoals(benchmark::State& state, const std::string& figures,
                 const std::vector<std::pair<bench::Goal, double>>& goals) {
    std::printf("  %s\n", figures.c_str());
    std::string missed;
    for (const auto& [goal, figure] : goals) {
        if (!bench::timedGoalHolds(bench::reportGoal(goal, figure)))
            missed += (missed.empty() ? "" : ", ") + goal.what;
    }
    if (!missed.empty())
        state.SkipWithError(("missed: " + missed).c_str());
}

// The program's first drawn frame against a minimal Qt Quick window's, in
// turns on the same X server and renderer. Cold: each run of either program
// has a home of its own, so no shader, pipeline or QML cache survives from
// an earlier run (the page cache does: dropping it needs root). Warm: each
// program keeps one home, warmed by a run that is not counted. A fresh home
// shows the welcome; `welcomed` starts from a home whose welcome is done, the
// launch a returning user sees. The ratio is the program's median over the
// window's (goal: at most 2).
void firstFrameAgainstMinimalWindow(benchmark::State& state, Renderer renderer, bool cold, bool welcomed = false) {
    DesktopUnderTest desktop;
    if (!desktop.start(state, renderer))
        return;
    std::unique_ptr<RunHome> programHome;
    std::unique_ptr<RunHome> minimalHome;
    if (!cold) {
        programHome = std::make_unique<RunHome>(desktop.environment);
        minimalHome = std::make_unique<RunHome>(desktop.environment);
        if (welcomed)
            programHome->completeWelcome();
        runProgram(QStringLiteral(MURMURSCRIBE_EXECUTABLE), programHome->environment(), kProgramFrameLine);
        runProgram(QStringLiteral(MINIMAL_QUICK_WINDOW_EXECUTABLE), minimalHome->environment(), kMinimalFrameLine);
    }
    std::vector<double> program;
    std::vector<double> minimal;
    for (auto _ : state) {
        if (cold) {
            programHome = std::make_unique<RunHome>(desktop.environment);
            minimalHome = std::make_unique<RunHome>(desktop.environment);
            if (welcomed)
                programHome->completeWelcome();
        }
        const ProgramRun app =
            runProgram(QStringLiteral(MURMURSCRIBE_EXECUTABLE), programHome->environment(), kProgramFrameLine);
        const ProgramRun window = runProgram(QStringLiteral(MINIMAL_QUICK_WINDOW_EXECUTABLE),
                                             minimalHome->environment(), kMinimalFrameLine);
        if (app.firstFrameMilliseconds < 0 || window.firstFrameMilliseconds < 0) {
            state.SkipWithError("a program never reported its first frame");
            return;
        }
        program.push_back(app.firstFrameMilliseconds);
        minimal.push_back(window.firstFrameMilliseconds);
        state.SetIterationTime(app.firstFrameMilliseconds / 1000.0);
    }
    const double ratio = medianOf(program) / medianOf(minimal);
    state.counters["program_ms"] = medianOf(program);
    state.counters["minimal_ms"] = medianOf(minimal);
    state.counters["ratio"] = ratio;
    const std::string name =
        std::string(rendererName(renderer)) + (cold ? " cold" : " warm") + (welcomed ? " after the welcome" : "");
    holdToGoals(state,
                name + ": first frame " + bench::decimal(medianOf(program)) + " ms, minimal window's " +
                    bench::decimal(medianOf(minimal)) + " ms (medians of " + std::to_string(program.size()) + ")",
                {{{.what = name + " first frame / minimal window's", .bound = 2.0, .unit = "x"}, ratio}});
}
BENCHMARK_CAPTURE(firstFrameAgainstMinimalWindow, software_cold, Renderer::software, true)
    ->UseManualTime()
    ->Iterations(bench::rounds(7))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstFrameAgainstMinimalWindow, software_warm, Renderer::software, false)
    ->UseManualTime()
    ->Iterations(bench::rounds(7))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstFrameAgainstMinimalWindow, software_warm_after_welcome, Renderer::software, false, true)
    ->UseManualTime()
    ->Iterations(bench::rounds(7))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstFrameAgainstMinimalWindow, gl_cold, Renderer::gl, true)
    ->UseManualTime()
    ->Iterations(bench::rounds(7))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(firstFrameAgainstMinimalWindow, gl_warm, Renderer::gl, false)
    ->UseManualTime()
    ->Iterations(bench::rounds(7))
    ->Unit(benchmark::kMillisecond);

// What each program holds and spends once idle, in the 10 s after the first
// frame of a cold start: anonymous memory (from smaps_rollup) against the
// minimal window's (goal: at most 3 x), and the program's threads (at most 8)
// and CPU time over those 10 s (at most 0.5 s). Medians over the rounds.
void idleFootprintAgainstMinimalWindow(benchmark::State& state, Renderer renderer) {
    DesktopUnderTest desktop;
    if (!desktop.start(state, renderer))
        return;
    const std::chrono::milliseconds idleFor = bench::sized(std::chrono::milliseconds(10000), std::chrono::milliseconds(2000));
    std::vector<double> rss[2];
    std::vector<double> anonymous[2];
    std::vector<double> threads[2];
    std::vector<double> cpu[2];
    for (auto _ : state) {
        const RunHome programHome(desktop.environment);
        const RunHome minimalHome(desktop.environment);
        const ProgramRun runs[2] = {
            runProgram(QStringLiteral(MURMURSCRIBE_EXECUTABLE), programHome.environment(), kProgramFrameLine, idleFor),
            runProgram(QStringLiteral(MINIMAL_QUICK_WINDOW_EXECUTABLE), minimalHome.environment(), kMinimalFrameLine,
                       idleFor),
        };
        for (int which = 0; which < 2; ++which) {
            const ProgramRun& run = runs[which];
            if (run.rssKilobytes < 0 || run.anonymousKilobytes < 0 || run.threads < 0 || run.cpuSecondsAfterFrame < 0) {
                state.SkipWithError("a program never reported its first frame, ended, or could not be read");
                return;
            }
            rss[which].push_back(double(run.rssKilobytes) / 1024.0);
            anonymous[which].push_back(double(run.anonymousKilobytes) / 1024.0);
            threads[which].push_back(double(run.threads));
            cpu[which].push_back(run.cpuSecondsAfterFrame);
        }
        state.SetIterationTime(runs[0].firstFrameMilliseconds / 1000.0);
    }
    const double anonymousRatio = medianOf(anonymous[0]) / medianOf(anonymous[1]);
    state.counters["program_rss_mb"] = medianOf(rss[0]);
    state.counters["minimal_rss_mb"] = medianOf(rss[1]);
    state.counters["program_anon_mb"] = medianOf(anonymous[0]);
    state.counters["minimal_anon_mb"] = medianOf(anonymous[1]);
    state.counters["anon_ratio"] = anonymousRatio;
    state.counters["program_threads"] = medianOf(threads[0]);
    state.counters["minimal_threads"] = medianOf(threads[1]);
    state.counters["program_cpu_s"] = medianOf(cpu[0]);
    state.counters["minimal_cpu_s"] = medianOf(cpu[1]);
    const std::string name = rendererName(renderer);
    const auto figures = [&](int which) {
        return bench::decimal(medianOf(anonymous[which])) + " MB anonymous, " + bench::decimal(medianOf(rss[which])) +
               " MB resident, " + bench::decimal(medianOf(threads[which]), 0) + " threads, " +
               bench::decimal(medianOf(cpu[which]), 2) + " s CPU";
    };
    holdToGoals(state,
                name + " idle: program " + figures(0) + "; minimal window " + figures(1) + " (medians of " +
                    std::to_string(cpu[0].size()) + ")",
                {
                    {{.what = name + " idle anonymous memory / minimal window's", .bound = 3.0, .unit = "x"},
                     anonymousRatio},
                    {{.what = name + " threads once idle", .bound = 8, .unit = "", .precision = 0},
                     medianOf(threads[0])},
                    {{.what = name + " CPU in the idle stretch after the first frame", .bound = 0.5, .unit = "s"},
                     medianOf(cpu[0])},
                });
}
BENCHMARK_CAPTURE(idleFootprintAgainstMinimalWindow, software, Renderer::software)
    ->UseManualTime()
    ->Iterations(bench::rounds(3))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(idleFootprintAgainstMinimalWindow, gl, Renderer::gl)
    ->UseManualTime()
    ->Iterations(bench::rounds(3))
    ->Unit(benchmark::kMillisecond);

} // namespace
