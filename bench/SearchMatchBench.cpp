// One search query matched over 10,000 notes of mixed English and Chinese
// (both scripts), a few hundred characters each: the time of `matchRanges`
// over all of them, as a list that highlights every note would spend.
// The best of five runs against the aim of 100 ms; the exit status says
// whether it was met.
#include "BenchFigures.h"
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "text/SearchTextQuery.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// One note in ten holds the query, in one script or the other.
QStringList makeNotes(int count) {
    const QStringList sentences = {
        u"We agreed to move the release to Thursday. "_s,
        u"The open questions go to the tracker, and the figures are checked again. "_s,
        u"Everyone reads the notes before the review. "_s,
        u"Café opening hours changed after the summer. "_s,
        u"我们同意把发布推迟到周四。"_s,
        u"這份文件需要在週五之前完成審閱。"_s,
        u"客户反馈的问题已经整理好了，下周再讨论。"_s,
        u"共享資料夾裡的檔案已經更新。"_s,
        u"Budget review: 预算还需要再核对一次。"_s,
    };
    const QStringList withQuery = {
        u"明天上午十点的会议请准时参加。"_s,
        u"今天的會議記錄已經上傳。"_s,
    };
    bench::Sequence sequence;
    QStringList notes;
    notes.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString note;
        const qsizetype target = 200 + sequence.next(300);
        while (note.size() < target)
            note += sentences.at(sequence.next(static_cast<unsigned>(sentences.size())));
        if (i % 10 == 0)
            note.insert(note.size() / 2, withQuery.at(sequence.next(2)));
        notes.append(note);
    }
    return notes;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const int kNotes = bench::sized(10'000, 100);
    const QStringList notes = makeNotes(kNotes);
    qsizetype characters = 0;
    for (const QString& note : notes)
        characters += note.size();

    const SearchTextQuery query = SearchTextQuery::scriptVariants(u"会议"_s);
    double bestMs = 0;
    qsizetype ranges = 0;
    int matchingNotes = 0;
    for (int run = 0; run < bench::rounds(5); ++run) {
        ranges = 0;
        matchingNotes = 0;
        QElapsedTimer timer;
        timer.start();
        for (const QString& note : notes) {
            const qsizetype found = query.matchRanges(note).size();
            ranges += found;
            matchingNotes += found > 0;
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        bestMs = run == 0 ? ms : std::min(bestMs, ms);
    }
    std::printf("search_match_ranges notes=%d utf16_per_note=%lld variants=%lld matching_notes=%d ranges=%lld "
                "total_ms=%s\n",
                kNotes, static_cast<long long>(characters / kNotes), static_cast<long long>(query.variants().size()),
                matchingNotes, static_cast<long long>(ranges), bench::decimal(bestMs).c_str());
    const bool met = bench::reportGoal(
        {"query matched over the notes, best of five", 100, "ms", bench::GoalBound::AtMost, 1}, bestMs);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
