// The vocabulary page over 5000 replacement rules, offscreen with the
// software renderer: its first frame; the page scrolled from its top to its
// end and back in steps, each frame timed from the scroll to its swap, and
// one jump to the end; then characters typed
// into a rule's replacement field halfway down the list, each timed from the
// key to the frame that shows it (the whole list validated, the issue texts
// rebuilt, the list saved and a 1,000-character preview recomputed). Median,
// 95th percentile and worst; the medians aimed under 16 ms, one frame, and
// the first frame under 300 ms, as the settings page's.
#include "BenchSmoke.h"
#include "ThemedPageView.h"
#include "FrameTimings.h"
#include "ui/qml/design/WindowAppearance.h"

#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDesktopAppearance.h"
#include "fakes/platform/FakeDialogService.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "state/VirevidStateSettings.h"
#include "text/VocabularyReplacementRule.h"
#include "text/VocabularySettings.h"
#include "ui/design/ThemeManager.h"
#include "ui/vocabulary/FakeVocabularyPromptFitter.h"
#include "ui/vocabulary/VocabularyPageViewModel.h"
#include "ui/vocabulary/VocabularyRulesModel.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_UiPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

const int kRuleCount = bench::sized(5000, 50);
constexpr int kWordCount = 40;
// About three wheel notches: new rows come in on most frames.
constexpr double kStepPixels = 90;
// Only a guard: the list's end is reached long before.
constexpr int kMaxSteps = 20'000;
const int kKeystrokes = bench::sized(200, 3);
const int kTypedRow = kRuleCount / 2;
constexpr double kGoalMs = 16;
constexpr double kFirstFrameGoalMs = 300;

// A change whose frame never came counts as one that took the whole wait.
constexpr int kFrameWaitMs = 1000;

void storeVocabulary(FakeSettingsStore& settings) {
    QList<VocabularyReplacementRule> rules;
    rules.reserve(kRuleCount);
    for (int i = 0; i < kRuleCount; ++i)
        rules.append({QUuid::createUuid(), u"term%1"_s.arg(i), u"Term %1"_s.arg(i)});
    VocabularySettings::customVocabularyReplacementRules.write(
        settings, QJsonDocument(VocabularyReplacementRule::listToJson(rules)).toJson(QJsonDocument::Compact));
    QStringList words;
    for (int i = 0; i < kWordCount; ++i)
        words.append(u"Vocabulary%1"_s.arg(i));
    VocabularySettings::customVocabulary.write(settings, words.join(u'\n'));
    VirevidStateSettings::activeASRBackend.write(settings, u"virevid"_s);
}

QString previewSample() {
    QString sample;
    while (sample.size() < 1000)
        sample += u"term17 and term4242 met term99 at noon. "_s;
    return sample.left(1000);
}

// The frames' line and the goal of their median; whether it was met.
bool reportLine(const char* what, const std::vector<double>& frames) {
    if (frames.empty()) {
        std::printf("  %-34s no frames\n", what);
        return false;
    }
    const double median = bench::percentile(frames, 0.5);
    const auto over = std::count_if(frames.cbegin(), frames.cend(), [](double ms) { return ms >= kGoalMs; });
    std::printf("  %-34s %5zu frames: median %6.2f ms, 95th percentile %6.2f ms, worst %6.2f ms; %lld over\n", what,
                frames.size(), median, bench::percentile(frames, 0.95), bench::percentile(frames, 1.0),
                static_cast<long long>(over));
    return bench::reportGoal({std::string(what) + ", median", kGoalMs, "ms"}, median);
}

// The row delegate of a rule that is built, or null.
QQuickItem* builtRow(QQuickItem& list, int row) {
    QQuickItem* content = list.property("contentItem").value<QQuickItem*>();
    if (!content)
        return nullptr;
    for (QQuickItem* child : content->childItems()) {
        const QVariant index = child->property("index");
        if (index.isValid() && index.toInt() == row && child->isVisible())
            return child;
    }
    return nullptr;
}

// The first visible text input below `from` whose object name is `name`.
QQuickItem* textInputNamed(QQuickItem* from, const QString& name) {
    QList<QQuickItem*> pending{from};
    while (!pending.isEmpty()) {
        QQuickItem* next = pending.takeFirst();
        if (next->objectName() == name && next->isVisible())
            return next;
        pending.append(next->childItems());
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);

    FakeSettingsStore settings;
    storeVocabulary(settings);
    FakeDialogService dialogs;
    FakeVocabularyPromptFitter fitter;
    FakeAnnouncer announcer;
    // No screen reader: the rows are built lazily, as most people meet them.
    announcer.running = false;
    QElapsedTimer sinceOpened;
    sinceOpened.start();
    VocabularyPageViewModel page(settings, dialogs, fitter, announcer);
    VocabularyRulesModel& rules = *page.rules();
    rules.setPreviewText(previewSample());

    bench::ThemedPageView themed;
    if (!themed.load(u"qrc:/Murmurscribe/Ui/main/VocabularyContentView.qml"_s, &page))
        return 1;
    QQuickView& view = themed.view;
    bench::FrameClock clock(view);
    view.show();
    if (!clock.waitForFrame(5000)) {
        std::fprintf(stderr, "the page drew no frame\n");
        return 1;
    }
    const double firstFrameMs = static_cast<double>(sinceOpened.nsecsElapsed()) / 1e6;
    QQuickItem* list = bench::findItem(view.contentItem(), u"vocabularyRuleList"_s);
    if (!list) {
        std::fprintf(stderr, "the rule list is not there\n");
        return 1;
    }

    const std::vector<double> down = bench::scrollThrough(clock, *list, true, kStepPixels, kMaxSteps, kFrameWaitMs);
    const std::vector<double> up = bench::scrollThrough(clock, *list, false, kStepPixels, kMaxSteps, kFrameWaitMs);
    const bool reachedBothEnds = list->property("atYBeginning").toBool() && !down.empty();
    // One jump from the top to the far end, as the scroll bar's end does.
    const double jumpMs =
        clock.measure([&] { QMetaObject::invokeMethod(list, "positionViewAtEnd"); }, kFrameWaitMs).value_or(kFrameWaitMs);

    // Keystrokes into a row halfway down, through the window as the keyboard
    // delivers them; the field the row offers for its replacement text.
    std::vector<double> typing;
    QMetaObject::invokeMethod(list, "positionViewAtIndex", Q_ARG(int, kTypedRow), Q_ARG(int, 1));
    clock.waitForFrame(kFrameWaitMs);
    QQuickItem* row = builtRow(*list, kTypedRow);
    QQuickItem* field = row ? textInputNamed(row, u"ruleReplacement"_s) : nullptr;
    if (field) {
        view.requestActivate();
        field->forceActiveFocus(Qt::MouseFocusReason);
        clock.waitForFrame(kFrameWaitMs);
    }
    const bool typedThroughTheField = field && field->hasActiveFocus();
    const QString before = rules.rules().at(kTypedRow).replacement;
    for (int i = 0; i < kKeystrokes; ++i) {
        const QChar key = QChar(u'a' + i % 26);
        typing.push_back(clock
                             .measure(
                                 [&] {
                                     if (typedThroughTheField) {
                                         QKeyEvent press(QEvent::KeyPress, Qt::Key_A + i % 26, Qt::NoModifier,
                                                         QString(key));
                                         QKeyEvent release(QEvent::KeyRelease, Qt::Key_A + i % 26, Qt::NoModifier,
                                                           QString(key));
                                         QGuiApplication::sendEvent(&view, &press);
                                         QGuiApplication::sendEvent(&view, &release);
                                     } else {
                                         rules.setReplacement(kTypedRow,
                                                              rules.rules().at(kTypedRow).replacement + key);
                                     }
                                 },
                                 kFrameWaitMs)
                             .value_or(kFrameWaitMs));
    }
    const qsizetype typedCharacters = rules.rules().at(kTypedRow).replacement.size() - before.size();

    std::printf("vocabulary page, %d rules, %d words, 1000x700, offscreen, software renderer:\n", kRuleCount,
                kWordCount);
    bool met = bench::reportGoal(
        {"first frame, the page made with its rules", kFirstFrameGoalMs, "ms", bench::GoalBound::AtMost, 1},
        firstFrameMs);
    met &= reportLine("scrolled to the end, 90 px steps", down);
    met &= reportLine("scrolled back to the top", up);
    if (!reachedBothEnds)
        std::printf("  (the list did not reach both of its ends)\n");
    std::printf("  jump from the top to the end: %.2f ms\n", jumpMs);
    met &= reportLine(typedThroughTheField ? "keystroke in a row, key to frame" : "keystroke in a row, edit to frame",
                      typing);
    std::printf("  characters that reached the rule: %lld of %d; rows in the list: %d\n",
                static_cast<long long>(typedCharacters), kKeystrokes, list->property("count").toInt());
    return typedCharacters == kKeystrokes && bench::timedGoalHolds(met) ? 0 : 1;
}
