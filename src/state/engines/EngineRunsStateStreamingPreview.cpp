// The live preview of a streamed transcription: the segments received so far,
// the plain and timestamped texts rebuilt from them, and their throttled
// publication to the views and into the note. GUI thread only.
#include "state/engines/EngineRunsState.h"

#include "state/VirevidState.h"

#include "state/ProgressTicker.h"
#include "core/Log.h"
#include "core/Redaction.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "recognition/virevid/VirevidTranscriptText.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

// A CJK segment longer than this (hundredths of a second) opens a paragraph.
constexpr qint64 kLongCJKSegment = 500;
// From this many characters on, a paragraph ends after a finished sentence.
constexpr qsizetype kLongParagraph = 250;
constexpr QStringView kParagraphBreak = u"\n\n";
constexpr QStringView kSpace = u" ";
constexpr QStringView kNoSeparator = u"";

// What the rebuild needs to know of a segment's processed text, found in one
// pass since it runs over every segment at every rebuild.
struct TextScan {
    // Kana or a CJK ideograph; all in the BMP, so no surrogate is one.
    bool containsCJK = false;
    // Every code unit is a user-perceived character of its own.
    bool unitsAreCharacters = true;
};

bool isCJKUnit(char16_t unit) {
    return (unit >= 0x3040 && unit <= 0x30FF) || (unit >= 0x3400 && unit <= 0x4DBF) ||
           (unit >= 0x4E00 && unit <= 0x9FFF);
}

// A code unit that is a whole user-perceived character whatever stands beside
// it: no mark, joiner, selector, control or surrogate, and nothing that joins
// a neighbour (Hangul jamo, the combining kana sound marks).
bool isStandaloneUnit(char16_t unit) {
    return (unit >= 0x20 && unit <= 0x7E) || (unit >= 0xA0 && unit <= 0xFF && unit != 0xAD) ||
           (unit >= 0x3000 && unit <= 0x3029) || (unit >= 0x3030 && unit <= 0x303F) ||
           (unit >= 0x3041 && unit <= 0x3096) || (unit >= 0x309B && unit <= 0x30FF) ||
           (unit >= 0x3400 && unit <= 0x4DBF) || (unit >= 0x4E00 && unit <= 0x9FFF) ||
           (unit >= 0xFF01 && unit <= 0xFF9D);
}

TextScan scan(const QString& text) {
    TextScan result;
    const char16_t* unit = reinterpret_cast<const char16_t*>(text.utf16());
    const char16_t* const end = unit + text.size();
    for (; unit != end; ++unit) {
        // ASCII first: it is most of what is recognised.
        if (*unit < 0x80) {
            result.unitsAreCharacters = result.unitsAreCharacters && *unit >= 0x20 && *unit != 0x7F;
            continue;
        }
        result.containsCJK = result.containsCJK || isCJKUnit(*unit);
        result.unitsAreCharacters = result.unitsAreCharacters && isStandaloneUnit(*unit);
    }
    return result;
}

// User-perceived characters. Recognised speech is nearly always plain Latin or
// CJK text, counted without running the break rules.
qsizetype characterCount(const QString& text, const TextScan& scanned) {
    return scanned.unitsAreCharacters ? text.size() : userPerceivedCharacterCount(text);
}

// "[t0 --> t1]  " of a timestamped line.
void appendLineFrame(QString& out, qint64 t0, qint64 t1) {
    out += u'[';
    out += VirevidTranscriptText::timeStamp(t0);
    out += QStringView(u" --> ");
    out += VirevidTranscriptText::timeStamp(t1);
    out += QStringView(u"]  ");
}

// The stored segments in index order. Indices come from the engine, one after
// another, so they are placed by index in one pass; a sparse set is sorted.
std::vector<const StreamingSegmentInfo*> segmentsInOrder(const QHash<qint64, StreamingSegmentInfo>& segments) {
    std::vector<const StreamingSegmentInfo*> ordered;
    if (segments.isEmpty())
        return ordered;
    qint64 lowest = std::numeric_limits<qint64>::max();
    qint64 highest = std::numeric_limits<qint64>::min();
    for (auto entry = segments.cbegin(); entry != segments.cend(); ++entry) {
        lowest = std::min(lowest, entry.key());
        highest = std::max(highest, entry.key());
    }
    // Unsigned, so that no pair of indices overflows.
    const quint64 span = static_cast<quint64>(highest) - static_cast<quint64>(lowest);
    if (span < 2 * static_cast<quint64>(segments.size())) {
        std::vector<const StreamingSegmentInfo*> slots(static_cast<size_t>(span) + 1, nullptr);
        for (auto entry = segments.cbegin(); entry != segments.cend(); ++entry)
            slots[static_cast<size_t>(static_cast<quint64>(entry.key()) - static_cast<quint64>(lowest))] =
                &entry.value();
        ordered.reserve(static_cast<size_t>(segments.size()));
        std::copy_if(slots.begin(), slots.end(), std::back_inserter(ordered),
                     [](const StreamingSegmentInfo* segment) { return segment != nullptr; });
        return ordered;
    }
    std::vector<std::pair<qint64, const StreamingSegmentInfo*>> keyed;
    keyed.reserve(static_cast<size_t>(segments.size()));
    for (auto entry = segments.cbegin(); entry != segments.cend(); ++entry)
        keyed.emplace_back(entry.key(), &entry.value());
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    ordered.reserve(keyed.size());
    for (const auto& [index, segment] : keyed)
        ordered.push_back(segment);
    return ordered;
}

// The sentence ends after which a long paragraph is closed.
bool endsSentence(QStringView text) {
    while (!text.isEmpty() && (text.back() == u' ' || text.back() == u'\t'))
        text.chop(1);
    if (text.isEmpty())
        return false;
    switch (text.back().unicode()) {
    case u'.':
    case u'\u3002':
    case u'!':
    case u'\uFF01':
    case u'?':
    case u'\uFF1F':
    case u'\u2026':
    case u'\u22EF':
        return true;
    default:
        return false;
    }
}

// The first note with the id that is not in the Recycle Bin.
Message* liveNote(const QList<std::shared_ptr<Message>>& notes, const QUuid& id) {
    for (const std::shared_ptr<Message>& note : notes) {
        if (note->id() == id && !note->isDeleted())
            return note.get();
    }
    return nullptr;
}

} // namespace

void EngineRunsState::startStreamingTranscription(const QUuid& messageID, qint64 nominalSegments) {
    m_state.setCompletedStreamingPreviewMessageID(std::nullopt);
    m_state.setStreamingTranscription(true);
    m_state.setStreamingMessageId(messageID);
    m_state.setStreamingAccumulatedText(QString());
    m_state.setStreamingTimestampedText(QString());
    streamingSegmentCount = 0;
    streamingEstimatedTotal = nominalSegments;
    streamingCurrentParagraphLength = 0;
    lastUIUpdateTime = m_services.clock.nowSeconds();
    lastUIUpdateSegment = 0;
    m_state.setShowPercentage(true);
    m_state.setTranscriptionProgress(0);
    pendingStreamingText.clear();
    pendingTimestampedText.clear();
    pendingRemainingTime.clear();
    pendingProgress = 0;
    pendingSmoothedETA.reset();
    streamingSegmentInfoByIndex.clear();
    logLine(u"🎬 Started streaming transcription for message: %1"_s.arg(StoredJson::uuidText(messageID)));
    logLine(u"📊 Nominal segments: %1 (backend may add a chunk at low-energy boundaries)"_s.arg(nominalSegments));
}

void EngineRunsState::storeStreamingSegment(qint64 index, StreamingSegmentInfo segment) {
    streamingSegmentCount = index + 1;
    streamingSegmentInfoByIndex.insert(index, std::move(segment));
}

void EngineRunsState::rebuildPendingStreamingText() {
    const std::vector<const StreamingSegmentInfo*> ordered = segmentsInOrder(streamingSegmentInfoByIndex);
    qsizetype plainSize = 0;
    qsizetype timestampedSize = 0;
    // "[00:00:00.000 --> 00:00:00.000]  " and the line feed.
    constexpr qsizetype kLineFrameSize = 34;
    for (const StreamingSegmentInfo* segment : ordered) {
        plainSize += segment->processed.size() + kParagraphBreak.size();
        timestampedSize += segment->raw.size() + kLineFrameSize;
    }
    QString plain;
    plain.reserve(plainSize);
    QString timestamped;
    timestamped.reserve(timestampedSize);

    qsizetype paragraphLength = 0;
    bool cjkSeen = false;
    for (const StreamingSegmentInfo* segment : ordered) {
        appendLineFrame(timestamped, segment->t0, segment->t1);
        timestamped += segment->raw;
        timestamped += u'\n';

        const QString& processed = segment->processed;
        if (processed.isEmpty())
            continue;
        const TextScan scanned = scan(processed);
        if (plain.isEmpty()) {
            plain.append(processed);
            paragraphLength = characterCount(processed, scanned);
        } else {
            const bool breaksParagraph = (scanned.containsCJK && segment->t1 - segment->t0 > kLongCJKSegment) ||
                                         (paragraphLength >= kLongParagraph && endsSentence(plain));
            const QStringView separator = breaksParagraph ? kParagraphBreak : cjkSeen ? kNoSeparator : kSpace;
            if (breaksParagraph)
                paragraphLength = 0;
            plain += separator;
            plain += processed;
            paragraphLength += separator.size() + characterCount(processed, scanned);
        }
        cjkSeen = cjkSeen || scanned.containsCJK;
    }
    pendingStreamingText = std::move(plain);
    pendingTimestampedText = std::move(timestamped);
    streamingCurrentParagraphLength = paragraphLength;
}

bool EngineRunsState::isStreamingPublicationDue() const {
    return m_services.clock.nowSeconds() - lastUIUpdateTime >= streamingUIUpdateInterval || lastUIUpdateSegment == 0 ||
           streamingSegmentCount - lastUIUpdateSegment >= streamingUIUpdateSegmentThreshold;
}

bool EngineRunsState::publishStreamingPreviewIfDue() {
    if (!isStreamingPublicationDue())
        return false;
    publishPendingStreamingValues();
    lastUIUpdateTime = m_services.clock.nowSeconds();
    lastUIUpdateSegment = streamingSegmentCount;
    return true;
}

void EngineRunsState::publishPendingStreamingValues() {
    m_state.setStreamingAccumulatedText(pendingStreamingText);
    m_state.setStreamingTimestampedText(pendingTimestampedText);
    m_state.setTranscriptionProgress(pendingProgress);
    m_state.setSmoothedETA(pendingSmoothedETA);
    m_state.setEstimatedRemainingTime(pendingRemainingTime);
    if (const std::optional<QUuid> id = m_state.streamingMessageId()) {
        if (Message* note = liveNote(m_state.messages(), *id)) {
            note->setText(pendingStreamingText);
            note->setTimestampedText(pendingTimestampedText);
        }
    }
}

void EngineRunsState::stopStreamingTranscription() {
    if (!pendingStreamingText.isEmpty())
        publishPendingStreamingValues();

    const std::optional<QUuid> id = m_state.streamingMessageId();
    const std::shared_ptr<Message>& transcribing = m_state.currentTranscribingMessage();
    if (id && transcribing && transcribing->id() == *id && !m_state.streamingAccumulatedText().isEmpty()) {
        const auto found = std::find_if(m_state.messages().cbegin(), m_state.messages().cend(),
                                        [&](const std::shared_ptr<Message>& note) { return note->id() == *id; });
        if (found != m_state.messages().cend() && !(*found)->isDeleted() && (*found)->text() == m_state.streamingAccumulatedText())
            m_state.setCompletedStreamingPreviewMessageID(*id);
    }

    m_state.setStreamingTranscription(false);
    m_state.setStreamingMessageId(std::nullopt);
    m_state.setStreamingAccumulatedText(QString());
    m_state.setStreamingTimestampedText(QString());
    streamingSegmentCount = 0;
    streamingEstimatedTotal = 0;
    streamingCurrentParagraphLength = 0;
    m_state.currentAudioDuration = 0;
    pendingStreamingText.clear();
    pendingTimestampedText.clear();
    pendingRemainingTime.clear();
    pendingProgress = 0;
    pendingSmoothedETA.reset();
    streamingSegmentInfoByIndex.clear();
    logLine(u"🛑 Stopped streaming transcription");
}
