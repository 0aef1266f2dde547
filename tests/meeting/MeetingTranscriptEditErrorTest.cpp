#include "meeting/store/MeetingTranscriptEditError.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;
using EditKind = MeetingTranscriptEditError::Kind;

TEST(MeetingTranscriptEditError, saysWhyTheEditWasRefusedInItsFixedTexts) {
    struct Case {
        EditKind kind;
        QString text;
    };
    const Case cases[] = {
        {EditKind::degradedAlignment, u"Meeting edit alignment was not reliable enough to save"_s},
        {EditKind::timestampMismatch, u"Meeting edit timestamps did not match the manifest"_s},
        {EditKind::segmentDeletionUnsupported, u"Deleting an entire Meeting timestamp segment is not supported"_s},
        {EditKind::dualTrackRoundTripMismatch, u"Dual-track meeting edit did not round-trip to the submitted text"_s},
        {EditKind::emptyManifestEditUnsupported,
         u"Editing a meeting without any mapped transcript segments is not supported"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const MeetingTranscriptEditError error(c.kind);
        EXPECT_EQ(error.kind(), c.kind);
        EXPECT_EQ(error.userText(), c.text);
        EXPECT_FALSE(error.code().isEmpty());
    }
}

TEST(MeetingTranscriptEditError, namesBothCountsOfASegmentMismatch) {
    const MeetingTranscriptEditError error = MeetingTranscriptEditError::segmentCountMismatch(3, 4);
    EXPECT_EQ(error.kind(), EditKind::segmentCountMismatch);
    EXPECT_EQ(error.userText(), u"Meeting edit segment mismatch (manifest: 3, projection: 4)"_s);
    EXPECT_EQ(MeetingTranscriptEditError::segmentCountMismatch(1200, 0).userText(),
              u"Meeting edit segment mismatch (manifest: 1200, projection: 0)"_s);
    EXPECT_THROW(throw MeetingTranscriptEditError::segmentCountMismatch(3, 4), Error);
}
