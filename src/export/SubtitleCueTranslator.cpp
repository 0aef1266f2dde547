/*
 * Translates subtitle cues through a translation session and puts the words back onto the cues
 * they came from. cueGroups joins neighbouring cues that share a sentence, the groups are sent in
 * batches, and splitTranslation cuts each answer into one piece per cue, in proportion to the
 * length of the source cues. Groups whose answer cannot be cut go through a second pass, cue by
 * cue. The collected texts are applied to a SubtitleExportDocument at the end. Cancellation is
 * tested before and after each batch, and a thrown error ends the task without a document.
 */
#include "export/SubtitleCueTranslator.h"

#include "export/SubtitleCueText.h"

#include "core/GraphemeClusters.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "export/ExportPieces.h"
#include "export/SubtitleCueTranslationError.h"
#include "text/SentenceBoundaryRules.h"
#include "text/SubtitleCueBuilder.h"
#include "text/TextAlignment.h"
#include "text/TextCharacters.h"
#include "text/TimestampedTranscriptLines.h"
#include "translation/TranslationFramework.h"

#include <unicode/uchar.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

using TranslatedCue = SubtitleExportDocument::Cue;

constexpr auto kCueTranslationTag = u"SubtitleTranslation";
constexpr int kCueGroupLargest = 6;
constexpr qsizetype kLanguageSampleLength = 400;

constexpr char32_t kCueClosers[] = {0x0022, 0x0027, 0x201D, 0x2019, 0x00BB, 0x0029,
                                    0xFF09, 0x005D, 0x300D, 0x300F, 0x3011, 0x300B};
constexpr char32_t kCueExtraSentenceEnders[] = {0x061F, 0x06D4, 0x0964, 0x0965};
constexpr char32_t kCueSentenceEnders[] = {0x002E, 0x0021, 0x003F, 0x3002, 0xFF01, 0xFF1F, 0x2026, 0xFF61};
constexpr char32_t kCueBreakAfterMarks[] = {0x002C, 0x003B, 0x003A, 0x002E, 0x0021, 0x003F, 0x2026,
                                            0x2014, 0x061F, 0x06D4, 0x0964, 0x060C, 0xFF0C, 0x3001,
                                            0xFF1B, 0xFF1A, 0x3002, 0xFF01, 0xFF1F, 0x0029, 0xFF09,
                                            0x300D, 0x300F, 0x201D, 0x2019, 0x00BB, 0x3011, 0x300B};
// No piece may begin with one of these; filterCutCandidates drops the cut before them.
constexpr char32_t kCueNoLineStartMarks[] = {0x002C, 0x003B, 0x003A, 0x002E, 0x0021, 0x003F, 0x2026, 0x0029,
                                             0x00BB, 0x0025, 0x061F, 0x06D4, 0x0964, 0x060C, 0xFF0C, 0x3001,
                                             0xFF1B, 0xFF1A, 0x3002, 0xFF01, 0xFF1F, 0xFF09, 0x300D, 0x300F,
                                             0x201D, 0x2019, 0x3011, 0x300B, 0x30FC};
// Marks that can stand inside a number, as in 1,000 or 10 000; the blank is one of them.
constexpr char32_t kCueNumberJoiners[] = {0x0020, 0x002E, 0x002C, 0x00A0, 0x202F, 0x0027, 0x2019};

// A character is one of the set's marks when it is that one scalar: a mark
// carrying a combining mark is another character.
template <std::size_t N>
bool isCueMark(QStringView character, const char32_t (&set)[N]) {
    if (!isSingleScalar(character))
        return false;
    const char32_t scalar = firstScalar(character);
    return std::find(std::begin(set), std::end(set), scalar) != std::end(set);
}

bool isCueKanaScalar(char32_t s) {
    return s >= 0x3040 && s <= 0x30FF;
}
bool isCueHiraganaScalar(char32_t s) {
    return s >= 0x3040 && s <= 0x309F;
}
// 0x30FC is left out although isCueKanaScalar counts it, so it is not seen as the start of a new
// word after Hiragana.
bool isCueKanjiOrKatakanaScalar(char32_t s) {
    return (s >= 0x4E00 && s <= 0x9FFF) || (s >= 0x3400 && s <= 0x4DBF) || (s >= 0xF900 && s <= 0xFAFF) ||
           (s >= 0x30A0 && s <= 0x30FF && s != 0x30FC);
}
bool isCueCJKOrKanaScalar(char32_t s) {
    return (s >= 0x4E00 && s <= 0x9FFF) || (s >= 0x3040 && s <= 0x30FF) || (s >= 0x3400 && s <= 0x4DBF) ||
           (s >= 0xF900 && s <= 0xFAFF);
}
bool isCueThaiLikeScalar(char32_t s) {
    return (s >= 0x0E00 && s <= 0x0EFF) || (s >= 0x1000 && s <= 0x109F) || (s >= 0x1780 && s <= 0x17FF);
}

QList<char32_t> cueScalars(QStringView text) {
    QList<char32_t> scalars;
    const QList<uint> ucs4 = text.toUcs4();
    scalars.reserve(ucs4.size());
    for (uint scalar : ucs4)
        scalars.append(scalar);
    return scalars;
}

template <typename Test>
bool anyCueScalar(QStringView text, Test test) {
    const QList<char32_t> scalars = cueScalars(text);
    return std::any_of(scalars.begin(), scalars.end(), test);
}

template <typename Test>
bool everyCueScalar(QStringView text, Test test) {
    const QList<char32_t> scalars = cueScalars(text);
    // all_of is true for an empty list; the first test makes empty text fail instead.
    return !scalars.isEmpty() && std::all_of(scalars.begin(), scalars.end(), test);
}

// A character with a Unicode numeric value (by its first scalar).
bool isCueNumberCharacter(QStringView character) {
    return !character.isEmpty() &&
           u_getIntPropertyValue(static_cast<UChar32>(firstScalar(character)), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isCueAsciiLetterOrDigit(QStringView character) {
    if (character.size() != 1)
        return false;
    const char16_t c = character[0].unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool isCueBlank(QStringView character) {
    return character == u" ";
}

// The sentence-end judgement of one character of the list: an extra ender,
// an ender other than the full stop, or a full stop the sentence rules take
// as the end of a sentence.
bool qualifiesAsCueSentenceEnd(const QList<QStringView>& characters, qsizetype index) {
    const QStringView character = characters[index];
    if (isCueMark(character, kCueExtraSentenceEnders))
        return true;
    if (!isCueMark(character, kCueSentenceEnders))
        return false;
    if (character != u".")
        return true;
    return SentenceBoundaryRules::isSentenceEnd(character, characters, index);
}

// Code-unit positions of the text's characters, for word starts that ICU
// gives in code units.
QList<int> cueWordStartCharacters(QStringView text) {
    // lower_bound needs the ascending boundaries, and the offset it finds is the character index.
    // A word start inside a character is dropped, since no cut can be made there.
    const QList<qsizetype> boundaries = graphemeClusterBoundaries(text);
    QList<int> starts;
    for (const qsizetype start : SubtitleCueText::wordTokenStarts(text)) {
        const auto found = std::lower_bound(boundaries.begin(), boundaries.end(), start);
        if (found != boundaries.end() && *found == start)
            starts.append(int(found - boundaries.begin()));
    }
    return starts;
}

// A run that no longer exists counts as cancelled, and so does a null one from the caller: without
// a live run the translation stops at its first batch.
bool cueRunIsGoneOrCancelled(const QPointer<SubtitleCueTranslationRun>& run, const std::stop_token& stop) {
    return !run || run->isCancelled() || stop.stop_requested();
}

void throwIfCueRunCancelled(const QPointer<SubtitleCueTranslationRun>& run, const std::stop_token& stop) {
    if (cueRunIsGoneOrCancelled(run, stop))
        throw SubtitleTranslationExportError::cancelled();
}

std::optional<qsizetype> cueClientPosition(const std::optional<QString>& identifier, qsizetype count) {
    if (!identifier)
        return std::nullopt;
    static const QRegularExpression kWholeNumber(u"\\A[+-]?[0-9]+\\z"_s);
    if (!kWholeNumber.match(*identifier).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = identifier->toLongLong(&ok);
    // With a count of 3, "+2" gives 2, while "3" and "-1" give none.
    if (!ok || value < 0 || value >= count)
        return std::nullopt;
    return qsizetype(value);
}

// Sends each text with its index as identifier and returns the translations in the order of the
// texts. The coroutine's own shared pointer keeps the session alive while the task waits.
QCoro::Task<QStringList> translateCueBatch(std::shared_ptr<TranslationSession> session, QStringList texts) {
    QList<TranslationRequest> requests;
    requests.reserve(texts.size());
    for (qsizetype i = 0; i < texts.size(); ++i)
        requests.append(TranslationRequest{texts[i], QString::number(i)});
    const QList<TranslationResponse> responses = co_await session->translations(std::move(requests));
    // Answers are placed by identifier, not by arrival. Unknown identifiers are ignored, and of
    // two answers for one text the later wins.
    QList<std::optional<QString>> placed(texts.size());
    for (const TranslationResponse& response : responses) {
        if (const std::optional<qsizetype> position = cueClientPosition(response.clientIdentifier, texts.size()))
            placed[*position] = response.targetText;
    }
    QStringList translations;
    translations.reserve(texts.size());
    for (const std::optional<QString>& text : std::as_const(placed)) {
        // One text without an answer fails the whole batch: three texts answered for 0 and 2 throw
        // here. An empty answer still counts as one; takeSingle deals with it.
        if (!text)
            throw SubtitleTranslationExportError::incompleteResult();
        translations.append(*text);
    }
    co_return translations;
}

// One batch, with the cancellation test on both sides: a batch that the
// run's cancel ended with the session's own error still ends as cancelled.
QCoro::Task<QStringList> translateCheckedCueBatch(std::shared_ptr<TranslationSession> session, QStringList texts,
                                                  QPointer<SubtitleCueTranslationRun> run, std::stop_token stop) {
    throwIfCueRunCancelled(run, stop);
    // Read before texts is moved from below.
    const qsizetype count = texts.size();
    std::optional<QStringList> translations;
    try {
        translations = co_await translateCueBatch(std::move(session), std::move(texts));
    } catch (...) {
        throwIfCueRunCancelled(run, stop);
        throw;
    }
    // An answer that arrives after the cancel is thrown away.
    throwIfCueRunCancelled(run, stop);
    if (translations->size() != count)
        throw SubtitleTranslationExportError::incompleteResult();
    co_return *translations;
}

// The share of a cue in its group: its characters without whitespace, so "Hi you" weighs 5. It is
// at least 1, even for an empty cue, and the upper limit keeps the conversion to int in range.
int cueWeight(const QString& text) {
    return std::max(1, int(std::min<qsizetype>(countNonWhitespaceCharacters(text), std::numeric_limits<int>::max())));
}

// Fills one slot of results per cue: first from the groups, then cue by cue for the groups that
// could not be split. done counts cues, not groups, and reaches total when both passes are over.
// The arguments are taken by value, as they must live across the waits.
QCoro::Task<SubtitleExportDocument> translateCueDocument(std::shared_ptr<TranslationSession> session,
                                                         SubtitleExportDocument::Style style,
                                                         QList<TranslatedCue> cues,
                                                         bool hadSourcePieces, int batchSize,
                                                         QPointer<SubtitleCueTranslationRun> run,
                                                         std::stop_token stop) {
    if (cues.isEmpty())
        throw SubtitleTranslationExportError::nothingToTranslate();
    // With 0 or less the loops below would not advance.
    const int batch = std::max(1, batchSize);
    const int total = int(cues.size());
    const QList<AppleSubtitleCueTranslator::CueGroup> groups = AppleSubtitleCueTranslator::cueGroups(cues);
    QList<std::optional<QString>> results(cues.size());
    QList<int> fallback;
    int done = 0;
    int emptyCount = 0;
    if (run)
        run->setTranslatingPhase(0, total);

    // For a cue that was sent alone. A translation of nothing but whitespace keeps the source
    // words, so the cue does not lose its text.
    const auto takeSingle = [&](int cue, const QString& translation) {
        if (SubtitleCueBuilder::collapseWhitespace(translation).isEmpty()) {
            results[cue] = cues[cue].sourceText;
            ++emptyCount;
        } else {
            results[cue] = translation;
        }
    };

    // A batch is measured in groups: a size of 4 can cover up to 24 cues.
    for (qsizetype next = 0; next < groups.size(); next += batch) {
        const qsizetype end = std::min<qsizetype>(groups.size(), next + batch);
        QStringList texts;
        for (qsizetype g = next; g < end; ++g) {
            QStringList sources;
            for (int i = groups[g].start; i < groups[g].end; ++i)
                sources.append(cues[i].sourceText);
            texts.append(joinPieces(sources));
        }
        const QStringList translations = co_await translateCheckedCueBatch(session, texts, run, stop);
        for (qsizetype g = next; g < end; ++g) {
            const AppleSubtitleCueTranslator::CueGroup& group = groups[g];
            const QString& translation = translations[g - next];
            if (group.end - group.start == 1) {
                takeSingle(group.start, translation);
                ++done;
                continue;
            }
            QList<int> weights;
            for (int i = group.start; i < group.end; ++i)
                weights.append(cueWeight(cues[i].sourceText));
            // None when the text is blank, has too few places to cut or would leave a piece
            // without words.
            const std::optional<QStringList> pieces =
                AppleSubtitleCueTranslator::splitTranslation(translation, weights);
            if (!pieces) {
                // The whole group goes to the second pass and is left out of done for now, so no
                // cue is counted twice.
                for (int i = group.start; i < group.end; ++i)
                    fallback.append(i);
                continue;
            }
            for (int i = group.start; i < group.end; ++i)
                results[i] = (*pieces)[i - group.start];
            done += group.end - group.start;
        }
        if (run)
            run->setTranslatingPhase(done, total);
    }

    // Each cue is its own text here, so the answer needs no cutting. What is lost is the context
    // of the neighbouring cues.
    if (!fallback.isEmpty()) {
        throwIfCueRunCancelled(run, stop);
        for (qsizetype next = 0; next < fallback.size(); next += batch) {
            const qsizetype end = std::min<qsizetype>(fallback.size(), next + batch);
            QStringList texts;
            for (qsizetype k = next; k < end; ++k)
                texts.append(cues[fallback[k]].sourceText);
            const QStringList translations = co_await translateCheckedCueBatch(session, texts, run, stop);
            for (qsizetype k = next; k < end; ++k)
                takeSingle(fallback[k], translations[k - next]);
            done += int(end - next);
            if (run)
                run->setTranslatingPhase(done, total);
        }
    }

    if (emptyCount > 0) {
        logLine(kCueTranslationTag,
                QString::number(emptyCount) + u" cue(s) came back empty and keep their original words"_s);
    }
    QStringList texts;
    texts.reserve(results.size());
    for (const std::optional<QString>& result : std::as_const(results))
        texts.append(result.value_or(QString()));
    // The cues are read up to the last batch and are given away only here.
    const SubtitleExportDocument document{style, std::move(cues), hadSourcePieces};
    co_return document.applyingTranslations(texts);
}

} // namespace

QCoro::Task<SubtitleExportDocument> AppleSubtitleCueTranslator::translate(SubtitleExportDocument::Style style,
                                                                          QList<SubtitleExportDocument::Cue> cues,
                                                                          bool hadSourcePieces, int batchSize,
                                                                          QPointer<SubtitleCueTranslationRun> run,
                                                                          std::stop_token stop) const {
    // Not a coroutine itself: the task must not hold this translator.
    return translateCueDocument(session, style, std::move(cues), hadSourcePieces, batchSize, std::move(run),
                             std::move(stop));
}

// Plain use of the session: no groups, no cancellation test, no replacement for empty answers.
QCoro::Task<QStringList> AppleSubtitleCueTranslator::translateTexts(QStringList texts) const {
    return translateCueBatch(session, std::move(texts));
}

// The length is tested before a cue is added and cues are taken whole, so the sample can run past
// the limit: 390 characters and a cue of 50 give 441 with the blank. Short input simply gives all
// its text.
QString AppleSubtitleCueTranslator::languageSample(const QList<SubtitleExportDocument::Cue>& cues) {
    QString sample;
    for (const TranslatedCue& cue : cues) {
        if (userPerceivedCharacterCount(sample) >= kLanguageSampleLength)
            break;
        if (!sample.isEmpty())
            sample += u' ';
        sample += cue.sourceText;
    }
    return sample;
}

// Trims, steps back over closing quotes and brackets and judges the character found: for a quoted
// "Stop!" that is the exclamation mark. Empty text, or closers alone, is no sentence end.
bool AppleSubtitleCueTranslator::endsSentence(QStringView text) {
    const QList<QStringView> characters = graphemeClusters(trimmedWhitespace(text));
    qsizetype index = characters.size() - 1;
    while (index >= 0 && isCueMark(characters[index], kCueClosers))
        --index;
    return index >= 0 && qualifiesAsCueSentenceEnd(characters, index);
}

// True when a sentence ends before the last letter or number, so that more words follow: "Yes! Go"
// is true, "Go now!" is false. Text without a letter or number is false.
bool AppleSubtitleCueTranslator::hasInnerSentenceEnd(QStringView text) {
    const QList<QStringView> characters = graphemeClusters(text);
    qsizetype lastWordCharacter = -1;
    for (qsizetype i = characters.size() - 1; i >= 0; --i) {
        if (TextAlignment::isLetterOrNumber(characters[i])) {
            lastWordCharacter = i;
            break;
        }
    }
    for (qsizetype i = 0; i < lastWordCharacter; ++i) {
        if (qualifiesAsCueSentenceEnd(characters, i))
            return true;
    }
    return false;
}

// Ranges are half-open, follow each other without gaps and hold at least one cue. The cues "We
// will", "go home!" and "Why?" give 0 to 2 and 2 to 3, since the second cue ends the sentence.
QList<AppleSubtitleCueTranslator::CueGroup>
AppleSubtitleCueTranslator::cueGroups(const QList<SubtitleExportDocument::Cue>& cues) {
    QList<CueGroup> groups;
    const int count = int(cues.size());
    int start = 0;
    while (start < count) {
        int end = start + 1;
        if (!hasInnerSentenceEnd(cues[start].sourceText)) {
            // Grows while the cue taken last leaves its sentence open. The next cue must have the
            // same speaker and no sentence end inside, or the split could put one speaker's words
            // on another's cue.
            while (end < count && end - start < kCueGroupLargest && !endsSentence(cues[end - 1].sourceText) &&
                   cues[end].speakerName == cues[start].speakerName && !hasInnerSentenceEnd(cues[end].sourceText))
                ++end;
        }
        groups.append({start, end});
        start = end;
    }
    return groups;
}

// position is the character a piece would begin with. In 1,000 a cut before the comma, after it or
// between two zeros counts as splitting.
bool AppleSubtitleCueTranslator::splitsNumber(const QList<QStringView>& characters, int position) {
    const qsizetype p = position;
    if (p <= 0 || p >= characters.size())
        return false;
    const QStringView before = characters[p - 1];
    const QStringView at = characters[p];
    if (isCueNumberCharacter(before) && isCueNumberCharacter(at))
        return true;
    if (p >= 2 && isCueMark(before, kCueNumberJoiners) && isCueNumberCharacter(at) &&
        isCueNumberCharacter(characters[p - 2]))
        return true;
    return p + 1 < characters.size() && isCueNumberCharacter(before) && isCueMark(at, kCueNumberJoiners) &&
           isCueNumberCharacter(characters[p + 1]);
}

QList<int> AppleSubtitleCueTranslator::filterCutCandidates(const QList<int>& candidates,
                                                           const QList<QStringView>& characters) {
    const qsizetype count = characters.size();
    // The set sorts the positions and drops repeats; splitTranslation relies on both when it walks
    // the candidates by index.
    std::set<int> kept;
    for (int p : candidates) {
        if (p <= 0 || p >= count)
            continue;
        const QStringView at = characters[p];
        if (isWhitespaceCharacter(at) || isCueMark(at, kCueNoLineStartMarks) || splitsNumber(characters, p))
            continue;
        kept.insert(p);
    }
    return QList<int>(kept.begin(), kept.end());
}

// Cuts after a mark, or where Hiragana passes into Kanji or Katakana, which is often where a
// phrase begins. Kanji, Hiragana, Kanji, Hiragana gives one cut, at 2.
QList<int> AppleSubtitleCueTranslator::japaneseCutCandidates(const QList<QStringView>& characters) {
    QList<int> candidates;
    for (int p = 1; p < int(characters.size()); ++p) {
        const QStringView before = characters[p - 1];
        if (isCueMark(before, kCueBreakAfterMarks) ||
            (anyCueScalar(characters[p], isCueKanjiOrKatakanaScalar) && everyCueScalar(before, isCueHiraganaScalar)))
            candidates.append(p);
    }
    return filterCutCandidates(candidates, characters);
}

// Word mode gives the positions after blanks, plus ICU's word starts for scripts that do without
// them. Character mode allows a cut between nearly all characters, but acts as word mode for text
// that has no CJK or kana or that has Thai-like letters.
QList<int> AppleSubtitleCueTranslator::cutCandidates(QStringView text, const QList<QStringView>& characters,
                                                     CutMode mode) {
    const int count = int(characters.size());
    if (count < 2)
        return {};
    const bool thaiLike = anyCueScalar(text, isCueThaiLikeScalar);
    const bool cjkOrKana = anyCueScalar(text, isCueCJKOrKanaScalar);
    QList<int> candidates;
    if (mode == CutMode::character && cjkOrKana && !thaiLike) {
        for (int p = 1; p < count; ++p) {
            // Keeps a run of ASCII letters or digits whole, such as a Latin name inside Chinese
            // text.
            if (!(isCueAsciiLetterOrDigit(characters[p - 1]) && isCueAsciiLetterOrDigit(characters[p])))
                candidates.append(p);
        }
        return filterCutCandidates(candidates, characters);
    }
    if (thaiLike || cjkOrKana)
        candidates = cueWordStartCharacters(text);
    for (int p = 1; p < count; ++p) {
        if (isCueBlank(characters[p - 1]))
            candidates.append(p);
    }
    return filterCutCandidates(candidates, characters);
}

// Chooses the cuts from left to right, each near the share of the text that the weights give it,
// and returns one piece per weight or none.
std::optional<QStringList> AppleSubtitleCueTranslator::splitTranslation(const QString& text,
                                                                        const QList<int>& weights) {
    const QString collapsed = SubtitleCueBuilder::collapseWhitespace(text);
    if (collapsed.isEmpty())
        return std::nullopt;
    if (weights.size() < 2)
        return QStringList{collapsed};
    // The characters are views into collapsed, which has to stay alive and unchanged until the
    // pieces are built.
    const QList<QStringView> characters = graphemeClusters(collapsed);
    const int t = int(characters.size());
    const int n = int(weights.size());
    const int cuts = n - 1;

    QList<int> candidates;
    if (anyCueScalar(collapsed, isCueKanaScalar))
        candidates = japaneseCutCandidates(characters);
    // Each attempt replaces the list of the one before and is made only when that has fewer places
    // than cuts. Character cuts come last, since they can fall inside a word.
    if (candidates.size() < cuts)
        candidates = cutCandidates(collapsed, characters, CutMode::word);
    if (candidates.size() < cuts && anyCueScalar(collapsed, isCueCJKOrKanaScalar))
        candidates = cutCandidates(collapsed, characters, CutMode::character);
    if (candidates.size() < cuts)
        return std::nullopt;

    QList<long long> counted;
    long long totalWeight = 0;
    for (int weight : weights) {
        // Raised to at least 1, so the total cannot be zero when it divides below.
        counted.append(std::max(1, weight));
        totalWeight += counted.last();
    }
    // How far a cut may move to reach a mark, in characters: 60 characters for 2 cues give 7,
    // short texts give 3.
    const int tolerance = std::max(3, t / (4 * n));

    const auto followsBreakMark = [&](int p) {
        // Steps back over blanks: in "yes, we" the cut at 5 finds the comma at 3.
        qsizetype i = p - 1;
        while (i >= 0 && isWhitespaceCharacter(characters[i]))
            --i;
        return i >= 0 && isCueMark(characters[i], kCueBreakAfterMarks);
    };

    QList<int> chosen;
    long long accumulated = 0;
    qsizetype previous = -1;
    for (int k = 1; k <= cuts; ++k) {
        accumulated += counted[k - 1];
        // Where this cut would fall by weight alone: 40 characters with weights 10 and 30 give 10.
        const double ideal = double(t) * double(accumulated) / double(totalWeight);
        const qsizetype first = previous + 1;
        // Leaves one candidate for each cut still to come: with 5 candidates and 3 cuts the first
        // cut may take index 0 to 2. As there are at least as many candidates as cuts, the range
        // is not empty and best gets set.
        const qsizetype last = candidates.size() - 1 - (cuts - k);
        qsizetype best = -1;
        qsizetype bestNearMark = -1;
        for (qsizetype c = first; c <= last; ++c) {
            const double distance = std::abs(candidates[c] - ideal);
            if (best < 0 || distance < std::abs(candidates[best] - ideal))
                best = c;
            if (distance <= tolerance && followsBreakMark(candidates[c]) &&
                (bestNearMark < 0 || distance < std::abs(candidates[bestNearMark] - ideal)))
                bestNearMark = c;
        }
        // A place after a mark wins over a nearer one: with an ideal of 20 and a tolerance of 3,
        // 22 after a comma beats 20. On a tie the earlier candidate stays.
        previous = bestNearMark >= 0 ? bestNearMark : best;
        chosen.append(candidates[previous]);
    }

    QStringList pieces;
    int from = 0;
    chosen.append(t);
    for (int to : std::as_const(chosen)) {
        QString piece;
        for (int i = from; i < to; ++i)
            piece += characters[i];
        piece = trimmedBlanks(piece).toString();
        const QList<QStringView> pieceCharacters = graphemeClusters(piece);
        // One piece of punctuation alone rejects the whole split, and the caller then sends the
        // cues one by one.
        if (std::none_of(pieceCharacters.begin(), pieceCharacters.end(),
                         [](QStringView c) { return TextAlignment::isLetterOrNumber(c); }))
            return std::nullopt;
        pieces.append(piece);
        from = to;
    }
    return pieces;
}
