// The status item's menu rebuilt as it opens, over a library of 20,000
// notes: the copy row's chooser looks at every note each time, and the
// microphone submenu lists the devices anew. Median and worst of 100
// openings; the goal is a frame (16 ms) for the worst, and the exit status
// says whether it was met.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeStatusItem.h"
#include "fakes/platform/hotkeys/FakeGlobalHotKeys.h"
#include "library/record/Message.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "ui/statusbar/StatusBarController.h"

#include <QGuiApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr double kGoalMs = 16.0;
const int kNoteCount = bench::sized(20'000, 100);
const int kOpenings = bench::sized(100, 3);

// Only the oldest note qualifies, so the chooser cannot stop early: the
// newer ones are in the Recycle Bin, empty or still a placeholder.
QList<std::shared_ptr<Message>> makeNotes() {
    QList<std::shared_ptr<Message>> notes;
    notes.reserve(kNoteCount);
    for (int i = 0; i < kNoteCount; ++i) {
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-03-04 05:06"_s, 1'772'600'000.0 + i,
                                              MessageSourceType::recorded, std::nullopt);
        if (i == 0)
            note->setText(u"the words of the only transcription that can be copied, long enough to be cut"_s);
        else if (i % 3 == 0)
            note->setText(u"   "_s);
        else {
            note->setText(u"a note in the bin %1"_s.arg(i));
            note->setIsDeleted(true);
        }
        notes.append(std::move(note));
    }
    return notes;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    state->setMessages(makeNotes());
    state->setModelLoaded(true);
    FakeClock clock;
    FakeGlobalHotKeys hotKeys;
    FakeStatusItem item;
    StatusBarController controller(StatusBarController::Services{
        .state = *state,
        .timers = clock,
        .hotKeys = hotKeys,
        .hasAccessibilityPermission = [] { return false; },
        .toggleDictation = [] {},
        .item = &item,
        .checkForUpdates = [] {},
        .quit = [] {},
        .shortVersion = u"1.0"_s,
        .buildNumber = u"1"_s,
    });
    QCoreApplication::processEvents();

    std::vector<double> ms;
    bool complete = true;
    for (int i = 0; i < kOpenings; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const std::vector<StatusMenuEntry>& rows = item.open();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        complete = complete && std::any_of(rows.begin(), rows.end(), [](const StatusMenuEntry& row) {
            return row.enabled && row.title.startsWith(u"Copy \u201cthe words"_s);
        });
    }
    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double worst = ms.back();
    std::printf("status_menu_bench: %d openings over %d notes\n", kOpenings, kNoteCount);
    std::printf("  menu rebuilt: median %.2f ms, worst %.2f ms\n", median, worst);
    if (!complete) {
        std::printf("  the copy row did not offer the one transcription\n");
        return 1;
    }
    const bool met = bench::reportGoal({"worst menu rebuild", kGoalMs, "ms"}, worst);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
