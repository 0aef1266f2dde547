/*
 * Checks that the factories of the meeting recognition failure set the right kind and build the
 * description from the names they are given, with the expected sentences written out in full so
 * that a changed wording fails here.
 */
#include "state/MeetingASRFailure.h"

#include "state/meeting/MeetingState.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(MeetingASRFailure, describesEachKindFromItsPayload) {
    struct Case {
        MeetingASRFailure failure;
        MeetingASRFailure::Kind kind;
        QString description;
    };
    // Both arguments of unsupportedLanguage are strings, so the compiler cannot notice a swap: the
    // backend goes in first and the language second, while the text shows them the other way
    // round, "yue: ... (parakeet)".
    const Case cases[] = {
        {MeetingASRFailure::contextUnavailable(u"Apple Speech"_s), MeetingASRFailure::Kind::contextUnavailable,
         u"Apple Speech inference context is unavailable"_s},
        {MeetingASRFailure::backendReportedFailure(u"Virevid"_s), MeetingASRFailure::Kind::backendReportedFailure,
         u"Virevid inference backend reported a failure"_s},
        {MeetingASRFailure::unsupportedLanguage(u"parakeet"_s, u"yue"_s), MeetingASRFailure::Kind::unsupportedLanguage,
         u"yue: The selected model does not support this language (parakeet)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description.toStdString());
        EXPECT_EQ(c.failure.kind(), c.kind);
        EXPECT_EQ(c.failure.errorDescription(), c.description);
    }
}

// The language comes first, the backend last, never the other way round.
TEST(MeetingASRFailure, refusedLanguageLeadsAndBackendCloses) {
    // The type is reached through MeetingState here, so that name has to keep offering the same
    // factory and accessors.
    const MeetingState::MeetingASRFailure failure =
        MeetingState::MeetingASRFailure::unsupportedLanguage(u"Apple Speech"_s, u"en"_s);
    EXPECT_TRUE(failure.errorDescription().startsWith(u"en: "_s));
    EXPECT_TRUE(failure.errorDescription().endsWith(u" (Apple Speech)"_s));
    EXPECT_EQ(failure.engine(), u"Apple Speech"_s);
    EXPECT_EQ(failure.language(), u"en"_s);
}
