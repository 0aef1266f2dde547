#pragma once

#include "library/record/AIMessage.h"

#include <QList>
#include <QString>

// The rules that turn a note's chat into what the language model is asked:
// the system prompt around the note's whole text, the token estimate and the
// cut of the earlier turns to a budget. Pure functions; any thread.
namespace AIChatHistory {

inline constexpr int kHistoryBudget = 64'480;
inline constexpr int kOverheadTokens = 48;
inline constexpr int kMaximumReplyTokens = 1'024;

QString systemPrompt(const QString& noteText);
// Half the user-perceived characters, remainder dropped, and at least 1
// (an empty text counts 1 too).
int estimatedTokens(const QString& text);
// The base plus every turn's estimate.
qint64 estimatedTokens(const QList<AIMessage>& turns, qint64 base);
// The earlier turns to send: all of them when they fit the budget or are
// fewer than four; else the first and last pair with the middle questions
// (and then fewer of them), or, when nothing fits, the two pairs alone. A
// cut is logged as "[LLM] history compressed: …".
QList<AIMessage> compress(const QList<AIMessage>& earlier, const QString& systemPrompt, const QString& question,
                          qint64 budget);

} // namespace AIChatHistory
