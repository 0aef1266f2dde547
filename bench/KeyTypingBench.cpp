// Types 500 characters with the X11 key layer into a Qt text field of
// another process on a private Xvfb, and prints how long they took to be
// posted and to arrive, for several rounds. The text mixes Latin, accented,
// Cyrillic and CJK characters and emoji: 28 distinct characters outside the
// layout, which go on spare keys. Every round must arrive whole and in
// order; the goal is the text without a pause arrived at most 1 ms a
// character after the first one was posted, so that the 3 ms the
// Accessibility manager leaves between characters stays the typing's cost.
#include "BenchGoal.h"
#include "BenchSmoke.h"
#include "platform/keyboard/XcbKeyboardLayer.h"
#include "support/PrivateTestHome.h"
#include "support/PrivateXvfb.h"
#include "support/QtTextField.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdio>

namespace {

QStringList characters(const QString& text) {
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        clusters.append(text.mid(start, finder.position() - start));
        start = finder.position();
    }
    return clusters;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && qstrcmp(argv[1], kQtTextFieldArgument) == 0)
        return runQtTextFieldChild(argc, argv);
    const bench::MachineLoad load;
    const PrivateTestHome home;
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    const PrivateXvfb server;
    XcbKeyboardLayer layer(server.display());

    const QString sample = QStringLiteral(
        "The quick brown fox jumps over the lazy dog, déjà vu à Zürich; Съешь же ещё этих булок. 日本語の文章 😀🎉 ");
    QStringList text;
    const int length = bench::sized(500, 20);
    while (text.size() < length)
        text += characters(sample);
    text = text.mid(0, length);
    const QString expectedRound = text.join(QString());

    std::printf("pause_ms  round  posted_ms  arrived_ms  in_order\n");
    bool everyRoundInOrder = true;
    qint64 slowestUnpaused = 0;
    // Without a pause, and with the 3 ms the Accessibility manager's typing
    // leaves between characters (the event loop runs meanwhile).
    for (const int pause : {0, 3})
    for (int round = 1; round <= bench::rounds(3); ++round) {
        QtTextField field(QCoreApplication::applicationFilePath(), server.display());
        if (!field.waitUntilReady()) {
            std::fprintf(stderr, "the text field did not get the focus\n");
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        for (const QString& character : std::as_const(text)) {
            if (!layer.postCharacter(character)) {
                std::fprintf(stderr, "a character could not be posted\n");
                return 1;
            }
            if (pause > 0)
                spinFor(std::chrono::milliseconds(pause));
        }
        const qint64 posted = timer.elapsed();
        const bool arrived = spinUntil([&] { return field.text().size() >= expectedRound.size(); });
        const qint64 arrivedAfter = timer.elapsed();
        const bool inOrder = arrived && field.text() == expectedRound;
        everyRoundInOrder &= inOrder;
        if (pause == 0)
            slowestUnpaused = std::max(slowestUnpaused, arrivedAfter);
        std::printf("%8d  %5d  %9lld  %10lld  %s\n", pause, round, static_cast<long long>(posted),
                    static_cast<long long>(arrivedAfter), inOrder ? "yes" : "no");
        if (!inOrder) {
            qsizetype same = 0;
            while (same < field.text().size() && same < expectedRound.size() && field.text()[same] == expectedRound[same])
                ++same;
            std::printf("          the first %lld UTF-16 units arrived as typed\n", static_cast<long long>(same));
        }
    }
    const bool met =
        bench::reportGoal({"slowest round without a pause, per character", 1, "ms", bench::GoalBound::AtMost, 3},
                          double(slowestUnpaused) / double(length));
    return everyRoundInOrder && bench::timedGoalHolds(met) ? 0 : 1;
}
