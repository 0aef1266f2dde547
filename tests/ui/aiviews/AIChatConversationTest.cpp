#include "AIChatRig.h"

#include "llm/LLMServiceError.h"
#include "state/library/LibraryState.h"
#include "ui/aichat/AIChatHistory.h"
#include "ui/aichat/AIChatTurnsModel.h"

#include "fakes/library/TranscriptStorageFixture.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

AIMessage turn(AIMessage::Role role, int tokens, QString tag) {
    // Two characters a token; the tag keeps the turns apart.
    return AIMessage{QUuid::createUuid(), role, tag + QString(2 * tokens - tag.size(), u'x'), 0};
}

// q1 a1 q2 a2 …: every turn costs 10 tokens except the middle replies,
// which cost 100, so the levels of the cut differ in what they cost.
QList<AIMessage> pairedHistory(int count) {
    QList<AIMessage> turns;
    const int pairs = count / 2;
    for (int i = 0; i < count; ++i) {
        const bool reply = i % 2 == 1;
        const int pair = i / 2;
        const bool middleReply = reply && pair > 0 && pair < pairs - 1;
        turns.append(turn(reply ? AIMessage::Role::assistant : AIMessage::Role::user, middleReply ? 100 : 10,
                          QString::number(i + 1)));
    }
    return turns;
}

QList<int> positionsIn(const QList<AIMessage>& all, const QList<AIMessage>& picked) {
    QList<int> positions;
    for (const AIMessage& m : picked)
        positions.append(static_cast<int>(all.indexOf(m)) + 1);
    return positions;
}

QStringList compressionLines(const LogCapture& log) {
    QStringList lines;
    for (const QString& line : log.lines()) {
        if (line.startsWith(u"[LLM] history compressed"_s))
            lines.append(line);
    }
    return lines;
}

} // namespace

// The earlier turns are cut by levels until they fit: with a system prompt
// and a question of one token each, the overhead is 50.
TEST(AIChatHistory, cutsTheEarlierTurnsLevelByLevel) {
    struct Case {
        const char* name;
        int turns;
        qint64 budget;
        QList<int> sent;
        QString line;
    };
    const Case cases[] = {
        {"three over the budget go whole", 3, 10, {1, 2, 3}, QString()},
        {"four over the budget go whole as the floor", 4, 50, {1, 2, 3, 4},
         u"[LLM] history compressed: floor (only first & last pair kept; transcript may be too long)"_s},
        {"five: the fifth goes, no reply dropped", 5, 90, {1, 2, 3, 4},
         u"[LLM] history compressed: L1 (dropped 0 middle assistant reply(ies))"_s},
        {"five: nothing fits", 5, 89, {1, 2, 3, 4},
         u"[LLM] history compressed: floor (only first & last pair kept; transcript may be too long)"_s},
        {"ten within the budget", 10, 420, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, QString()},
        {"ten: level 1", 10, 419, {1, 2, 3, 5, 7, 9, 10},
         u"[LLM] history compressed: L1 (dropped 3 middle assistant reply(ies))"_s},
        {"ten: level 2 keeps two", 10, 119, {1, 2, 3, 5, 9, 10},
         u"[LLM] history compressed: L2 (kept 2 middle user turn(s) + q1/a1/qk/ak)"_s},
        {"ten: level 2 keeps one", 10, 109, {1, 2, 3, 9, 10},
         u"[LLM] history compressed: L2 (kept 1 middle user turn(s) + q1/a1/qk/ak)"_s},
        {"ten: level 2 keeps none", 10, 99, {1, 2, 9, 10},
         u"[LLM] history compressed: L2 (kept 0 middle user turn(s) + q1/a1/qk/ak)"_s},
        {"ten: the floor", 10, 89, {1, 2, 9, 10},
         u"[LLM] history compressed: floor (only first & last pair kept; transcript may be too long)"_s},
        {"eleven: the eleventh never goes", 11, 428, {1, 2, 3, 5, 7, 9, 10},
         u"[LLM] history compressed: L1 (dropped 3 middle assistant reply(ies))"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QList<AIMessage> earlier = pairedHistory(c.turns);
        LogCapture log;
        const QList<AIMessage> sent = AIChatHistory::compress(earlier, u"s"_s, u"q"_s, c.budget);
        EXPECT_EQ(positionsIn(earlier, sent), c.sent);
        EXPECT_EQ(compressionLines(log), c.line.isEmpty() ? QStringList() : QStringList{c.line});
    }
}

TEST(AIChatHistory, estimatesHalfTheCharactersAndAtLeastOne) {
    EXPECT_EQ(AIChatHistory::estimatedTokens(QString()), 1);
    EXPECT_EQ(AIChatHistory::estimatedTokens(u"a"_s), 1);
    EXPECT_EQ(AIChatHistory::estimatedTokens(u"abcde"_s), 2);
    // A family emoji is one character, not seven code units.
    EXPECT_EQ(AIChatHistory::estimatedTokens(u"\U0001F468\u200D\U0001F469\u200D\U0001F467\U0001F468\u200D\U0001F469\u200D\U0001F467"_s), 1);
    EXPECT_EQ(AIChatHistory::estimatedTokens({turn(AIMessage::Role::user, 3, u"a"_s)}, 48), 51);
    const QString prompt = AIChatHistory::systemPrompt(u"line one\nline two"_s);
    EXPECT_TRUE(prompt.endsWith(u"say so. Reply in the same language as the user's question.\n\n<transcript>\n"
                                u"line one\nline two\n</transcript>"_s));
}

// A question is in the note before any reply comes; the reply follows it as
// the model writes it, then stands as a stored turn, saved and announced.
TEST(TranscriptAIChatViewModel, storesTheQuestionAtOnceAndTheReplyWhenItEnds) {
    AIChatRig rig;
    ChatSeam::shared().reset("The release ships on Friday, says the note.");
    auto chat = rig.panel();
    QSignalSpy scrolls(chat.get(), &TranscriptAIChatViewModel::scrollToBottomRequested);

    chat->send(u"When do we ship?"_s);
    ASSERT_TRUE(chat->isStreaming());
    ASSERT_EQ(rig.history().size(), 1);
    EXPECT_EQ(rig.history()[0].role, AIMessage::Role::user);
    EXPECT_EQ(rig.history()[0].content, u"When do we ship?"_s);
    EXPECT_DOUBLE_EQ(rig.history()[0].createdAt, 1'798'880'000.0);
    EXPECT_EQ(rig.state->library().pendingSaveMutationCount, 1);

    ChatSeam::shared().openGate();
    ChatSeam::shared().openGate();
    ASSERT_TRUE(rig.waitUntilIdle(*chat));
    const QList<AIMessage> stored = rig.history();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[1].role, AIMessage::Role::assistant);
    EXPECT_EQ(stored[1].content, u"The release ships on Friday, says the note."_s);
    EXPECT_EQ(chat->turnList(), stored);
    EXPECT_TRUE(chat->streamingText().isEmpty());
    EXPECT_EQ(rig.state->library().pendingSaveMutationCount, 2);
    ASSERT_EQ(rig.announcer.posted.size(), 1);
    EXPECT_EQ(rig.announcer.posted[0].text, u"The release ships on Friday, says the note."_s);
    EXPECT_EQ(rig.announcer.posted[0].priority, AnnouncementPriority::medium);
    EXPECT_GE(scrolls.count(), 3);
}

// A failure after some text keeps the text, an empty line and the error; a
// failure before any text is the error alone. Both are stored as replies.
TEST(TranscriptAIChatViewModel, aFailureEndsAsAReplyWithItsText) {
    {
        SCOPED_TRACE("before any text: the model file is gone");
        AIChatRig rig;
        ASSERT_TRUE(QFile::remove(rig.manager->fileURL(*rig.manager->findModel(AIChatRig::kModelID))));
        auto chat = rig.panel();
        chat->send(u"Summarize"_s);
        ASSERT_TRUE(rig.waitUntilIdle(*chat));
        ASSERT_EQ(rig.history().size(), 2);
        const QString expected =
            LLMServiceError::modelFileMissing(rig.manager->fileURL(*rig.manager->findModel(AIChatRig::kModelID)))
                .userText();
        EXPECT_EQ(rig.history()[1].content, expected);
        EXPECT_EQ(rig.history()[1].role, AIMessage::Role::assistant);
    }
    {
        SCOPED_TRACE("after some text: a stop while pieces still arrive");
        AIChatRig rig;
        ChatSeam::shared().reset(QByteArray(30, 'b'), QByteArray(5, 'c'));
        auto chat = rig.panel();
        chat->send(u"Summarize"_s);
        ASSERT_TRUE(spinUntil([&] { return !chat->streamingText().isEmpty(); }));
        // The second piece waits unread while the stop comes.
        ChatSeam::shared().openGate();
        ChatSeam::shared().waitUntilReached(2);
        chat->sendOrStop();
        ChatSeam::shared().openGate();
        ASSERT_TRUE(rig.waitUntilIdle(*chat));
        ASSERT_EQ(rig.history().size(), 2);
        EXPECT_EQ(rig.history()[1].content, QString(12, u'b') + u"\n\nLLM generation cancelled"_s);
    }
}

// A stop that the generation answers by ending keeps everything it wrote.
TEST(TranscriptAIChatViewModel, aStopThatEndsTheStreamKeepsTheTextSoFar) {
    AIChatRig rig;
    ChatSeam::shared().reset(QByteArray(30, 'b'));
    auto chat = rig.panel();
    chat->send(u"Summarize"_s);
    ASSERT_TRUE(spinUntil([&] { return !chat->streamingText().isEmpty(); }));
    EXPECT_EQ(chat->streamingText(), QString(12, u'b'));
    chat->sendOrStop();
    EXPECT_TRUE(chat->isStreaming());
    ChatSeam::shared().openGate();
    ChatSeam::shared().openGate();
    ASSERT_TRUE(rig.waitUntilIdle(*chat));
    ASSERT_EQ(rig.history().size(), 2);
    EXPECT_EQ(rig.history()[1].content, QString(30, u'b'));
}

// A note moved to the recycle bin while its reply streams keeps no reply,
// and the generation stops.
TEST(TranscriptAIChatViewModel, aNoteRecycledMidStreamStoresNothingAndStopsTheGeneration) {
    AIChatRig rig;
    ChatSeam::shared().reset(QByteArray(30, 'b'), QByteArray(30, 'c'), true);
    auto chat = rig.panel();
    chat->send(u"Summarize"_s);
    ASSERT_TRUE(spinUntil([&] { return !chat->streamingText().isEmpty(); }));
    rig.note->setIsDeleted(true);
    // The next piece finds the note gone: the panel stops reading, and the
    // generation, which would go on for ever, is refused its next piece.
    ChatSeam::shared().openGate();
    ASSERT_TRUE(spinUntil([&] { return !chat->isStreaming(); }));
    ChatSeam::shared().openGate();
    ASSERT_TRUE(spinUntil([&] { return ChatSeam::shared().hasReturned() && !rig.service->isGenerating(); }));
    EXPECT_TRUE(chat->streamingText().isEmpty());
    ASSERT_EQ(rig.history().size(), 1);
    EXPECT_EQ(chat->turnList().size(), 1);
    EXPECT_GE(ChatSeam::shared().refusals, 1);
    EXPECT_TRUE(rig.announcer.posted.isEmpty());
}

// No model, a reply under way, or a note that is gone: the question is
// refused, nothing is stored, and a typed draft stays.
TEST(TranscriptAIChatViewModel, refusedQuestionsChangeNothingAndKeepTheDraft) {
    AIChatRig rig;
    ChatSeam::shared().reset("ok");
    auto chat = rig.panel();

    rig.manager->clearSelection();
    EXPECT_FALSE(chat->hasModel());
    chat->setDraft(u"What was agreed?"_s);
    EXPECT_FALSE(chat->canSend());
    chat->sendDraft();
    chat->runQuickAction(u"ai.chat.prompt.summarize"_s);
    EXPECT_FALSE(chat->isStreaming());
    EXPECT_EQ(chat->draft(), u"What was agreed?"_s);

    rig.manager->selectModel(*rig.manager->findModel(AIChatRig::kModelID));
    EXPECT_TRUE(chat->canSend());
    rig.note->setIsDeleted(true);
    chat->sendDraft();
    EXPECT_FALSE(chat->isStreaming());
    EXPECT_EQ(chat->draft(), u"What was agreed?"_s);
    EXPECT_TRUE(rig.history().isEmpty());

    rig.note->setIsDeleted(false);
    chat->setDraft(u"  \n\t "_s);
    EXPECT_FALSE(chat->canSend());
    chat->sendDraft();
    EXPECT_FALSE(chat->isStreaming());
    EXPECT_EQ(chat->draft(), u"  \n\t "_s);

    chat->setDraft(u"  What was agreed?\n"_s);
    chat->sendDraft();
    EXPECT_TRUE(chat->isStreaming());
    EXPECT_TRUE(chat->draft().isEmpty());
    EXPECT_EQ(rig.history().value(0).content, u"What was agreed?"_s);
    chat->runQuickAction(u"ai.chat.prompt.summarize"_s);
    chat->send(u"another"_s);
    EXPECT_EQ(rig.history().size(), 1);
    ChatSeam::shared().openGate();
    ChatSeam::shared().openGate();
    ASSERT_TRUE(rig.waitUntilIdle(*chat));
    EXPECT_EQ(rig.history().size(), 2);
}

// A panel opened again while the first one's reply streams reads the note
// without that reply; the late reply and the new panel's question each add
// their own turn to the note, and neither overwrites the other.
TEST(TranscriptAIChatViewModel, aLateReplyAndAReopenedPanelEachAppendTheirTurn) {
    AIChatRig rig;
    ChatSeam::shared().reset("first answer");
    auto first = rig.panel();
    first->send(u"first question"_s);
    first.reset();
    auto second = rig.panel();
    EXPECT_EQ(second->turnList().size(), 1);
    ChatSeam::shared().openGate();
    ChatSeam::shared().openGate();
    ASSERT_TRUE(spinUntil([&] { return rig.history().size() == 2 && !rig.service->isGenerating(); }));

    ChatSeam::shared().reset("second answer");
    ChatSeam::shared().openGate();
    ChatSeam::shared().openGate();
    second->send(u"second question"_s);
    ASSERT_TRUE(rig.waitUntilIdle(*second));
    QStringList contents;
    for (const AIMessage& m : rig.history())
        contents.append(m.content);
    EXPECT_EQ(contents, (QStringList{u"first question"_s, u"first answer"_s, u"second question"_s,
                                     u"second answer"_s}));
    // The panel shows what it read and what it added itself.
    EXPECT_EQ(second->turnList().size(), 3);
}

// A long transcript leaves no room for the history: the floor is logged
// and the service is asked with the first and last pair.
TEST(TranscriptAIChatViewModel, aTranscriptOverTheBudgetSendsTheFloor) {
    AIChatRig rig;
    rig.note->setText(QString(2 * AIChatHistory::kHistoryBudget, u'w'));
    rig.note->setAiChatHistory(pairedHistory(6));
    auto chat = rig.panel();
    LogCapture log;
    const QList<LLMService::ChatTurn> sent = chat->historyToSend(u"q"_s);
    ASSERT_EQ(sent.size(), 4);
    EXPECT_TRUE(sent[0].content.startsWith(u"1x"_s));
    EXPECT_TRUE(sent[3].content.startsWith(u"6x"_s));
    EXPECT_EQ(compressionLines(log), QStringList{u"[LLM] history compressed: floor (only first & last pair kept; "
                                                 u"transcript may be too long)"_s});
}

// The announcement of a long reply is cut at 1,000 characters with an
// ellipsis; without a screen reader nothing is said.
TEST(TranscriptAIChatViewModel, aLongReplyIsAnnouncedShortened) {
    for (const bool running : {true, false}) {
        SCOPED_TRACE(running);
        AIChatRig rig;
        rig.announcer.running = running;
        ChatSeam::shared().reset(QByteArray(1'200, 'z'));
        ChatSeam::shared().openGate();
        ChatSeam::shared().openGate();
        auto chat = rig.panel();
        chat->send(u"Summarize"_s);
        ASSERT_TRUE(rig.waitUntilIdle(*chat));
        if (!running) {
            EXPECT_TRUE(rig.announcer.posted.isEmpty());
            continue;
        }
        ASSERT_EQ(rig.announcer.posted.size(), 1);
        EXPECT_EQ(rig.announcer.posted[0].text, QString(1'000, u'z') + u"\u2026"_s);
    }
}

// Over the generated model itself: the letter model answers until the
// 1,024-token limit, the reply is saved and a fresh store reads it back.
TEST(TranscriptAIChatViewModel, aReplyOfTheRealModelIsSavedAndReadBackFromDisk) {
    TranscriptStorageFixture library;
    QDir().mkpath(library.defaultLibrary());
    std::unique_ptr<TranscriptStorage> storage = library.makeStorage();
    // The store writes only a library whose index it has read.
    ASSERT_TRUE(storage->loadMessages().isEmpty());
    AIChatRig rig(false);
    auto state = std::make_unique<VirevidState>(
        rig.harness.servicesWith(library.settings, rig.harness.clock, rig.harness.library, *storage), true);
    state->setMessages({rig.note});
    TranscriptAIChatViewModel::Services services = rig.services();
    TranscriptAIChatViewModel chat({*state, services.models, services.service, services.pasteboard,
                                    services.announcer, services.clock, services.timers},
                                   rig.note);
    chat.send(u"What was agreed?"_s);
    ASSERT_TRUE(rig.waitUntilIdle(chat));
    rig.runPending();
    ASSERT_TRUE(spinUntil([&] { return state->library().scheduledSaveInFlightCount == 0; }));

    const std::shared_ptr<Message> reread = library.reloadedNote(*storage, rig.note->id());
    ASSERT_TRUE(reread);
    const QList<AIMessage> stored = reread->aiChatHistory().value_or(QList<AIMessage>());
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].content, u"What was agreed?"_s);
    EXPECT_EQ(stored[1].content, QString(AIChatHistory::kMaximumReplyTokens, u'a'));
    EXPECT_EQ(stored, rig.history());
    state.reset();
    storage->waitForPendingSaves();
}

// A model whose first token ends the turn writes nothing: the question
// stays alone, and the next question's history holds two user turns.
TEST(TranscriptAIChatViewModel, anEmptyReplyLeavesTheQuestionAlone) {
    LlmModelShape ending = AIChatRig::letterModel();
    ending.first_token = "<end_of_turn>";
    AIChatRig rig(false, ending);
    auto chat = rig.panel();
    chat->send(u"first"_s);
    ASSERT_TRUE(rig.waitUntilIdle(*chat));
    ASSERT_EQ(rig.history().size(), 1);
    EXPECT_EQ(chat->turnList().size(), 1);
    EXPECT_EQ(chat->turns()->count(), 1);
    EXPECT_TRUE(rig.announcer.posted.isEmpty());
    const QList<LLMService::ChatTurn> next = chat->historyToSend(u"second"_s);
    ASSERT_EQ(next.size(), 1);
    EXPECT_EQ(next[0].role, LLMService::ChatTurn::Role::user);
    chat->send(u"second"_s);
    ASSERT_TRUE(rig.waitUntilIdle(*chat));
    ASSERT_EQ(rig.history().size(), 2);
    EXPECT_EQ(rig.history()[1].role, AIMessage::Role::user);
}
