/*
 * Checks how a chat message is read from and written to JSON, with a FakeClock in place of real
 * time. The clock matters when createdAt is missing or null, since reading then fills in the
 * current time; a missing id is filled in as well. Role and content have no such fallback and make
 * reading fail.
 */
#include "library/record/AIMessage.h"

#include "core/StoredJson.h"
#include "fakes/core/FakeClock.h"
#include "support/PrintTo.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Malformed text turns into an empty object without an error. Rows in the failure table therefore
// have to be well-formed JSON, or they would fail for lack of a role and not for the key they are
// about.
QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

} // namespace

TEST(AIMessage, readsBackWhatItWrote) {
    FakeClock clock;
    const AIMessage turn{QUuid::createUuid(), AIMessage::Role::assistant, u"Zusammenfassung: \u00e4 \U0001F600"_s,
                         1'712'345'678.125};
    const QJsonObject written = turn.toJson();

    // QJsonObject returns its keys sorted, so the expected list is alphabetical and not in member
    // order.
    EXPECT_EQ(written.keys(), (QStringList{u"content"_s, u"createdAt"_s, u"id"_s, u"role"_s}));
    EXPECT_EQ(written.value(u"id").toString(), StoredJson::uuidText(turn.id));
    EXPECT_EQ(written.value(u"role").toString(), u"assistant"_s);
    EXPECT_EQ(AIMessage::fromJson(written, clock), turn);
}

// The clock is moved between two reads of the same object, which shows that the time is taken at
// each read. The ids differ too, so reading an unsaved message twice gives two distinct messages.
TEST(AIMessage, givesAFreshIdAndTheTimeOfReadingWhenMissingOrNull) {
    FakeClock clock(1'800'000'000.5);
    const QJsonObject bare = parse(R"({"role":"user","content":"hi"})");
    const QJsonObject nulls = parse(R"({"id":null,"role":"user","content":"hi","createdAt":null})");

    const AIMessage first = AIMessage::fromJson(bare, clock);
    clock.setNowSeconds(1'800'000'009.0);
    const AIMessage second = AIMessage::fromJson(bare, clock);
    const AIMessage fromNulls = AIMessage::fromJson(nulls, clock);

    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.createdAt, 1'800'000'000.5);
    EXPECT_EQ(second.createdAt, 1'800'000'009.0);
    EXPECT_FALSE(fromNulls.id.isNull());
    EXPECT_EQ(fromNulls.createdAt, 1'800'000'009.0);

    // Once written, the filled-in values stay fixed.
    const QJsonObject saved = first.toJson();
    EXPECT_EQ(saved.size(), 4);
    // The clock now stands 8.5 s later than first.createdAt, so equality proves that the time came
    // from the saved JSON.
    EXPECT_EQ(AIMessage::fromJson(saved, clock), first);
}

TEST(AIMessage, readsAnIdInLowerCase) {
    FakeClock clock;
    const AIMessage turn = AIMessage::fromJson(
        parse(R"({"id":"6f9619ff-8b86-d011-b42d-00cf4fc964ff","role":"user","content":"x","createdAt":1})"), clock);
    EXPECT_EQ(turn.id, QUuid(u"{6F9619FF-8B86-D011-B42D-00CF4FC964FF}"_s));
    EXPECT_EQ(turn.createdAt, 1.0);
}

TEST(AIMessage, failsOnMissingRequiredOrWronglyTypedKeys) {
    FakeClock clock;
    // A missing or null id is filled in, but one that is present and unreadable must fail rather
    // than be replaced. Roles are matched exactly, so "User" is refused.
    const char* const rows[] = {
        R"({"content":"x"})",
        R"({"role":null,"content":"x"})",
        R"({"role":"User","content":"x"})",
        R"({"role":"system","content":"x"})",
        R"({"role":1,"content":"x"})",
        R"({"role":"user"})",
        R"({"role":"user","content":null})",
        R"({"role":"user","content":42})",
        R"({"id":"not-a-uuid","role":"user","content":"x"})",
        R"({"id":7,"role":"user","content":"x"})",
        R"({"role":"user","content":"x","createdAt":"yesterday"})",
    };
    for (const char* row : rows) {
        SCOPED_TRACE(row);
        EXPECT_THROW(AIMessage::fromJson(parse(row), clock), StoredJsonError);
    }
}

// An unknown key does no harm on reading but is not carried along: writing the message again drops
// it.
TEST(AIMessage, ignoresUnknownKeys) {
    FakeClock clock;
    const AIMessage turn =
        AIMessage::fromJson(parse(R"({"role":"assistant","content":"ok","createdAt":3,"model":"x"})"), clock);
    EXPECT_EQ(turn.role, AIMessage::Role::assistant);
    EXPECT_EQ(turn.content, u"ok"_s);
    EXPECT_FALSE(turn.toJson().contains(u"model"));
}
