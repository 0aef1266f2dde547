/*
 * Checks how a speaker turn is stored, read, compared and hashed. Reading is lenient about extra
 * keys but strict about its own four, each of which must be present and of the right type.
 */
#include "library/record/SpeakerTurn.h"

#include "core/StoredJson.h"
#include "support/PrintTo.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

TEST(SpeakerTurn, readsBackWhatItWroteAndIgnoresUnknownKeys) {
    const SpeakerTurn turn{QUuid::createUuid(), u"S2"_s, 1.25, 3.5};
    QJsonObject written = turn.toJson();
    EXPECT_EQ(written.keys(), (QStringList{u"endTime"_s, u"id"_s, u"speakerId"_s, u"startTime"_s}));
    // The id must be written in the shared form of StoredJson::uuidText(), not in another spelling
    // of the same UUID.
    EXPECT_EQ(written.value(u"id").toString(), StoredJson::uuidText(turn.id));

    written.insert(u"confidence", 0.9);
    const SpeakerTurn read = SpeakerTurn::fromJson(written);
    EXPECT_EQ(read, turn);
    // An unknown key is dropped on reading, so writing the turn again loses it.
    EXPECT_FALSE(read.toJson().contains(u"confidence"));
}

TEST(SpeakerTurn, failsWhenAKeyIsMissingNullOrWronglyTyped) {
    // Each row has one defect: endTime missing, endTime null, a numeric speakerId, an id that is
    // no UUID, no id, and startTime as text. The "0" in quotes shows that text isn't converted to
    // a number.
    const char* const rows[] = {
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","speakerId":"S1","startTime":0})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","speakerId":"S1","startTime":0,"endTime":null})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","speakerId":1,"startTime":0,"endTime":1})",
        R"({"id":"S1","speakerId":"S1","startTime":0,"endTime":1})",
        R"({"speakerId":"S1","startTime":0,"endTime":1})",
        R"({"id":"6F9619FF-8B86-D011-B42D-00CF4FC964FF","speakerId":"S1","startTime":"0","endTime":1})",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_THROW(SpeakerTurn::fromJson(parseJsonObject(row)), StoredJsonError);
    }
}

TEST(SpeakerTurn, comparesAndHashesEveryFieldWithSignedZeroAlike) {
    const QUuid id = QUuid::createUuid();
    const SpeakerTurn turn{id, u"S1"_s, 0.0, 2.0};
    const SpeakerTurn negativeZero{id, u"S1"_s, -0.0, 2.0};
    const SpeakerTurn otherId{QUuid::createUuid(), u"S1"_s, 0.0, 2.0};

    EXPECT_EQ(turn, negativeZero);
    // 0.0 and -0.0 compare equal but differ in their bits, so hashing the raw bytes would give
    // equal turns different hashes and break lookups in a QSet or QHash.
    EXPECT_EQ(qHash(turn), qHash(negativeZero));
    EXPECT_NE(turn, otherId);
    EXPECT_NE(qHash(turn), qHash(otherId));
}
