/*
 * Drives the subtitle cue translator against a scripted session, so its grouping, splitting,
 * batching, cancelling and error handling run without a real translation service. Cues built from
 * plain strings go through a coroutine run to its end, and the tests then compare the returned
 * document with the batches the session saw and the progress pairs the run recorded. The pure text
 * rules, such as where a sentence ends and where a translation may be cut, are tested by calling
 * the static functions directly. Session and run are set up before the call, because their flags
 * are read while it is under way.
 */
#include "export/SubtitleCueTranslationError.h"
#include "export/SubtitleCueTranslator.h"

#include "core/GraphemeClusters.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"
#include "translation/TranslationFramework.h"

#include <QHash>
#include <QSet>

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

using Cue = SubtitleExportDocument::Cue;
using Group = AppleSubtitleCueTranslator::CueGroup;

// What a failing translator throws here; the real service's error is not
// needed to show that the session's error passes through unchanged.
struct ScriptedSessionError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A session that answers from a table (a text it does not know comes back
// upper-cased) and can drop, reorder or garble identifiers, throw, or run a
// step while a batch is out. Records every batch's texts.
class ScriptedTranslationSession final : public TranslationSession {
public:
    // Keyed by the exact text sent. For a group that is the joined text of its cues, not the text
    // of one cue.
    QHash<QString, QString> answers;
    QSet<QString> droppedIdentifiers;
    // Applied after the garbled extras are added, so with both flags set the unusable answers come
    // first.
    bool reversed = false;
    bool garbledExtras = false;
    // Zero-based batch number; the default -1 matches no batch.
    int throwOnBatch = -1;
    // Called after the batch is recorded and before a scripted throw, so a test can cancel the run
    // and then let the same batch fail.
    std::function<void(int batch)> duringBatch;
    QList<QStringList> batches;

    QCoro::Task<> prepareTranslation() override { co_return; }

    QCoro::Task<QList<TranslationResponse>> translations(QList<TranslationRequest> requests) override {
        // Taken before the append below, so the first batch is number 0.
        const int batch = int(batches.size());
        QStringList texts;
        for (const TranslationRequest& request : requests)
            texts.append(request.sourceText);
        // Recorded before the hook and the throw, so a batch that fails still counts as sent.
        batches.append(texts);
        if (duringBatch)
            duringBatch(batch);
        if (batch == throwOnBatch)
            throw ScriptedSessionError("the translator died");
        QList<TranslationResponse> responses;
        for (const TranslationRequest& request : requests) {
            // A dropped identifier makes the answer list shorter than the request list, with no
            // placeholder in its place.
            if (request.clientIdentifier && droppedIdentifiers.contains(*request.clientIdentifier))
                continue;
            // The identifier is echoed back unchanged, since it is what ties an answer to its
            // request once the order is changed.
            responses.append({request.clientIdentifier, request.sourceText,
                              answers.value(request.sourceText, request.sourceText.toUpper())});
        }
        // Four answers that fit no request: one without an identifier, one that is not a number,
        // one far beyond the handful of texts sent, and one negative.
        if (garbledExtras) {
            responses.append({std::nullopt, QString(), u"no id"_s});
            responses.append({u"x1"_s, QString(), u"not a number"_s});
            responses.append({u"99"_s, QString(), u"out of range"_s});
            responses.append({u"-1"_s, QString(), u"negative"_s});
        }
        if (reversed)
            std::reverse(responses.begin(), responses.end());
        co_return responses;
    }

    void cancel() override {}
};

// Keeps the progress pairs in call order, so a test can check both their values and how often
// progress was reported. The cancelled flag is plain data that a test sets beforehand or from the
// session's hook.
class RecordingRun final : public SubtitleCueTranslationRun {
public:
    bool cancelled = false;
    QList<std::pair<int, int>> phases;
    bool isCancelled() const override { return cancelled; }
    void setTranslatingPhase(int done, int total) override { phases.append({done, total}); }
};

// Each cue lasts one second, and the text is put in both as the single entry of the list and as
// the last field.
Cue translatorCue(const QString& text, std::optional<QString> speaker = std::nullopt, double start = 0) {
    return {start, start + 1, speaker, {text}, QString(), text};
}

QList<Cue> translatorCues(const QStringList& texts) {
    QList<Cue> cues;
    // The index becomes the start time, which lets a test see that a cue kept its own time through
    // translation.
    for (qsizetype i = 0; i < texts.size(); ++i)
        cues.append(translatorCue(texts[i], std::nullopt, double(i)));
    return cues;
}

// Runs one translation to its end on the caller's run. The run is passed as a weak pointer and
// must live until this returns; the caller keeps its share of the session to read the batches
// afterwards.
SubtitleExportDocument translated(const std::shared_ptr<ScriptedTranslationSession>& session, QList<Cue> cues,
                                  RecordingRun& run, int batchSize = 20) {
    const AppleSubtitleCueTranslator translator{session};
    return runTask(translator.translate(SubtitleExportDocument::Style::plainSRT, std::move(cues), true, batchSize,
                                        QPointer<SubtitleCueTranslationRun>(&run)));
}

QStringList sourceTextsOf(const SubtitleExportDocument& document) {
    QStringList texts;
    for (const Cue& cue : document.cues)
        texts.append(cue.sourceText);
    return texts;
}

TEST(AppleSubtitleCueTranslator, groupsCuesOfOneSentenceAndSpeaker) {
    const auto A = std::optional<QString>(u"Ann"_s);
    const auto B = std::optional<QString>(u"Bob"_s);
    struct Case {
        const char* name;
        QList<Cue> cues;
        QList<Group> expected;
    };
    QList<Cue> seven;
    // One speaker and no sentence end anywhere, so only the size limit can close a group: six cues
    // go in the first and the seventh starts another.
    for (int i = 0; i < 7; ++i)
        seven.append(translatorCue(u"and then"_s, A));
    // Expected groups are half-open index pairs, so {1, 3} holds cues 1 and 2. In the abbreviation
    // case "Dr." inside the first cue does not split it, but "Mrs." at the end of the second does
    // close the group, which gives {0, 2} and {2, 3}.
    const Case cases[] = {
        {"one sentence over three cues",
         {translatorCue(u"we went to"_s, A), translatorCue(u"the market and"_s, A),
          translatorCue(u"bought bread."_s, A)},
         {{0, 3}}},
        {"two speakers never share a group",
         {translatorCue(u"Hello there"_s, A), translatorCue(u"general Kenobi."_s, B)},
         {{0, 1}, {1, 2}}},
        {"a cue holding a sentence end and more stands alone",
         {translatorCue(u"It rains. Then"_s, A), translatorCue(u"we left"_s, A), translatorCue(u"home."_s, A)},
         {{0, 1}, {1, 3}}},
        {"the next cue with an inner end does not join",
         {translatorCue(u"So we"_s, A), translatorCue(u"left. And then"_s, A), translatorCue(u"slept."_s, A)},
         {{0, 1}, {1, 2}, {2, 3}}},
        {"a sentence end closes the group, closers skipped",
         {translatorCue(u"He said \"yes.\""_s, A), translatorCue(u"Fine"_s, A)},
         {{0, 1}, {1, 2}}},
        {"an abbreviation's full stop inside a cue is no inner end",
         {translatorCue(u"We met Dr. Smith and"_s, A), translatorCue(u"Mrs."_s, A), translatorCue(u"Jones."_s, A)},
         {{0, 2}, {2, 3}}},
        {"seven cues of one unfinished sentence", seven, {{0, 6}, {6, 7}}},
        {"the last cue alone", {translatorCue(u"Done."_s, A), translatorCue(u"and"_s, A)}, {{0, 1}, {1, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AppleSubtitleCueTranslator::cueGroups(c.cues), c.expected);
    }
}

TEST(AppleSubtitleCueTranslator, judgesSentenceEnds) {
    struct Case {
        QString text;
        bool ends;
        bool inner;
    };
    const Case cases[] = {
        {u"Hello."_s, true, false},
        {u"Really?\u201D "_s, true, false},
        {u"\u3002"_s, true, false},
        {u"\u0645\u0631\u062D\u0628\u0627\u061F"_s, true, false},
        {u"\u0928\u092E\u0938\u094D\u0924\u0947\u0964"_s, true, false},
        {u"Mr."_s, true, false},
        {u"\"')"_s, false, false},
        {QString(), false, false},
        {u"Yes! 3 more"_s, false, true},
        {u"\u4F60\u597D\u3002\u518D\u89C1"_s, false, true},
        {u"Wait... what"_s, false, true},
        {u"e.g. this"_s, false, false},
        {u"Stop. \u2014"_s, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(AppleSubtitleCueTranslator::endsSentence(c.text), c.ends);
        EXPECT_EQ(AppleSubtitleCueTranslator::hasInnerSentenceEnd(c.text), c.inner);
    }
}

TEST(AppleSubtitleCueTranslator, sendsAGroupAsOneTextAndSplitsItBack) {
    auto session = std::make_shared<ScriptedTranslationSession>();
    // The key is the three cue texts joined with single blanks, so this answer is found only if
    // the group is sent as one text.
    session->answers.insert(u"we went to the market and bought bread."_s,
                            u"fuimos al mercado y compramos pan."_s);
    RecordingRun run;
    const SubtitleExportDocument document = translated(
        session, translatorCues({u"we went to"_s, u"the market and"_s, u"bought bread."_s}), run);
    ASSERT_EQ(session->batches.size(), 1);
    EXPECT_EQ(session->batches[0], QStringList{u"we went to the market and bought bread."_s});
    const QStringList texts = sourceTextsOf(document);
    ASSERT_EQ(texts.size(), 3);
    // Only the joined pieces are checked, so this test fixes that no word is lost or moved, not
    // where the cuts fall.
    EXPECT_EQ(texts.join(u' '), u"fuimos al mercado y compramos pan."_s);
    // Progress counts cues, not texts sent: one answered text moves it from 0 to 3.
    EXPECT_EQ(run.phases, (QList<std::pair<int, int>>{{0, 3}, {3, 3}}));
}

TEST(AppleSubtitleCueTranslator, cutsNearCommasWithinTheTolerance) {
    // 61 characters: weights 10, 10 and 20 put the ideal cuts at 15.25 and
    // 30.5, where words start at 16 and 30; the words after the commas start
    // at 13 and 27, within the tolerance of max(3, 61 / 12) = 5.
    const QString text = u"aaaaaa bbbb, cc dddd eeee, ff gggg hhhh iiii jjjj kkkk lllll."_s;
    ASSERT_EQ(text.size(), 61);
    const std::optional<QStringList> pieces = AppleSubtitleCueTranslator::splitTranslation(text, {10, 10, 20});
    ASSERT_TRUE(pieces);
    // The starts after the commas lie 2.25 and 3.5 from the ideal cuts, so they win although the
    // starts at 16 and 30 are nearer. The comma stays with the piece before it.
    EXPECT_EQ(*pieces,
              (QStringList{u"aaaaaa bbbb,"_s, u"cc dddd eeee,"_s, u"ff gggg hhhh iiii jjjj kkkk lllll."_s}));

    // Without commas the cuts go to the word starts nearest the ideal
    // positions (14.75 and 29.5 of 59 characters).
    const QString plain = u"aaaaaa bbbb cc dddd eeee ff gggg hhhh iiii jjjj kkkk lllll"_s;
    const std::optional<QStringList> plainPieces = AppleSubtitleCueTranslator::splitTranslation(plain, {10, 10, 20});
    ASSERT_TRUE(plainPieces);
    // Words start at 15 and 28 here, 0.25 and 1.5 from the ideal positions, and no other word
    // start is nearer.
    EXPECT_EQ(*plainPieces,
              (QStringList{u"aaaaaa bbbb cc"_s, u"dddd eeee ff"_s, u"gggg hhhh iiii jjjj kkkk lllll"_s}));

    // A comma farther than the tolerance (max(3, 60 / 12) = 5) is passed over.
    const QString far = u"a, bbbbbbbbbbbbbbbbbb cccccccccc dddddddddddddddddddddddddd"_s;
    const std::optional<QStringList> farPieces = AppleSubtitleCueTranslator::splitTranslation(far, {1, 1});
    ASSERT_TRUE(farPieces);
    // The word after the comma starts at 3 while the middle is near 30, so the cut goes to the
    // last word's start instead.
    EXPECT_EQ(farPieces->first(), u"a, bbbbbbbbbbbbbbbbbb cccccccccc"_s);
}

TEST(AppleSubtitleCueTranslator, cutsJapaneseBetweenAParticleAndTheNextKanji) {
    // The twelve characters have their middle at 6, between a kanji and the particle after it. The
    // allowed places are 2 and 7, each after a particle and before a kanji, and 7 is nearer.
    const std::optional<QStringList> pieces =
        AppleSubtitleCueTranslator::splitTranslation(u"私は昨日東京へ行きました"_s, {1, 1});
    ASSERT_TRUE(pieces);
    EXPECT_EQ(*pieces, (QStringList{u"私は昨日東京へ"_s, u"行きました"_s}));

    const QList<QStringView> characters = graphemeClusters(u"私は昨日、東京へ");
    // A cut position is the index of the character that would begin the next piece. Position 2
    // follows a particle and 5 follows the comma; the particle at the very end offers none, as
    // nothing comes after it.
    EXPECT_EQ(AppleSubtitleCueTranslator::japaneseCutCandidates(characters), (QList<int>{2, 5}));
}

TEST(AppleSubtitleCueTranslator, neverCutsInsideANumber) {
    struct Case {
        QString text;
        int position;
        bool splits;
    };
    // The position is where the second piece would begin. A cut splits a number when digits stand
    // on both sides of it, directly or across one separator: "1,250" is refused both before and
    // after the comma. "a 1", "x.5" and "5." lack a digit on one side, so they may be cut there.
    const Case cases[] = {
        {u"12"_s, 1, true},           {u"1,250"_s, 1, true},      {u"1,250"_s, 2, true},
        {u"3.5"_s, 2, true},          {u"1 000"_s, 2, true},      {u"1\u00A0000"_s, 1, true},
        {u"a 1"_s, 2, false},         {u"1 a"_s, 2, false},       {u"1, a"_s, 3, false},
        {u"\u0661\u0662"_s, 1, true}, {u"x.5"_s, 2, false},       {u"5."_s, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString() + " at " + std::to_string(c.position));
        EXPECT_EQ(AppleSubtitleCueTranslator::splitsNumber(graphemeClusters(c.text), c.position), c.splits);
    }

    // The ideal cut of weights 18 and 11 lies inside "1 250 000".
    const QString text = u"the total was 1 250 000 euros"_s;
    // The text has 29 characters, so the ideal cut is at 18, inside "250". The starts at 16 and 20
    // would split the number, which leaves 14 and 24, and 14 is nearer.
    const std::optional<QStringList> pieces = AppleSubtitleCueTranslator::splitTranslation(text, {18, 11});
    ASSERT_TRUE(pieces);
    EXPECT_EQ(*pieces, (QStringList{u"the total was"_s, u"1 250 000 euros"_s}));
    // Nine characters put the ideal cut at 4, between the digits of "12". Position 3, just before
    // the number, is the nearest one that keeps it whole.
    const std::optional<QStringList> chinese =
        AppleSubtitleCueTranslator::splitTranslation(u"价格是12.50元"_s, {4, 5});
    ASSERT_TRUE(chinese);
    EXPECT_EQ(*chinese, (QStringList{u"价格是"_s, u"12.50元"_s}));
}

TEST(AppleSubtitleCueTranslator, refusesSplitsThatLeavePunctuationOnly) {
    // Three weights ask for three pieces, and these texts have just three blank-separated parts,
    // so a lone dash or exclamation mark would become a whole cue. No result is returned rather
    // than a piece without words.
    EXPECT_EQ(AppleSubtitleCueTranslator::splitTranslation(u"Hello \u2014 world"_s, {1, 1, 1}), std::nullopt);
    EXPECT_EQ(AppleSubtitleCueTranslator::splitTranslation(u"Yes ! !"_s, {1, 1, 1}), std::nullopt);
    EXPECT_EQ(AppleSubtitleCueTranslator::splitTranslation(u"OneWord"_s, {1, 1}), std::nullopt);
    EXPECT_EQ(AppleSubtitleCueTranslator::splitTranslation(u"  "_s, {1}), std::nullopt);
    // A single weight needs no cut, but the text is still tidied: outer blanks go and the double
    // blank becomes one. With nothing but blanks, as in the case above, even one piece is refused.
    EXPECT_EQ(AppleSubtitleCueTranslator::splitTranslation(u" one  two "_s, {4}), QStringList{u"one two"_s});
}

TEST(AppleSubtitleCueTranslator, translatesAGroupCueByCueWhenItsTranslationCannotBeSplit) {
    auto session = std::make_shared<ScriptedTranslationSession>();
    // Two cues need two pieces, but the only blank here would leave "!" alone in the second, so
    // the split is refused and both cues are sent again singly.
    session->answers.insert(u"so we went home."_s, u"Ja !"_s);
    session->answers.insert(u"so we"_s, u"also wir"_s);
    session->answers.insert(u"went home."_s, u"gingen heim."_s);
    RecordingRun run;
    const SubtitleExportDocument document = translated(session, translatorCues({u"so we"_s, u"went home."_s}), run);
    ASSERT_EQ(session->batches.size(), 2);
    // The second batch holds the cues' own texts, not the joined one.
    EXPECT_EQ(session->batches[1], (QStringList{u"so we"_s, u"went home."_s}));
    EXPECT_EQ(sourceTextsOf(document), (QStringList{u"also wir"_s, u"gingen heim."_s}));
    // The group counted nothing until its cues were done one by one.
    EXPECT_EQ(run.phases, (QList<std::pair<int, int>>{{0, 2}, {0, 2}, {2, 2}}));
}

TEST(AppleSubtitleCueTranslator, keepsTheWordsOfACueThatCameBackEmpty) {
    auto session = std::make_shared<ScriptedTranslationSession>();
    // An answer of blanks only counts as empty. "Bye." has no entry and comes back upper-cased,
    // which shows that the fallback touches one cue and not its neighbour.
    session->answers.insert(u"Hello."_s, u"  "_s);
    RecordingRun run;
    LogCapture log;
    const SubtitleExportDocument document = translated(session, translatorCues({u"Hello."_s, u"Bye."_s}), run);
    EXPECT_EQ(sourceTextsOf(document), (QStringList{u"Hello."_s, u"BYE."_s}));
    EXPECT_EQ(log.count(u"[SubtitleTranslation] 1 cue(s) came back empty and keep their original words"_s), 1);
}

TEST(AppleSubtitleCueTranslator, sendsBatchesOfTheBatchSizeAndReportsMonotoneProgress) {
    QStringList texts;
    // Each text is a full sentence, so each cue is its own group and the batch size alone decides
    // the split: 3, 3 and 1.
    for (int i = 0; i < 7; ++i)
        texts.append(u"Sentence %1."_s.arg(i));
    auto session = std::make_shared<ScriptedTranslationSession>();
    RecordingRun run;
    const SubtitleExportDocument document = translated(session, translatorCues(texts), run, 3);
    ASSERT_EQ(session->batches.size(), 3);
    EXPECT_EQ(session->batches[2], QStringList{u"Sentence 6."_s});
    // One report comes before the first batch and one after each batch, so three batches give four
    // pairs.
    EXPECT_EQ(run.phases, (QList<std::pair<int, int>>{{0, 7}, {3, 7}, {6, 7}, {7, 7}}));
    EXPECT_EQ(document.cues.size(), 7);
    EXPECT_EQ(document.cues[6].sourceText, u"SENTENCE 6."_s);
    EXPECT_EQ(document.cues[6].startTime, 6.0);

    // A batch size below one sends one text a batch.
    auto single = std::make_shared<ScriptedTranslationSession>();
    RecordingRun other;
    (void)translated(single, translatorCues(texts.mid(0, 2)), other, 0);
    EXPECT_EQ(single->batches.size(), 2);
}

TEST(AppleSubtitleCueTranslator, matchesAnswersByClientIdentifier) {
    auto session = std::make_shared<ScriptedTranslationSession>();
    // The answers arrive backwards with the unusable ones in front, so matching by position would
    // give wrong texts. The extras must be skipped without failing the call.
    session->reversed = true;
    session->garbledExtras = true;
    const AppleSubtitleCueTranslator translator{session};
    EXPECT_EQ(runTask(translator.translateTexts({u"a"_s, u"b"_s, u"c"_s})), (QStringList{u"A"_s, u"B"_s, u"C"_s}));

    // Two of the three requests still get an answer. The call must fail as a whole instead of
    // returning a short list, which would shift texts onto the wrong cues.
    session->droppedIdentifiers.insert(u"1"_s);
    // The error is caught and compared here because EXPECT_THROW would check its type but not
    // which kind it is.
    try {
        (void)runTask(translator.translateTexts({u"a"_s, u"b"_s, u"c"_s}));
        ADD_FAILURE() << "no error";
    } catch (const SubtitleTranslationExportError& error) {
        EXPECT_EQ(error, SubtitleTranslationExportError::incompleteResult());
    }
}

TEST(AppleSubtitleCueTranslator, endsAsCancelledWhenCancelledDuringTheFirstBatch) {
    auto session = std::make_shared<ScriptedTranslationSession>();
    RecordingRun run;
    // The flag is set while the first batch is out, and that batch still answers normally. With a
    // batch size of 1 the second sentence would need another batch, so the single recorded batch
    // shows that the run is asked again before more is sent or reported.
    session->duringBatch = [&run](int) { run.cancelled = true; };
    try {
        (void)translated(session, translatorCues({u"One."_s, u"Two."_s}), run, 1);
        ADD_FAILURE() << "no error";
    } catch (const SubtitleTranslationExportError& error) {
        EXPECT_EQ(error, SubtitleTranslationExportError::cancelled());
    }
    EXPECT_EQ(session->batches.size(), 1);
    EXPECT_EQ(run.phases, (QList<std::pair<int, int>>{{0, 2}}));

    // The session's own error from a batch the cancel ended reads as cancelled.
    auto dying = std::make_shared<ScriptedTranslationSession>();
    RecordingRun cancelling;
    dying->throwOnBatch = 0;
    // The hook runs before the throw, so the run is already cancelled when the session's error
    // arrives. With a run that is not cancelled, the same error passes through unchanged.
    dying->duringBatch = [&cancelling](int) { cancelling.cancelled = true; };
    EXPECT_THROW((void)translated(dying, translatorCues({u"One."_s}), cancelling), SubtitleTranslationExportError);
}

TEST(AppleSubtitleCueTranslator, endsAsCancelledBeforeAnyRequest) {
    const QList<Cue> cues = translatorCues({u"One."_s});
    struct Case {
        const char* name;
        bool runGone;
        bool runCancelled;
        bool stopRequested;
    };
    // Each row sets a single cause, so a failing row points to the one check that let a request
    // through.
    const Case cases[] = {{"run gone", true, false, false},
                          {"run cancelled", false, true, false},
                          {"task stopped", false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto session = std::make_shared<ScriptedTranslationSession>();
        auto run = std::make_unique<RecordingRun>();
        run->cancelled = c.runCancelled;
        // Taken while the run still exists; destroying the run below then turns this pointer null,
        // which is the state the first case needs.
        QPointer<SubtitleCueTranslationRun> weak(run.get());
        if (c.runGone)
            run.reset();
        // The stop is requested before the task starts. A token taken afterwards shares the
        // source's state and so reports it at once.
        std::stop_source stop;
        if (c.stopRequested)
            stop.request_stop();
        const AppleSubtitleCueTranslator translator{session};
        try {
            (void)runTask(translator.translate(SubtitleExportDocument::Style::plainVTT, cues, true, 20, weak,
                                               stop.get_token()));
            ADD_FAILURE() << "no error";
        } catch (const SubtitleTranslationExportError& error) {
            EXPECT_EQ(error, SubtitleTranslationExportError::cancelled());
        }
        // The cancelled error alone would not show when the check happened; the empty list shows
        // it came before the session was asked to translate.
        EXPECT_TRUE(session->batches.isEmpty());
    }
}

TEST(AppleSubtitleCueTranslator, passesTheSessionsErrorOnAndRefusesNoCues) {
    auto session = std::make_shared<ScriptedTranslationSession>();
    // The run is not cancelled here, so the session's error keeps its own type instead of being
    // reported as a cancel.
    session->throwOnBatch = 0;
    RecordingRun run;
    EXPECT_THROW((void)translated(session, translatorCues({u"One."_s}), run), ScriptedSessionError);

    auto idle = std::make_shared<ScriptedTranslationSession>();
    try {
        (void)translated(idle, {}, run);
        ADD_FAILURE() << "no error";
    } catch (const SubtitleTranslationExportError& error) {
        EXPECT_EQ(error, SubtitleTranslationExportError::nothingToTranslate());
    }
    EXPECT_TRUE(idle->batches.isEmpty());
}

TEST(AppleSubtitleCueTranslator, takesALanguageSampleOfAboutFourHundredCharacters) {
    // Nine texts with their blanks make 368 characters, still under four hundred, so a tenth is
    // added whole. The sample may run past the mark because a text is not cut to fit.
    const QString forty(40, u'w');
    QList<Cue> cues;
    for (int i = 0; i < 20; ++i)
        cues.append(translatorCue(forty));
    // Ten texts of 40 characters and nine blanks leave it at 409.
    EXPECT_EQ(AppleSubtitleCueTranslator::languageSample(cues).size(), 409);
    EXPECT_EQ(AppleSubtitleCueTranslator::languageSample(translatorCues({u"a"_s, u"b"_s})), u"a b"_s);
    // No cues give an empty sample, not an error.
    EXPECT_EQ(AppleSubtitleCueTranslator::languageSample({}), QString());
}

TEST(AppleSubtitleCueTranslator, errorsCompareByKindAndWriteText) {
    EXPECT_EQ(SubtitleTranslationExportError::writeFailed(u"disk full"_s),
              SubtitleTranslationExportError::writeFailed(u"disk full"_s));
    // Two errors of the same kind still differ when their details differ, so a test that compares
    // them also checks the detail.
    EXPECT_FALSE(SubtitleTranslationExportError::writeFailed(u"disk full"_s) ==
                 SubtitleTranslationExportError::writeFailed(u"read-only"_s));
    EXPECT_FALSE(SubtitleTranslationExportError::cancelled() == SubtitleTranslationExportError::incompleteResult());
    EXPECT_TRUE(SubtitleTranslationExportError::writeFailed(u"disk full"_s).userText().contains(u"disk full"_s));
    // The detail of a failed write can hold a file path. It is shown to the user but kept out of
    // the log text.
    EXPECT_FALSE(SubtitleTranslationExportError::writeFailed(u"/home/x"_s).logDetail().contains(u"/home/x"_s));
}

} // namespace
