#pragma once

#include "meeting/store/MeetingEchoFilter.h"
#include "platform/settings/SettingKey.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>
#include <QUuid>

#include <optional>

class Clock;
class SettingsStore;

// Removes microphone text that only echoes the far side: the loudspeakers'
// sound picked up again by the microphone of a user without headphones.
// Never fails. The coordinator and the store hold it as a `MeetingEchoFilter`; the text
// matching and the pass itself are pure static functions over values and a
// caller-owned memo, usable on any thread, one memo owner at a time.
class MeetingEchoSuppression : public MeetingEchoFilter {
public:
    // The user default that switches removal off (no settings control).
    static inline const SettingKey<bool> kDisabledSetting{QStringLiteral("meetingEchoSuppressionDisabled"), false};

    // --- Text matching --------------------------------------------------------------
    // Token texts compare as ids handed out by a memo's vocabulary.
    using TokenID = qint32;
    using TokenIDs = QList<TokenID>;

    // A half-open range [start, end): UTF-16 indices into a text, or indices
    // into a token list.
    struct Range {
        qsizetype start = 0;
        qsizetype end = 0;
        bool operator==(const Range&) const = default;
    };

    // One comparable word of a text: its folded, lower-cased letters and
    // digits, where it stands, and the sentence it belongs to. A character
    // of a script written without spaces (Chinese, Japanese, Thai, ...) is a
    // token of its own.
    struct Token {
        QString value;
        Range range;
        bool isUnspacedScript = false;
        qint64 sentence = 0;
        bool operator==(const Token&) const = default;
    };

    // A piece of a text judged on its own: at most 40 tokens of one
    // sentence. The spans of a text's units tile it whole, so the separators
    // after a unit's last token belong to that unit.
    struct UnitSpan {
        Range tokenRange;
        Range span;
        // An unspaced-script token counts half a word.
        double effectiveWords = 0;
        bool operator==(const UnitSpan&) const = default;
    };

    // A unit's tokens laid against remote tokens: which unit tokens found an
    // identical remote token, how many remote tokens the stretch skipped,
    // and where in the remote tokens the first match is.
    struct Alignment {
        QList<bool> matched;
        qint64 remoteSkips = 0;
        std::optional<qsizetype> remoteStart;
        bool operator==(const Alignment&) const = default;
    };

    // How strict a weak match is: `exact` asks for a contiguous identical
    // occurrence, `lenient` forgives one token.
    enum class Tier { exact, lenient };

    static QList<Token> tokenize(QStringView text);
    static QList<UnitSpan> unitSpans(QStringView text, const QList<Token>& tokens);
    // Whether enough of the unit's tokens occur anywhere in the haystack for
    // an alignment to be worth making.
    static bool passesPrecheck(const TokenIDs& unit, const TokenIDs& haystack);
    // The whole unit against any stretch of the haystack (an edit distance
    // with free start and end in the haystack); none when either is empty.
    static std::optional<Alignment> align(const TokenIDs& unit, const TokenIDs& haystack);
    static bool isStrongMatch(const Alignment& alignment);
    static bool isWeakMatch(const Alignment& alignment, Tier tier);
    // The longest run of unmatched tokens between the first and the last
    // matched one.
    static qsizetype longestInteriorGap(const QList<bool>& matched);
    // Whether a sentence ends after `character` (one user-perceived
    // character), given the character after it; an empty `next` is the end
    // of the text.
    static bool isSentenceBoundary(QStringView character, QStringView next);
    // The letters, marks and numbers of a text, in order.
    static QString alphanumericScalars(QStringView text);

    // --- The pass -------------------------------------------------------------------
    using Stats = MeetingEchoSuppressionStats;

    // Token texts and their ids, in order of first appearance from 0. Never
    // shrinks while its memo lives, so ids stay comparable across runs.
    struct Vocabulary {
        QHash<QString, TokenID> ids;
    };

    struct TokenizedSegment {
        QString text;
        QList<Token> tokens;
        // One per token.
        TokenIDs ids;
        bool operator==(const TokenizedSegment&) const = default;
    };

    // A unit's tokens and the remote segments its haystack was made of.
    struct AlignmentKey {
        TokenIDs unit;
        QList<QUuid> haystack;
        bool operator==(const AlignmentKey&) const = default;
    };

    // When a unit's first token was said: spread evenly over its segment
    // (`isFine`) for segments up to 12 s, else the segment's start.
    struct EstimatedTime {
        double seconds = 0;
        bool isFine = false;
        bool operator==(const EstimatedTime&) const = default;
    };

    enum class Verdict { kept, weakMatch, strongEcho, contextEcho };

    // One piece of microphone text under judgement.
    struct Unit {
        // Into the run's canonically ordered qualifying microphone segments.
        qsizetype orderIndex = 0;
        TokenIDs tokenIDs;
        double effectiveWords = 0;
        Range span;
        EstimatedTime time;
    };

    struct Result {
        QList<TranscriptSegment> segments;
        Stats stats;
        QList<MeetingSuppressedEchoSegment> suppressed;
    };

    // What the live panel keeps between refreshes of a growing transcript so
    // that each refresh redoes only what changed: token ids per segment (a
    // changed text is tokenised again) and alignments per unit and haystack.
    // Both caches are emptied whole above 20,000 entries. No lock: one owner
    // at a time.
    class Memo {
    public:
        // The segment's tokens and ids, from the cache while its text is the same.
        TokenizedSegment tokenize(const TranscriptSegment& segment);

        const Vocabulary& vocabulary() const { return m_vocabulary; }
        const QHash<QUuid, TokenizedSegment>& tokenCache() const { return m_tokenCache; }
        const QHash<AlignmentKey, std::optional<Alignment>>& alignmentCache() const { return m_alignmentCache; }

    private:
        friend class MeetingEchoSuppression;

        Vocabulary m_vocabulary;
        QHash<QUuid, TokenizedSegment> m_tokenCache;
        QHash<AlignmentKey, std::optional<Alignment>> m_alignmentCache;
    };

    // The pass over a meeting's whole segment list: the same segments in the
    // same order, without microphone text judged to be echo. `memo` none: a
    // fresh one for this run. Changes nothing but the memo.
    static Result suppress(const QList<TranscriptSegment>& segments, Memo* memo = nullptr);

    // Text worth judging or keeping: not empty once trimmed, not the
    // "(silence)" placeholder, and holding a letter.
    static bool isSubstantiveText(const QString& text);
};

size_t qHash(const MeetingEchoSuppression::AlignmentKey& key, size_t seed = 0);

// The pass as the program runs it at the end of a meeting and after a
// re-transcription: the switch read from the user defaults, the date of the
// receipt and record from the clock, one log line per pass.
class TextMatchingMeetingEchoSuppression final : public MeetingEchoSuppression {
public:
    TextMatchingMeetingEchoSuppression(const SettingsStore& defaults, const Clock& clock);
    MeetingEchoSuppressionOutcome apply(const QList<TranscriptSegment>& segments,
                                        MeetingEchoSuppressionPass pass) override;

private:
    const SettingsStore& m_defaults;
    const Clock& m_clock;
};

// Where the coordinator is given no suppression: the segments stay as they
// are and no record is made; the receipt says so with zero counts, and
// whether the user had switched suppression off.
class NullMeetingEchoSuppression final : public MeetingEchoSuppression {
public:
    NullMeetingEchoSuppression(const SettingsStore& defaults, const Clock& clock);
    MeetingEchoSuppressionOutcome apply(const QList<TranscriptSegment>& segments,
                                        MeetingEchoSuppressionPass pass) override;

private:
    const SettingsStore& m_defaults;
    const Clock& m_clock;
};

// The counts as the suppression's log lines show them.
QString describeEchoSuppressionStats(const MeetingEchoSuppressionStats& stats);
