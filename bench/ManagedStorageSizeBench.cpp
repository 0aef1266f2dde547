// The storage section's sizes over a library of 20,000 files: recordings,
// imported audio and videos' extracted audio with thumbnails, one file per
// note, and meeting sessions of many tracks each, counted as their folders.
// While a pass measures, the GUI thread should never go more than 16 ms
// without turning to its events, and the pass, from the request to the
// published sizes, should take at most 1.5 times what `du -sb` takes over
// the same tree in the same run.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "EventLoopStallProbe.h"
#include "library/record/Message.h"
#include "state/BackgroundQueue.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "support/TempDir.h"
#include "ui/settings/ManagedStorageSizeModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

using BenchClock = std::chrono::steady_clock;
using Category = ManagedAudioStorageCategory;

const int kFiles = bench::sized(20'000, 200);
constexpr int kTracksPerSession = 40;
constexpr double kStallGoalMs = 16;
constexpr double kDuFactor = 1.5;

double msSince(BenchClock::time_point start) {
    return std::chrono::duration<double, std::milli>(BenchClock::now() - start).count();
}

// The tree and the notes that own it, with the bytes each category should
// measure.
struct LibraryTree {
    TempDir dir;
    QString root = QFileInfo(dir.path()).canonicalFilePath();
    QString recorded = root + u"/Murmurscribe/Audio/Recorded"_s;
    QString imported = root + u"/Murmurscribe/Audio/Imported"_s;
    QString meetings = root + u"/Murmurscribe/Audio/Meetings"_s;
    QList<std::shared_ptr<Message>> notes;
    ManagedStorageSizeModel::Sizes expected;
    int files = 0;

    LibraryTree() {
        for (const QString& folder : {recorded, imported, meetings})
            QDir().mkpath(folder);
        // A fifth of the files belong to one note each, the rest to meetings.
        const int single = kFiles / 5;
        for (int i = 0; files < single; ++i) {
            switch (i % 4) {
            case 0:
            case 1:
                addNote(MessageSourceType::recorded, recorded + u"/rec_%1.m4a"_s.arg(i), Category::recorded);
                break;
            case 2:
                addNote(MessageSourceType::imported, imported + u"/import_%1.m4a"_s.arg(i), Category::importedAudio);
                break;
            case 3: {
                const auto note = addNote(MessageSourceType::imported, imported + u"/extracted_audio_%1.m4a"_s.arg(i),
                                          Category::videoExtractedAudio);
                note->setOriginalVideoURLString(u"/Videos/%1.mp4"_s.arg(i));
                note->setVideoThumbnailFilename(u"video_thumbnail_%1.jpg"_s.arg(i));
                expected[Category::videoExtractedAudio] +=
                    write(imported + u"/video_thumbnail_%1.jpg"_s.arg(i));
                break;
            }
            }
        }
        for (int session = 0; files < kFiles; ++session) {
            const QString folder = meetings + u"/session_%1"_s.arg(session);
            addNote(MessageSourceType::meeting, folder + u"/combined.m4a"_s, Category::meeting);
            for (int track = 1; track < kTracksPerSession && files < kFiles; ++track)
                expected[Category::meeting] += write(folder + u"/tracks/chunk_%1.wav"_s.arg(track));
        }
    }

    std::shared_ptr<Message> addNote(MessageSourceType source, const QString& audio, Category category) {
        expected[category] += write(audio);
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-01-01 10:00"_s, 1'767'261'600.0, source,
                                              std::nullopt);
        note->setAudioFileURLString(audio);
        notes.append(note);
        return note;
    }

    qint64 write(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        const qint64 bytes = 100 + (files * 7919) % 4000;
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(bytes, 'x')) != bytes) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(1);
        }
        ++files;
        return bytes;
    }
};

// Milliseconds of `du -sb` over the tree, run to its end; negative when it fails.
double timeDu(const QString& root) {
    QProcess du;
    const BenchClock::time_point start = BenchClock::now();
    du.start(u"du"_s, {u"-sb"_s, root});
    if (!du.waitForFinished(60'000) || du.exitStatus() != QProcess::NormalExit || du.exitCode() != 0)
        return -1;
    return msSince(start);
}

struct Pass {
    double ms = -1;
    double longestStallMs = 0;
    ManagedStorageSizeModel::Sizes sizes;
};

// One pass of a fresh model, from the request to the published sizes.
Pass measurePass(VirevidState& state) {
    ManagedStorageSizeModel model(QtTimerSource::shared(), ThreadPoolBackgroundQueue::shared());
    QEventLoop loop;
    QObject::connect(&model, &ManagedStorageSizeModel::sizesChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
    bench::EventLoopStallProbe probe;
    Pass pass;
    probe.start();
    const BenchClock::time_point start = BenchClock::now();
    model.rowAppeared(state);
    loop.exec();
    if (!model.sizes().isEmpty())
        pass.ms = msSince(start);
    pass.longestStallMs = probe.stop();
    pass.sizes = model.sizes();
    return pass;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const LibraryTree tree;
    std::printf("managed_storage_size_bench: %d files, %lld notes (%d tracks per meeting session)\n", tree.files,
                static_cast<long long>(tree.notes.size()), kTracksPerSession);

    StateHarness harness;
    harness.library.mediaRoots = {{MessageSourceType::recorded, {tree.recorded}},
                                  {MessageSourceType::imported, {tree.imported}}};
    harness.library.meetingRoots = {tree.meetings};
    harness.library.audioDirectories = {{MessageSourceType::imported, tree.imported}};
    std::unique_ptr<VirevidState> state = harness.makeState();
    state->setMessages(tree.notes);

    // Both read a cache warmed by one run each first.
    timeDu(tree.root);
    measurePass(*state);
    double bestDu = 1e300;
    double bestPass = 1e300;
    double worstStall = 0;
    bool correct = true;
    for (int round = 0; round < bench::rounds(5); ++round) {
        const double du = timeDu(tree.root);
        const Pass pass = measurePass(*state);
        if (du < 0 || pass.ms < 0) {
            std::printf("  du or the pass did not finish\n");
            return 1;
        }
        bestDu = std::min(bestDu, du);
        bestPass = std::min(bestPass, pass.ms);
        worstStall = std::max(worstStall, pass.longestStallMs);
        correct = correct && pass.sizes == tree.expected;
    }

    std::printf("  du -sb over the tree: %.1f ms (best)\n", bestDu);
    std::printf("  a pass, request to published sizes: %.1f ms (best)\n", bestPass);
    std::printf("  longest GUI-thread stall while measuring: %.1f ms (worst)\n", worstStall);
    if (!correct) {
        std::printf("  the measured sizes differ from the bytes written\n");
        return 1;
    }
    const bool passMet = bench::reportGoal({"a pass / du -sb over the same tree", kDuFactor, "x"}, bestPass / bestDu);
    const bool stallMet = bench::reportGoal(
        {"longest GUI-thread stall while measuring", kStallGoalMs, "ms", bench::GoalBound::AtMost, 1}, worstStall);
    return bench::timedGoalHolds(passMet && stallMet) ? 0 : 1;
}
