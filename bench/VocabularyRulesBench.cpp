// A keystroke in one row of a 5000-rule list on the vocabulary page: the
// whole list validated, the issue texts rebuilt, the list saved and a
// 1,000-character preview recomputed. The view's goal is a median under
// 16 ms, one frame.
#include "BenchSmoke.h"
#include "RunBenchmarks.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "text/VocabularyReplacementRule.h"
#include "text/VocabularySettings.h"
#include "ui/vocabulary/VocabularyRulesModel.h"

#include <QJsonDocument>

#include <benchmark/benchmark.h>

using namespace Qt::Literals::StringLiterals;

namespace {

void keystrokeInAFiveThousandRuleList(benchmark::State& state) {
    const int count = bench::sized(5000, 50);
    QList<VocabularyReplacementRule> rules;
    for (int i = 0; i < count; ++i)
        rules.append({QUuid::createUuid(), u"term%1"_s.arg(i), u"Term %1"_s.arg(i)});
    FakeSettingsStore settings;
    VocabularySettings::customVocabularyReplacementRules.write(
        settings, QJsonDocument(VocabularyReplacementRule::listToJson(rules)).toJson(QJsonDocument::Compact));
    FakeAnnouncer announcer;
    VocabularyRulesModel model(settings, announcer);
    QString sample;
    while (sample.size() < 1000)
        sample += u"term17 and term4242 met term99 at noon. "_s;
    model.setPreviewText(sample.left(1000));
    QString typed = u"term%1"_s.arg(count / 2);
    for (auto _ : state) {
        typed += u'x';
        model.setReplacement(count / 2, typed);
        benchmark::DoNotOptimize(model.previewOutput());
    }
}

} // namespace

BENCHMARK(keystrokeInAFiveThousandRuleList)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(bench::rounds(5))
    ->ReportAggregatesOnly(true);
// The median of the repetitions: one frame.
[[maybe_unused]] const bool kKeystrokeGoal =
    bench::addRunGoal({"keystrokeInAFiveThousandRuleList", {"keystroke in a 5,000-rule list, median", 16, "ms"}});
