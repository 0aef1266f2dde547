/*
 * Builds the system prompt, estimates tokens and cuts a chat's earlier turns to a budget. The cut
 * prices every candidate selection with the same estimate plus a fixed overhead, and tries them
 * from the fullest to the barest until one fits. Selections are lists of positions in ascending
 * order, so the turns returned keep their order.
 */
#include "ui/aichat/AIChatHistory.h"

#include "core/Log.h"
#include "core/Redaction.h"

using namespace Qt::Literals::StringLiterals;

namespace AIChatHistory {

QString systemPrompt(const QString& noteText) {
    return u"You are a helpful assistant analyzing a voice transcript. Answer the user's questions based strictly "
           u"on the transcript below. If the answer is not present, say so. Reply in the same language as the "
           u"user's question.\n\n<transcript>\n"_s
           + noteText + u"\n</transcript>"_s;
}

int estimatedTokens(const QString& text) {
    // 9 characters give 4; a single one gives 0, raised to 1.
    return std::max<int>(1, static_cast<int>(userPerceivedCharacterCount(text) / 2));
}

qint64 estimatedTokens(const QList<AIMessage>& turns, qint64 base) {
    qint64 total = base;
    for (const AIMessage& turn : turns)
        total += estimatedTokens(turn.content);
    return total;
}

QList<AIMessage> compress(const QList<AIMessage>& earlier, const QString& systemPrompt, const QString& question,
                          qint64 budget) {
    // The prompt and the new question are sent whatever is cut, so they count against the budget
    // at every level.
    const qint64 overhead = estimatedTokens(systemPrompt) + estimatedTokens(question) + kOverheadTokens;
    // Each turn's estimate once: the levels below add up the same turns again.
    QList<qint64> costs;
    costs.reserve(earlier.size());
    for (const AIMessage& turn : earlier)
        costs.append(estimatedTokens(turn.content));
    auto costOf = [&](const QList<qsizetype>& positions) {
        qint64 total = overhead;
        for (const qsizetype at : positions)
            total += costs[at];
        return total;
    };
    auto turnsAt = [&](const QList<qsizetype>& positions) {
        QList<AIMessage> picked;
        picked.reserve(positions.size());
        for (const qsizetype at : positions)
            picked.append(earlier[at]);
        return picked;
    };

    const qsizetype n = earlier.size();
    QList<qsizetype> all;
    for (qsizetype i = 0; i < n; ++i)
        all.append(i);
    // Fewer than four turns hold no two separate pairs: with two, the first and the last pair
    // would be the same turns, sent twice. They are returned whole even over the budget.
    if (costOf(all) <= budget || n < 4)
        return earlier;

    // Relies on turns alternating question and answer from position 0. Eight turns make 4 pairs:
    // first {0, 1}, last {6, 7}, middle questions 2 and 4.
    const qsizetype pairs = n / 2;
    const QList<qsizetype> firstPair{0, 1};
    const QList<qsizetype> lastPair{2 * (pairs - 1), 2 * (pairs - 1) + 1};
    QList<qsizetype> middleQuestions;
    for (qsizetype k = 1; k <= pairs - 2; ++k)
        middleQuestions.append(2 * k);
    auto framed = [&](const QList<qsizetype>& middle) { return firstPair + middle + lastPair; };

    const QList<qsizetype> levelOne = framed(middleQuestions);
    if (costOf(levelOne) <= budget) {
        logLine(u"[LLM] history compressed: L1 (dropped %1 middle assistant reply(ies))"_s.arg(pairs - 2));
        return turnsAt(levelOne);
    }
    QList<qsizetype> kept = middleQuestions;
    // Removes before pricing, since level one has just priced the full set. The latest middle
    // question goes first; the last round prices the two pairs alone.
    while (!kept.isEmpty()) {
        kept.removeLast();
        const QList<qsizetype> levelTwo = framed(kept);
        if (costOf(levelTwo) <= budget) {
            logLine(u"[LLM] history compressed: L2 (kept %1 middle user turn(s) + q1/a1/qk/ak)"_s.arg(kept.size()));
            return turnsAt(levelTwo);
        }
    }
    // Reached when even the two pairs are over the budget, so this result, unlike the levels
    // above, exceeds it.
    logLine(u"[LLM] history compressed: floor (only first & last pair kept; transcript may be too long)"_s);
    return turnsAt(framed({}));
}

} // namespace AIChatHistory
