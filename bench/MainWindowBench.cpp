// The main window's content over 10,000 notes, offscreen with the software
// renderer: the first frame, then the time of each frame, from a change to
// the frame's swap, while the list scrolls end to end, a query is typed and
// cleared (the search on the pool, each frame timed from the work that asked
// for it), and the history filter switches; reported as the median, the
// 99th percentile and the worst (aimed under 16 ms; the first frame under
// 300 ms). Then notes of 20 KB, 100 KB and 1 MB of text come to the top of
// the list and "ri" is typed and cleared, thousands of matches in each: the
// longest the GUI thread is held while the search runs and the cards mark it
// (aimed under 100 ms).
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "ContentWindow.h"
#include "FrameTimings.h"
#include "TypedQuery.h"
#include "state/BackgroundQueue.h"
#include "ui/mainwindow/MainWindowFixture.h"
#include "ui/mainwindow/WindowContentHarness.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

const int kNoteCount = bench::sized(10'000, 100);
const int kScrollFrames = bench::sized(1'000, 5);

// One paragraph of about `bytes` of UTF-8, its sentences numbered, "ri" in
// most of its words.
QString largeText(qsizetype bytes) {
    QString text;
    text.reserve(bytes + 200);
    for (int sentence = 1; text.size() < bytes; ++sentence)
        text += u"Sentence %1: Maria writes the brief on Friday, prints it, and the crew reads it over rice. "_s.arg(sentence);
    text.truncate(bytes);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);

    // The search runs on the pool, as in the application.
    WindowContentHarness content({}, &ThreadPoolBackgroundQueue::shared());
    content.state->setModelLoaded(true);
    StateNotes notes(*content.state);
    QList<std::shared_ptr<Message>> added;
    added.reserve(kNoteCount);
    for (int i = 0; i < kNoteCount; ++i) {
        const MessageSourceType source = i % 4 == 0 ? MessageSourceType::imported : MessageSourceType::recorded;
        added.append(notes.makeNote(source,
                                    u"Note %1: we agreed to move the release to Thursday and to write the notes up "
                                    u"before the review, so that everyone has read them."_s.arg(i),
                                    i % 3 == 0 ? std::optional<QString>(u"Planning %1"_s.arg(i)) : std::nullopt));
    }
    notes.add(added);

    bench::ContentWindow window;
    if (!window.open(content))
        return 1;
    QQuickView& view = window.view;
    bench::FrameClock& frames = window.frames;
    const double firstFrameMs = window.firstFrameMs;

    QQuickItem* list = bench::findItem(view.contentItem(), u"homeNotes"_s);
    if (!list) {
        std::fprintf(stderr, "the note list is not there\n");
        return 1;
    }

    // End to end and back in even steps: each frame lays out rows it has
    // not shown yet.
    // A change whose frame never came counts as one that took the whole wait.
    const auto measure = [&frames](const std::function<void()>& change) { return frames.measure(change).value_or(1000.0); };
    std::vector<double> scrolling;
    const auto scrollTo = [&](double fraction) {
        const double end = list->property("contentHeight").toDouble() - list->height();
        // The top is at originY, which moves as the estimate of the rows not
        // laid out yet is corrected.
        list->setProperty("contentY", list->property("originY").toDouble() + std::max(0.0, fraction * end));
    };
    for (int step = 1; step <= kScrollFrames; ++step)
        scrolling.push_back(measure([&] { scrollTo(double(step) / kScrollFrames); }));
    for (int step = kScrollFrames - 1; step >= 0; --step)
        scrolling.push_back(measure([&] { scrollTo(double(step) / kScrollFrames); }));

    // A query typed and cleared a character at a time.
    const bench::TypedQuery typing = bench::typeAndClear(frames, *content.mainWindow, *list, u"planning 12"_s);

    // The history filters in turn.
    std::vector<double> filtering;
    const MessageFilterOption filters[] = {MessageFilterOption::recorded, MessageFilterOption::imported,
                                           MessageFilterOption::all};
    for (int round = 0; round < bench::rounds(10); ++round) {
        for (MessageFilterOption filter : filters)
            filtering.push_back(measure([&] { content.state->setSelectedFilter(filter); }));
    }

    std::printf("main window, %d notes, 1000x700 (software renderer, offscreen):\n", kNoteCount);
    std::printf("  first frame: %.1f ms\n", firstFrameMs);
    bool met = bench::reportGoal({"first frame", 300, "ms", bench::GoalBound::AtMost, 1}, firstFrameMs);
    bench::report("scrolling end to end and back", scrolling);
    bench::reportTyped("typing and clearing a query", typing);
    if (qEnvironmentVariableIsSet("MURMUR_BENCH_DETAIL")) {
        for (double frame : typing.frames)
            std::printf("    %.2f", frame);
        std::printf("\n");
    }
    bench::report("switching the history filter", filtering);
    // Every frame is aimed under 16 ms: the worst of each series stands for it.
    // A keystroke's results come from the pool, whose wait a loaded machine
    // stretches now and then: their median is held to a frame.
    const auto worst = [](const std::vector<double>& frames) { return bench::percentile(frames, 1.0); };
    const auto frameGoal = [](const char* what) { return bench::Goal{what, 16, "ms", bench::GoalBound::AtMost, 1}; };
    met &= bench::reportGoal(frameGoal("worst frame scrolling"), worst(scrolling));
    met &= bench::reportGoal(frameGoal("worst frame typing and clearing"), worst(typing.frames));
    met &= bench::reportGoal(frameGoal("median from a keystroke to its results drawn"),
                             bench::percentile(typing.toResults, 0.5));
    met &= bench::reportGoal(frameGoal("worst frame switching the history filter"), worst(filtering));

    // Large notes at the top of the list, each one paragraph.
    const qsizetype largeSizes[] = {20'000, 100'000, bench::sized<qsizetype>(1'000'000, 200'000)};
    QList<std::shared_ptr<Message>> large;
    for (const qsizetype size : largeSizes)
        large.append(notes.makeNote(MessageSourceType::recorded, largeText(size)));
    notes.add(large);
    frames.waitForFrame();
    list->setProperty("contentY", list->property("originY"));
    frames.waitForFrame();
    int largeShown = 0;
    for (int row = 0; row < list->property("count").toInt(); ++row) {
        QQuickItem* item = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, row));
        if (!item)
            break;
        const QString id = item->property("noteId").toString();
        largeShown += std::count_if(large.cbegin(), large.cend(), [&](const std::shared_ptr<Message>& note) {
            return note->id().toString(QUuid::WithoutBraces) == id || note->id().toString() == id;
        });
    }
    // The longest hold after opening the search and after each keystroke,
    // until the next one (the last until the search has closed).
    bench::EventLoopStallProbe stalls;
    std::vector<double> stallsByStep;
    stalls.start();
    const bench::TypedQuery largeTyping =
        bench::typeAndClear(frames, *content.mainWindow, *list, u"ri"_s, [&] {
            stallsByStep.push_back(stalls.stop());
            stalls.start();
        });
    stallsByStep.push_back(stalls.stop());
    const double longestStall = *std::max_element(stallsByStep.begin(), stallsByStep.end());
    std::printf("  with notes of 20 KB, 100 KB and 1 MB of text at the top (%d of them made by the list):\n",
                largeShown);
    bench::reportTyped("typing and clearing \"ri\"", largeTyping);
    std::printf("    longest hold of the GUI thread meanwhile: %.1f ms; after opening, \"r\", \"ri\", \"r\" and \"\" "
                "with closing:",
                longestStall);
    for (const double stall : stallsByStep)
        std::printf(" %.1f", stall);
    std::printf(" ms\n");
    met &= bench::reportGoal({"longest hold of the GUI thread searching large notes", 100, "ms",
                              bench::GoalBound::AtMost, 1},
                             longestStall);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
