/*
 * Checks the wording and the gatekeeping of screen-reader announcements, apart from any
 * application state. Posting trims the text and drops it when nothing is left or no screen reader
 * runs. The other functions turn an outcome into a text, or into no value when there is nothing
 * worth saying, so a caller can tell silence from an empty string. Download progress is reduced to
 * tenths, with a flag for whether a newly reached tenth should be spoken.
 */
#include "ui/design/VoiceOverAnnouncements.h"

#include "fakes/platform/FakeAnnouncer.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

using Posted = FakeAnnouncer::Posted;

// Neither this nor infinity has a tenth to fall into, and converting them to an integer is
// undefined in C++, so they have to be caught before the fraction is turned into a decile.
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

} // namespace

TEST(VoiceOverAnnouncements, postsTheTrimmedTextOnlyWhenSomethingIsLeft) {
    FakeAnnouncer announcer;
    // The last character is an ideographic space, which trimming has to treat as white space like
    // the rest.
    announceForVoiceOver(announcer, u" \n\t \u3000"_s, AnnouncementPriority::high);
    announceForVoiceOver(announcer, QString(), AnnouncementPriority::high);
    announceForVoiceOver(announcer, u"  Recording started \n"_s, AnnouncementPriority::high);
    announceForVoiceOver(announcer, u"3 results"_s, AnnouncementPriority::medium);
    EXPECT_EQ(announcer.posted, (QList<Posted>{{u"Recording started"_s, AnnouncementPriority::high},
                                              {u"3 results"_s, AnnouncementPriority::medium}}));
}

TEST(VoiceOverAnnouncements, asksWhetherTheScreenReaderRunsOnEveryCall) {
    FakeAnnouncer announcer;
    announcer.running = false;
    announceForVoiceOver(announcer, u"Recording started"_s, AnnouncementPriority::high);
    EXPECT_TRUE(announcer.posted.isEmpty());
    announcer.running = true;
    announceForVoiceOver(announcer, u"Recording stopped"_s, AnnouncementPriority::high);
    announcer.running = false;
    announceForVoiceOver(announcer, u"Recording started"_s, AnnouncementPriority::high);
    EXPECT_EQ(announcer.posted, (QList<Posted>{{u"Recording stopped"_s, AnnouncementPriority::high}}));
    // Three calls, three queries: the answer is not kept from one call to the next, so a reader
    // started or stopped in between takes effect at once.
    EXPECT_EQ(announcer.runningQueries, 3);
}

TEST(VoiceOverAnnouncements, transcriptionOutcomeNamesTheResult) {
    struct Case {
        MessageTranscriptionStatus status;
        std::optional<QString> detail;
        bool speakable;
        std::optional<QString> expected;
    };
    // The speakable flag matters only for a normal result, where false means silence; a failure is
    // announced regardless. Its detail is trimmed and added as a second sentence, a blank detail
    // counts as none, and a no-speech result ignores the detail.
    const Case cases[] = {
        {MessageTranscriptionStatus::normal, std::nullopt, true, u"Transcription finished"_s},
        {MessageTranscriptionStatus::normal, std::nullopt, false, std::nullopt},
        {MessageTranscriptionStatus::failed, std::nullopt, false, u"Transcription failed"_s},
        {MessageTranscriptionStatus::failed, u" \n "_s, false, u"Transcription failed"_s},
        {MessageTranscriptionStatus::failed, u"  The disk is full.\n"_s, false,
         u"Transcription failed. The disk is full."_s},
        {MessageTranscriptionStatus::noSpeech, u"ignored"_s, false, u"No speech detected"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(messageTranscriptionStatusRawText(c.status).toStdString());
        EXPECT_EQ(transcriptionOutcomeText(c.status, c.detail, c.speakable), c.expected);
    }
}

TEST(VoiceOverAnnouncements, importProgressOnlyForSmallBatches) {
    struct Case {
        int done;
        int total;
        std::optional<QString> expected;
    };
    // Progress is given for totals from 2 to 5 and for a done count from 1 up to the total. A
    // single file and a batch of 6 stay silent, and so do 0 of 3 and 4 of 3. The pair of -1 shows
    // that equal numbers are not enough.
    const Case cases[] = {
        {1, 3, u"1 of 3 files imported"_s}, {3, 3, u"3 of 3 files imported"_s}, {2, 2, u"2 of 2 files imported"_s},
        {5, 5, u"5 of 5 files imported"_s}, {0, 3, std::nullopt},                {4, 3, std::nullopt},
        {1, 1, std::nullopt},               {1, 6, std::nullopt},                {-1, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.done << " of " << c.total);
        EXPECT_EQ(importProgressText(c.done, c.total), c.expected);
    }
}

TEST(VoiceOverAnnouncements, speakerIdentificationNamesTheFailureDetail) {
    // A detail passed along with a success is ignored.
    EXPECT_EQ(speakerIdentificationAnnouncementText(true, u"ignored"_s), u"Speakers identified"_s);
    EXPECT_EQ(speakerIdentificationAnnouncementText(false, std::nullopt), u"Speaker identification failed"_s);
    // A detail of spaces only counts as missing, so no dangling full stop is added.
    EXPECT_EQ(speakerIdentificationAnnouncementText(false, u"  "_s), u"Speaker identification failed"_s);
    EXPECT_EQ(speakerIdentificationAnnouncementText(false, u" Too little speech. "_s),
              u"Speaker identification failed. Too little speech."_s);
}

TEST(VoiceOverAnnouncements, downloadBucketAnnouncesEachMiddleDecileWhenFirstReached) {
    struct Case {
        int previous;
        bool hasPrevious;
        double fraction;
        std::optional<ModelDownloadProgressBucket> expected;
    };
    // The decile is the fraction cut to 0 to 1, times ten, rounded down. It is announced only from
    // 1 to 9, and only when it is higher than a recorded one: from 1, 0.35 gives 3 and is spoken,
    // with 2 passed over silently. A first report of 0.5 gives 5 unspoken, since nothing was
    // recorded before it. Falling from 5 to 2 is silent too, as are both ends, 0 and 10.
    const Case cases[] = {
        {0, false, 0.05, ModelDownloadProgressBucket{0, false}},
        {0, false, 0.5, ModelDownloadProgressBucket{5, false}},
        {0, true, 0.1, ModelDownloadProgressBucket{1, true}},
        {1, true, 0.15, ModelDownloadProgressBucket{1, false}},
        {1, true, 0.35, ModelDownloadProgressBucket{3, true}},
        {8, true, 0.99, ModelDownloadProgressBucket{9, true}},
        {9, true, 1.0, ModelDownloadProgressBucket{10, false}},
        {0, true, 1.5, ModelDownloadProgressBucket{10, false}},
        {5, true, 0.2, ModelDownloadProgressBucket{2, false}},
        {0, true, -0.5, ModelDownloadProgressBucket{0, false}},
        {0, true, kNotANumber, std::nullopt},
        {0, true, kUnbounded, std::nullopt},
        {0, true, -kUnbounded, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.previous << (c.hasPrevious ? " recorded, " : " none, ") << c.fraction);
        const std::optional<ModelDownloadProgressBucket> bucket =
            modelDownloadProgressBucket(c.previous, c.hasPrevious, c.fraction);
        // Has to stop the test on a mismatch, because the block below dereferences the expected
        // value whenever a bucket came back.
        ASSERT_EQ(bucket.has_value(), c.expected.has_value());
        if (bucket) {
            EXPECT_EQ(bucket->decile, c.expected->decile);
            EXPECT_EQ(bucket->announce, c.expected->announce);
        }
    }
}
