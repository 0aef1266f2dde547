// A one-hour transcript (1,000 sentences in 80 paragraphs, generated from a
// fixed word list) translated from English into Spanish in batches of 20:
// through a note's translation run over the app-wide state (availability
// check, session, batches, the stored JSON) against one `apertium -u -f html
// eng-spa` run over the whole text; the aim is the note's run at most 1.2
// times that run. Also printed: the note's run with one batch at a time (as
// it was before batches ran side by side), the Apertium session alone with
// one batch after the other, and the same batches given one after the other
// to that command by a plain QProcess, one child each.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "platform/translation/ApertiumProgram.h"
#include "state/textservices/TranslationScene.h"
#include "support/RunTask.h"
#include "support/SpinUntil.h"
#include "translation/apertium/ApertiumHtml.h"
#include "translation/apertium/ApertiumTranslationFramework.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace Qt::Literals::StringLiterals;

namespace {

const int kParagraphs = bench::sized(80, 2);
const int kSentences = bench::sized(1'000, 5);
constexpr int kBatch = 20;
const int kRounds = bench::sized(3, 1);

// Plain English the eng-spa pair knows, in sentences of eight to eleven
// words, each ending in its one full stop.
QList<QString> generateTranscript() {
    const QStringList subjects{u"The team"_s, u"Our manager"_s, u"The new client"_s, u"Everyone here"_s};
    const QStringList verbs{u"wants"_s, u"needs"_s, u"finds"_s, u"reads"_s};
    const QStringList objects{u"the short report"_s, u"a better plan"_s, u"the old house"_s, u"the red car"_s};
    const QStringList endings{u"before the meeting."_s, u"every single week."_s, u"after the long day."_s,
                              u"in the big city."_s};
    QList<QString> paragraphs;
    int written = 0;
    for (int p = 0; p < kParagraphs; ++p) {
        QStringList sentences;
        const int here = (kSentences - written) / (kParagraphs - p);
        for (int s = 0; s < here; ++s) {
            const int i = p * 7 + s;
            sentences.append(subjects[i % 4] + u' ' + verbs[(i / 4) % 4] + u' ' + objects[(i / 16) % 4] + u' ' +
                             endings[(i / 3) % 4]);
        }
        written += here;
        paragraphs.append(sentences.join(u' '));
    }
    return paragraphs;
}

QList<QList<QString>> batchesOf(const QList<QString>& paragraphs, qsizetype size) {
    QList<QList<QString>> batches;
    for (qsizetype start = 0; start < paragraphs.size(); start += size)
        batches.append(paragraphs.mid(start, size));
    return batches;
}

// The direct run: one blocking child per batch, nothing else.
double directSeconds(const QString& program, const QList<QList<QString>>& batches) {
    QElapsedTimer timer;
    timer.start();
    for (const QList<QString>& batch : batches) {
        QProcess process;
        process.start(program, {u"-u"_s, u"-f"_s, u"html"_s, u"eng-spa"_s});
        process.write(apertiumHtmlDocument(batch));
        process.closeWriteChannel();
        if (!process.waitForFinished(-1) || process.exitCode() != 0)
            return -1;
        process.readAllStandardOutput();
    }
    return timer.nsecsElapsed() / 1e9;
}

QCoro::Task<qsizetype> translateThroughSession(TranslationSession& session, QList<QList<QString>> batches) {
    qsizetype translated = 0;
    qsizetype index = 0;
    for (const QList<QString>& batch : batches) {
        QList<TranslationRequest> requests;
        for (const QString& paragraph : batch)
            requests.append({paragraph, QString::number(index++)});
        const QList<TranslationResponse> responses = co_await session.translations(requests);
        for (const TranslationResponse& response : responses)
            translated += response.targetText.trimmed().isEmpty() ? 0 : 1;
    }
    co_return translated;
}

// The note's translation run from the start to the stored JSON; -1 when it
// did not store every paragraph.
double runSeconds(ApertiumTranslationFramework& framework, const QList<QString>& paragraphs) {
    using namespace translation_scene;
    TranslationScene scene({translationNote(QStringList(paragraphs).join(u"\n\n"_s))}, &framework);
    QElapsedTimer timer;
    timer.start();
    if (!scene.start(u"es"_s) || !spinUntil([&] { return scene.idle(); }, std::chrono::minutes(10)))
        return -1;
    const double seconds = timer.nsecsElapsed() / 1e9;
    const std::optional<QStringList> stored = storedArray(scene.note());
    return stored && stored->size() == paragraphs.size() ? seconds : -1;
}

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    QCoreApplication app(argc, argv);
    const QString program = apertiumProgramOnPath();
    if (program.isEmpty()) {
        std::printf("apertium_translation_bench: apertium is not installed\n");
        return 1;
    }
    const QList<QString> paragraphs = generateTranscript();
    qsizetype words = 0;
    qsizetype characters = 0;
    qsizetype sentences = 0;
    for (const QString& paragraph : paragraphs) {
        words += paragraph.split(u' ').size();
        characters += paragraph.size();
        sentences += paragraph.count(u'.');
    }
    const QList<QList<QString>> batches = batchesOf(paragraphs, kBatch);
    // Warm the pair's files into the page cache, so that no run pays for it.
    if (directSeconds(program, {{u"The cat is black."_s}}) < 0) {
        std::printf("apertium_translation_bench: the eng-spa pair did not run\n");
        return 1;
    }

    // Each figure is the best of a few rounds, the rounds interleaved: the
    // machine is shared, and a burst of load in one round should not decide
    // a ratio.
    ApertiumTranslationFramework framework(program);
    ApertiumTranslationFramework inARow(program, 1);
    double sessionSeconds = 0;
    double run = 0;
    double runInARow = 0;
    double direct = 0;
    double oneChild = 0;
    bool failed = false;
    const auto keep = [&failed](double& kept, double seconds) {
        if (seconds <= 0)
            failed = true;
        else if (kept <= 0 || seconds < kept)
            kept = seconds;
    };
    qsizetype translated = paragraphs.size();
    for (int round = 0; round < kRounds; ++round) {
        const std::unique_ptr<TranslationSession> session = framework.makeSession(u"en"_s, u"es"_s);
        QElapsedTimer timer;
        timer.start();
        translated =
            std::min(translated, runTask(translateThroughSession(*session, batches), std::chrono::minutes(10)));
        keep(sessionSeconds, timer.nsecsElapsed() / 1e9);
        keep(run, runSeconds(framework, paragraphs));
        keep(runInARow, runSeconds(inARow, paragraphs));
        keep(direct, directSeconds(program, batches));
        keep(oneChild, directSeconds(program, {paragraphs}));
    }
    if (failed || translated != paragraphs.size()) {
        std::printf("apertium_translation_bench: a run failed (translated %lld of %lld)\n",
                    static_cast<long long>(translated), static_cast<long long>(paragraphs.size()));
        return 1;
    }
    const qsizetype sideBySide = framework.makeSession(u"en"_s, u"es"_s)->concurrentBatches();
    std::printf("apertium_translation_bench: %lld sentences, %lld paragraphs, %lld words, %lld characters, "
                "%lld batches of %d, %lld side by side\n",
                static_cast<long long>(sentences), static_cast<long long>(paragraphs.size()),
                static_cast<long long>(words), static_cast<long long>(characters),
                static_cast<long long>(batches.size()), kBatch, static_cast<long long>(sideBySide));
    std::printf("  best of %d rounds: note's run %.3f s, session %.3f s, direct %.3f s, one apertium eng-spa run "
                "over the whole text %.3f s\n",
                kRounds, run, sessionSeconds, direct, oneChild);
    std::printf("  run with one batch at a time %.3f s / one apertium eng-spa run: %.2f\n", runInARow,
                runInARow / oneChild);
    std::printf("  session / one apertium eng-spa run: %.2f\n", sessionSeconds / oneChild);
    std::printf("  run / direct: %.2f\n", run / direct);
    std::printf("  session / direct: %.2f\n", sessionSeconds / direct);
    const bool met = bench::reportGoal({"note's run / one apertium eng-spa run", 1.2, "x"}, run / oneChild);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
