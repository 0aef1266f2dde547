// Live typing of a 500-character dictation through the streaming inserter
// over fakes: the live text grows a word at a time, and every fourth update
// revises the last word (as the recogniser does), so each update compares
// the whole typed text, deletes a little and types the new tail. Reported
// per update: what the inserter itself costs around the typing it asks for.
#include "BenchSmoke.h"
#include "RunBenchmarks.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "fakes/platform/accessibility/FakeFocusedElements.h"
#include "fakes/platform/apps/FakeRunningApplications.h"
#include "fakes/platform/keyboard/FakeKeyEventPoster.h"
#include "fakes/voicetyping/FakeAccessibilityService.h"
#include "support/RunTask.h"
#include "voicetyping/AccessibilityStreamingTextInserter.h"

#include <QStringList>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

const qsizetype kLength = bench::sized<qsizetype>(500, 50);
constexpr qint32 kEditorPID = 200;

// The live texts of one dictation, in order, the last one kLength long.
QStringList liveTexts() {
    const QStringList words{u"the"_s,  u"meeting"_s, u"starts"_s, u"at"_s,    u"nine"_s,   u"café"_s,
                            u"déjà"_s, u"vu"_s,      u"👍🏽"_s,    u"budget"_s, u"numbers"_s, u"agreed"_s};
    QStringList texts;
    QString text;
    for (int index = 0; text.size() < kLength; ++index) {
        const QString& word = words[index % words.size()];
        if (index % 4 == 3)
            texts.append(text + word.left(word.size() / 2) + u'x');
        text += word + u' ';
        texts.append(text.left(kLength));
    }
    return texts;
}

void liveTyping(benchmark::State& state) {
    const QStringList texts = liveTexts();
    FakeKeyEventPoster keys;
    FakeAccessibilityService accessibility(&keys);
    FakeFocusedElements focus;
    FakeRunningApplications apps;
    FakeClock clock;
    FakeSettingsStore settings;
    apps.add(kEditorPID, u"org.example.editor"_s);
    apps.frontmostPID = kEditorPID;
    focus.elements.insert(kEditorPID, FocusedElement{u":1.42"_s, u"/field/1"_s, u"text"_s, std::nullopt,
                                                     u"message"_s, QPointF(100, 40), QSizeF(300, 24)});
    const AccessibilityStreamingTextInserter::Services services{accessibility, focus, apps, keys, clock, settings};
    for (auto _ : state) {
        const auto inserter = AccessibilityStreamingTextInserter::make(services, false);
        for (const QString& text : texts)
            if (!runTask(inserter->update(text)))
                state.SkipWithError("an update stopped");
        state.PauseTiming();
        keys.posted.clear();
        accessibility.typedTexts.clear();
        state.ResumeTiming();
    }
    state.counters["updates"] = static_cast<double>(texts.size());
    state.counters["per_update"] = benchmark::Counter(static_cast<double>(state.iterations() * texts.size()),
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(liveTyping)->Unit(benchmark::kMillisecond);
// Each update runs on the GUI thread between frames: its own cost fits in one.
[[maybe_unused]] const bool kPerUpdateGoal = bench::addRunGoal(
    {"liveTyping", {"inserter's own cost per live update", 16, "ms", bench::GoalBound::AtMost, 3}, {}, "per_update"});
