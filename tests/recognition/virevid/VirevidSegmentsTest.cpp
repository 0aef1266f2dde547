/*
 * Checks reading decoded segments out of a runtime state and reducing a range of them to a digest.
 * A scripted fake runtime supplies the segments, collectSegments appends them with the window's
 * offset added to both times, and the result is compared as a whole vector. The digest cases
 * recompute the SHA-256 with a local helper, so a change in the hashed byte layout shows up as a
 * mismatch.
 */
#include "recognition/virevid/VirevidSegments.h"

#include "fakes/runtimes/FakeVirevidRuntime.h"
#include "recognition/virevid/VirevidTranscriptText.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QUuid>

#include <stdexcept>

using namespace Qt::Literals::StringLiterals;

namespace {

using Scripted = FakeVirevidRuntime::ScriptedSegment;

// The fingerprint's input, built by hand from its definition.
QString fingerprintByHand(const QString& uuidText, const std::vector<AccumulatedSegment>& segments) {
    std::string bytes = uuidText.toStdString();
    for (const AccumulatedSegment& segment : segments) {
        bytes += std::to_string(segment.t0) + ":" + std::to_string(segment.t1) + ":";
        bytes += segment.text.toStdString();
        // The NUL has to be pushed as a character: appending the literal "\0" would add nothing.
        // It keeps one segment's text from running into the next segment's times.
        bytes.push_back('\0');
    }
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                 QCryptographicHash::Sha256)
            .toHex());
}

} // namespace

TEST(VirevidSegments, collectsTheStatesSegmentsOntoTheWholeTimeline) {
    FakeVirevidRuntime runtime;
    VirevidCppState* const state = runtime.makeState();
    // The second segment has no text and must be skipped. In the third, C3 A9 is valid UTF-8 for
    // é, while FF is never valid and becomes U+FFFD.
    runtime.setSegments(state, {{" Hello.", 0, 150, 0.1f},
                                {std::nullopt, 150, 200, 0.0f},
                                {std::string(" caf\xC3\xA9 \xFF!"), 200, 420, 0.75f}});
    std::vector<AccumulatedSegment> accumulated {{u" earlier"_s, 10, 20, 0.0f}};
    // A voice-activity window starting at 30.0 s.
    VirevidSegments::collectSegments(runtime, state, 3'000, accumulated);
    // Offsets are in 10 ms units, so 150 becomes 3'000 + 150 = 3'150. The entry that was there
    // before keeps its times.
    const std::vector<AccumulatedSegment> expected {{u" earlier"_s, 10, 20, 0.0f},
                                                    {u" Hello."_s, 3'000, 3'150, 0.1f},
                                                    {u" café \uFFFD!"_s, 3'200, 3'420, 0.75f}};
    EXPECT_EQ(accumulated, expected);
    EXPECT_TRUE(VirevidTranscriptText::timestampedTranscriptionText(accumulated)
                    .contains(u"[00:00:30.000 --> 00:00:31.500]   Hello.\n"_s));

    // A state without segments adds nothing.
    VirevidSegments::collectSegments(runtime, runtime.makeState(), 0, accumulated);
    EXPECT_EQ(accumulated.size(), 3u);
}

TEST(VirevidSegments, theFingerprintIdentifiesAWindowsOutputWithinOneOperation) {
    const std::vector<AccumulatedSegment> segments {{u" one"_s, 0, 100, 0.0f},
                                                    {u" twó"_s, 100, 250, 0.2f},
                                                    {u" three"_s, 250, 300, 0.0f}};
    const QUuid operation = QUuid::fromString(u"6f1c2a9e-0b7d-4c3e-9a55-1d2e3f405162"_s);
    const std::optional<QString> whole = VirevidSegments::outputFingerprint(segments, 0, 3, operation);
    ASSERT_TRUE(whole);
    // The hash takes the UUID in upper case without braces, although it was parsed from lower
    // case.
    EXPECT_EQ(*whole, fingerprintByHand(u"6F1C2A9E-0B7D-4C3E-9A55-1D2E3F405162"_s, segments));
    EXPECT_EQ(whole->size(), 64);
    EXPECT_EQ(*whole, whole->toLower());

    // The end index is exclusive: 1 to 3 covers the last two segments.
    const std::optional<QString> tail = VirevidSegments::outputFingerprint(segments, 1, 3, operation);
    EXPECT_EQ(tail, fingerprintByHand(u"6F1C2A9E-0B7D-4C3E-9A55-1D2E3F405162"_s, {segments[1], segments[2]}));
    EXPECT_NE(tail, whole);
    // The same output in another operation is another fingerprint.
    EXPECT_NE(VirevidSegments::outputFingerprint(segments, 0, 3, QUuid::createUuid()), whole);

    // An empty range gives no fingerprint, while an end past the three segments or before the
    // start throws.
    EXPECT_EQ(VirevidSegments::outputFingerprint(segments, 2, 2, operation), std::nullopt);
    EXPECT_EQ(VirevidSegments::outputFingerprint({}, 0, 0, operation), std::nullopt);
    EXPECT_THROW(VirevidSegments::outputFingerprint(segments, 2, 4, operation), std::out_of_range);
    EXPECT_THROW(VirevidSegments::outputFingerprint(segments, 2, 1, operation), std::out_of_range);
}
