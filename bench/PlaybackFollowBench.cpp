// A three-hour note (2,400 paragraphs of four timed segments, 9,600 in all)
// played on its page, offscreen with the software renderer: every tick of
// the player (four a second) works out the playing highlight on the GUI
// thread, the rows' views updating with it, aimed at 0.5 ms at most at the
// 99th percentile and for the worst step's own work (the GUI thread's CPU
// time), with one row change per row whose highlight changed; each new
// playing paragraph is followed (centred in the list), each timed from the
// tick to the frame that shows the list following, aimed at 16 ms at most at
// the median and 99th percentile and for the worst frame's own work. The
// note has its audio on disk, as a recorded note has, so the floating player
// shows with the waveform the program reads from that file, and each tick
// moves its bars' played count and times as well.
#include "BenchSmoke.h"
#include "ThemedPageView.h"
#include "FrameGoals.h"
#include "FrameTimings.h"
#include "ui/qml/design/WindowAppearance.h"

#include "ui/detail/DetailExportServices.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "library/record/Message.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "ui/design/ThemeManager.h"
#include "ui/detail/DetailParagraphListModel.h"
#include "ui/detail/DetailPlaybackFollow.h"
#include "ui/detail/DetailedTranscriptionViewModel.h"
#include "ui/players/WaveformDataGenerator.h"
#include "ui/players/WaveformPlayerViewModel.h"
#include "support/FloatWavFile.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QUrl>
#include <QtQml/qqmlextensionplugin.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <vector>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

const int kParagraphs = bench::sized(2'400, 40);
constexpr int kSegmentsPerParagraph = 4;
constexpr double kParagraphSeconds = 3 * 3600.0 / 2'400;
constexpr double kSegmentSeconds = kParagraphSeconds / kSegmentsPerParagraph;
constexpr double kTickSeconds = 0.25;
constexpr double kStepGoalMs = 0.5;
constexpr double kFrameGoalMs = 16;
constexpr int kFrameWaitMs = 1000;
constexpr int kWaveformWaitMs = 10'000;

QList<TranscriptParagraph> threeHourParagraphs() {
    QList<TranscriptParagraph> paragraphs;
    paragraphs.reserve(kParagraphs);
    for (int id = 0; id < kParagraphs; ++id) {
        TranscriptParagraph paragraph;
        paragraph.id = id;
        paragraph.startTime = id * kParagraphSeconds;
        paragraph.endTime = paragraph.startTime + kParagraphSeconds;
        for (int s = 0; s < kSegmentsPerParagraph; ++s) {
            const QString text = u"Segment %1 of paragraph %2, spoken at an even pace for a while."_s.arg(s).arg(id);
            if (!paragraph.text.isEmpty())
                paragraph.text += u' ';
            const qsizetype start = paragraph.text.size();
            paragraph.text += text;
            const double from = paragraph.startTime + s * kSegmentSeconds;
            paragraph.originalSegments.append({text, from, from + kSegmentSeconds, {start, paragraph.text.size()}});
        }
        paragraphs.append(std::move(paragraph));
    }
    return paragraphs;
}

// A minute of speech-like sound, 16 kHz: a voiced tone whose loudness rises
// and falls with the syllables and the phrases, and pauses between phrases,
// so that the waveform's bars are as uneven as a recording's.
std::vector<float> speechLikeSamples() {
    constexpr int kRate = 16'000;
    constexpr double kTwoPi = 2 * std::numbers::pi;
    std::vector<float> samples(std::size_t(60 * kRate));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = double(i) / kRate;
        const double syllables = 0.5 + 0.5 * std::sin(kTwoPi * 4.3 * t);
        const double phrase = std::fmod(t, 5.0) < 4.2 ? 0.4 + 0.6 * std::abs(std::sin(kTwoPi * 0.13 * t)) : 0.02;
        samples[i] = float(0.8 * syllables * phrase * std::sin(kTwoPi * 180 * t));
    }
    return samples;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeDialogService dialogs;
    DetailExportServices subtitles;
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'767'261'600.0,
                                          MessageSourceType::recorded, std::nullopt);
    const QList<TranscriptParagraph> paragraphs = threeHourParagraphs();
    QStringList texts;
    for (const TranscriptParagraph& paragraph : paragraphs)
        texts.append(paragraph.text);
    note->setText(texts.join(u"\n\n"_s));
    QTemporaryDir audioFolder;
    const QString audioPath = audioFolder.filePath(u"recording.wav"_s);
    if (!audioFolder.isValid() || !writeFloatWavFile(audioPath, speechLikeSamples())) {
        std::fprintf(stderr, "the note's audio could not be written\n");
        return 1;
    }
    note->setAudioFileURLString(QUrl::fromLocalFile(audioPath).toString(QUrl::FullyEncoded));
    state->setMessages({note});
    // The page's deferred steps run when the benchmark turns its clock, so
    // that each tick's own work is timed apart from the scroll it asks for.
    DetailedTranscriptionViewModel page(
        DetailedTranscriptionViewModel::Services{
            *state, harness.settings, harness.clock, dialogs, subtitles, nullptr, nullptr, {}, {}, false, nullptr, {},
            // The program's own reading of the file's levels.
            [](QString path, int count) {
                return WaveformDataGenerator::generateWaveformData(FfmpegMediaDecoder::shared(), std::move(path),
                                                                   count);
            }},
        note, false);
    page.paragraphModel()->setParagraphs(paragraphs);
    page.setAudioDuration(kParagraphs * kParagraphSeconds);
    DetailPlaybackFollow& follow = *page.follow();

    bench::ThemedPageView themed;
    if (!themed.load(u"qrc:/Murmurscribe/Ui/detail/DetailedTranscriptionView.qml"_s, &page))
        return 1;
    QQuickView& view = themed.view;
    bench::FrameClock clock(view);
    view.show();
    if (!clock.waitForFrame(5000)) {
        std::fprintf(stderr, "the page drew no frame\n");
        return 1;
    }
    QQuickItem* list = bench::findItem(view.contentItem(), u"detailParagraphs"_s);
    if (!list) {
        std::fprintf(stderr, "the paragraph list is not there\n");
        return 1;
    }
    WaveformPlayerViewModel& strip = *page.waveformPlayer();
    QElapsedTimer waveformWait;
    waveformWait.start();
    while (strip.waveformArea() != WaveformPlayerViewModel::WaveformArea::Waveform &&
           waveformWait.elapsed() < kWaveformWaitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    clock.waitForFrame(kFrameWaitMs);
    QQuickItem* bars = bench::findItem(view.contentItem(), u"waveformBars"_s);
    const qsizetype barCount = strip.barHeights().size();
    if (!bars || barCount == 0 || bars->childItems().size() < barCount) {
        std::fprintf(stderr, "the floating player shows no waveform\n");
        return 1;
    }
    std::printf("playback_follow_bench: %d paragraphs, %d segments, %.0f s of audio, %lld waveform bars\n",
                kParagraphs, kParagraphs * kSegmentsPerParagraph, kParagraphs * kParagraphSeconds,
                static_cast<long long>(barCount));

    int rowChanges = 0;
    QObject::connect(page.paragraphModel(), &QAbstractItemModel::dataChanged, [&rowChanges] { ++rowChanges; });
    int scrolls = 0;
    QObject::connect(&follow, &DetailPlaybackFollow::scrollToRow, [&scrolls] { ++scrolls; });

    page.setPlaybackFlags(true, false);
    std::vector<double> steps;
    std::vector<double> stepCpu;
    std::vector<double> followFrames;
    std::vector<double> followCpu;
    // The steps apart: nothing changed, a new segment, a new paragraph.
    std::vector<double> quietSteps;
    std::vector<double> segmentSteps;
    std::vector<double> paragraphSteps;
    bool oneChangePerRow = true;
    bool followedEach = true;
    const int ticks = static_cast<int>(kParagraphs * kParagraphSeconds / kTickSeconds);
    for (int tick = 1; tick <= ticks; ++tick) {
        const double seconds = tick * kTickSeconds;
        const std::optional<int> before = follow.currentParagraphIndex();
        const std::optional<CharacterRange> rangeBefore = follow.currentHighlightRange();
        const int changesBefore = rowChanges;
        QElapsedTimer timer;
        timer.start();
        const double cpuBefore = bench::threadCpuMilliseconds();
        // The player's tick and the check the page runs on its next turn
        // (which then finds nothing more to do).
        page.setCurrentPlaybackTime(seconds);
        follow.updateHighlight(seconds);
        steps.push_back(bench::msSince(timer));
        stepCpu.push_back(bench::threadCpuMilliseconds() - cpuBefore);
        const bool newParagraph = follow.currentParagraphIndex() != before;
        const int expectedChanges = newParagraph ? (before ? 2 : 1)
                                                 : (follow.currentHighlightRange() != rangeBefore ? 1 : 0);
        oneChangePerRow = oneChangePerRow && rowChanges - changesBefore == expectedChanges;
        (expectedChanges == 0 ? quietSteps : newParagraph ? paragraphSteps : segmentSteps).push_back(steps.back());
        if (!newParagraph) {
            harness.clock.advance(0.0);
            continue;
        }
        // The turn after: the list follows; timed to the frame that shows it.
        const int scrollsBefore = scrolls;
        harness.clock.advance(0.0);
        followedEach = followedEach && scrolls == scrollsBefore + 1;
        clock.waitForFrame(kFrameWaitMs);
        followFrames.push_back(bench::msSince(timer));
        followCpu.push_back(bench::threadCpuMilliseconds() - cpuBefore);
    }
    const int playingRow = follow.currentParagraphIndex().value_or(-1);

    std::printf("  tick steps: %zu, median %.3f ms, 99th percentile %.3f ms, worst %.3f ms; their own work: median "
                "%.3f ms, 99th percentile %.3f ms, worst %.3f ms\n",
                steps.size(), bench::percentile(steps, 0.5), bench::percentile(steps, 0.99),
                bench::percentile(steps, 1.0), bench::percentile(stepCpu, 0.5), bench::percentile(stepCpu, 0.99),
                bench::percentile(stepCpu, 1.0));
    bench::report("following a new paragraph, tick to frame", followFrames);
    for (const auto& [what, kind] : {std::pair{"steps changing nothing", &quietSteps},
                                     std::pair{"steps to a new segment", &segmentSteps},
                                     std::pair{"steps to a new paragraph", &paragraphSteps}}) {
        if (!kind->empty())
            std::printf("  %-30s %6zu: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n", what, kind->size(),
                        bench::percentile(*kind, 0.5), bench::percentile(*kind, 0.99), bench::percentile(*kind, 1.0));
    }
    std::printf("  one row change per changed row: %s; every new paragraph followed: %s\n",
                oneChangePerRow ? "yes" : "NO", followedEach ? "yes" : "NO");
    if (!oneChangePerRow || !followedEach || playingRow != kParagraphs - 1 ||
        static_cast<int>(followFrames.size()) != kParagraphs) {
        std::printf("  the run did not highlight and follow every paragraph (last %d)\n", playingRow);
        return 1;
    }
    if (strip.playedBarCount() != barCount) {
        std::printf("  the waveform shows %d of its %lld bars played at the end\n", strip.playedBarCount(),
                    static_cast<long long>(barCount));
        return 1;
    }
    // The 99th percentile and the worst step's own work rather than its wall
    // time, which a loaded machine's pauses decide (a step that changes
    // nothing then takes milliseconds).
    bool met = bench::reportGoal({"tick step, 99th percentile", kStepGoalMs, "ms", bench::GoalBound::AtMost, 3},
                                 bench::percentile(steps, 0.99));
    met = bench::reportGoal({"tick step, worst step's own work", kStepGoalMs, "ms", bench::GoalBound::AtMost, 3},
                            bench::percentile(stepCpu, 1.0)) &&
          met;
    met = bench::reportFrameGoals("following a new paragraph", followFrames, &followCpu, kFrameGoalMs) && met;
    return bench::timedGoalHolds(met) ? 0 : 1;
}
