// "history.search" of the local API for a word no note holds, over 100,000
// notes of mixed English and Chinese a few hundred characters long, against
// the home search of the same word over the same library in the same run;
// and the longest time the GUI thread went without its events while the API
// searched. Goals: the API within twice the home search, no stall of 50 ms.
// The best of five runs of each is reported.
#include "BenchFigures.h"
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "EventLoopStallProbe.h"
#include "api/LocalApiRoutes.h"
#include "library/record/Message.h"
#include "state/StateHarness.h"
#include "state/VirevidState.h"
#include "state/localapi/HistoryRoutes.h"
#include "state/localapi/LocalApiHistoryNotes.h"
#include "state/localapi/LocalApiStateContext.h"
#include "text/SearchTextQuery.h"
#include "ui/mainwindow/HomeSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>

#include <algorithm>
#include <cstdio>
#include <string>

using namespace Qt::Literals::StringLiterals;

namespace {

// Notes as a library has them: most recorded and normal, some titled, some
// edited, some failed, some in the Recycle Bin.
QList<std::shared_ptr<Message>> makeLibrary(int count) {
    const QStringList sentences = {
        u"We agreed to move the release to Thursday. "_s,
        u"The open questions go to the tracker, and the figures are checked again. "_s,
        u"Everyone reads the notes before the review. "_s,
        u"Café opening hours changed after the summer. "_s,
        u"我们同意把发布推迟到周四。"_s,
        u"這份文件需要在週五之前完成審閱。"_s,
        u"客户反馈的问题已经整理好了，下周再讨论。"_s,
        u"Budget review: 预算还需要再核对一次。"_s,
    };
    bench::Sequence sequence;
    QList<std::shared_ptr<Message>> notes;
    notes.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString text;
        const qsizetype target = 200 + sequence.next(300);
        while (text.size() < target)
            text += sentences.at(sequence.next(static_cast<unsigned>(sentences.size())));
        auto note = std::make_shared<Message>(QUuid::createUuid(), u"2026-12-30 09:00"_s,
                                              1'798'588'800.0 + (i * 7919) % 100'000, MessageSourceType::recorded,
                                              std::nullopt);
        note->setText(text);
        note->setRawText(text);
        if (i % 4 == 0)
            note->setTitle(u"Weekly sync %1"_s.arg(i));
        if (i % 7 == 0)
            note->setEditedText(text + u" Edited."_s);
        if (i % 50 == 0) {
            note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
            note->setTranscriptionStatusIsAuthoritative(true);
        }
        note->setIsDeleted(i % 40 == 0);
        notes.append(std::move(note));
    }
    return notes;
}

QCoro::Task<> driveToEnd(QCoro::Task<QJsonObject> task, QJsonObject* result, bool* done) {
    *result = co_await std::move(task);
    *done = true;
}

struct ApiRun {
    double ms = 0;
    double longestStallMs = 0;
    qsizetype hits = 0;
};

// One search through the route, the GUI thread turning to its events until
// the answer is there, as the server's thread hands the request over.
ApiRun runApiSearch(const LocalApiRoute& route, const QString& word) {
    LocalApiRequest request;
    request.head = {1, u"history.search"_s, u"N"_s};
    request.line = {{u"params"_s, QJsonObject{{u"query"_s, word}}}};
    bench::EventLoopStallProbe probe;
    QJsonObject result;
    bool done = false;
    QElapsedTimer timer;
    probe.start();
    timer.start();
    QCoro::Task<> driver = driveToEnd(route(request), &result, &done);
    while (!done)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    ApiRun run;
    run.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    run.longestStallMs = probe.stop();
    run.hits = result.value(u"items"_s).toArray().size();
    return run;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    SearchTextQuery::prepareShared();
    const int kNotes = bench::sized(100'000, 200);
    const QString word = u"zyxwvutsr"_s;

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    state->setMessages(makeLibrary(kNotes));
    LocalApiRoutes routes;
    registerHistoryRoutes(routes, LocalApiStateContext{state.get()});
    const LocalApiRoute* route = routes.find(APIMethod::historySearch);
    if (!route) {
        std::printf("local_api_history_search: no history.search route\n");
        return 1;
    }

    double bestApiMs = 0;
    double bestHomeMs = 0;
    double longestStallMs = 0;
    qsizetype apiHits = 0;
    qsizetype homeHits = 0;
    for (int round = 0; round < bench::rounds(5); ++round) {
        // The home search goes over the notes its list shows: those outside
        // the Recycle Bin, copied and searched as it does.
        QElapsedTimer timer;
        timer.start();
        const HomeSearchRun home = runHomeSearch(localApiHistoryNotes(*state), word);
        const double homeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        homeHits = home.results.size();

        const ApiRun api = runApiSearch(*route, word);
        apiHits = api.hits;
        bestHomeMs = round == 0 ? homeMs : std::min(bestHomeMs, homeMs);
        bestApiMs = round == 0 ? api.ms : std::min(bestApiMs, api.ms);
        longestStallMs = std::max(longestStallMs, api.longestStallMs);
    }
    const double ratio = bestHomeMs > 0 ? bestApiMs / bestHomeMs : 0;
    std::printf("local_api_history_search notes=%d api_hits=%lld home_hits=%lld api_ms=%s home_ms=%s\n", kNotes,
                static_cast<long long>(apiHits), static_cast<long long>(homeHits), bench::decimal(bestApiMs).c_str(),
                bench::decimal(bestHomeMs).c_str());
    const bool withinTwice = bench::reportGoal({"API search / home search of the same word", 2.0, "x"}, ratio);
    const bool noLongStall = bench::reportGoal(
        {"longest GUI-thread stall while the API searched", 50, "ms", bench::GoalBound::AtMost, 1}, longestStallMs);
    if (apiHits != 0 || homeHits != 0) {
        std::printf("local_api_history_search: the absent word was found\n");
        return 1;
    }
    return bench::timedGoalHolds(withinTwice && noLongStall) ? 0 : 1;
}
