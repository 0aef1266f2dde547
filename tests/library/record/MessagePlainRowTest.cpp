// The row read straight from its text against the same row read from Qt's
// tree: the same note whenever the plain reading takes a row, and no note
// (so that the tree decides) for every row it must leave to Qt.
#include "library/record/MessageRow.h"

#include "core/StoredJson.h"
#include "fakes/core/FakeClock.h"
#include "library/record/Message.h"
#include "support/PrintTo.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Both readings get this one fixed time. Many rows below have no createdAt, and a value that
// either reading takes from the clock then comes out equal in both instead of depending on the
// moment of the call.
const FakeClock kPlainRowClock{1'800'000'000.0};

// What the tree makes of the text: the note, or none when Qt refuses the
// text or the row does not decode.
std::shared_ptr<Message> treeNoteOf(const QByteArray& text) {
    QJsonParseError error{};
    // The brackets turn the text into an element of an array. Two objects joined by a comma would
    // parse as an array of size 2 and an empty text as one of size 0, and the size check refuses
    // both. A row that comes with its own brackets becomes an array inside the array and is
    // refused by the object check.
    const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1 ||
        !document.array().at(0).isObject())
        return nullptr;
    // A text can be valid JSON and still not decode to a note, which messageFromRow reports by
    // throwing Error. Both kinds of refusal become null, since the tests only ask whether the tree
    // yields a note. An exception of another type is not caught here and fails the test.
    try {
        return messageFromRow(document.array().at(0).toObject(), kPlainRowClock);
    } catch (const Error&) {
        return nullptr;
    }
}

// The snapshots compare the rows the two notes would be stored as. The getters then compare the
// loaded values directly, so a difference that the written row happens not to show still fails.
// The parameters are references, so callers must have ruled out null before they dereference.
void expectSameStoredNote(Message& plain, Message& tree) {
    EXPECT_EQ(makePersistenceSnapshot(plain), makePersistenceSnapshot(tree));
    EXPECT_EQ(plain.id(), tree.id());
    EXPECT_EQ(plain.createdAt(), tree.createdAt());
    EXPECT_EQ(plain.transcriptionStatus(), tree.transcriptionStatus());
    EXPECT_EQ(plain.transcriptionStatusIsAuthoritative(), tree.transcriptionStatusIsAuthoritative());
    EXPECT_EQ(plain.deletedAt(), tree.deletedAt());
    EXPECT_EQ(plain.text(), tree.text());
    EXPECT_EQ(plain.rawText(), tree.rawText());
}

// One row text and the side it must fall on. For text, the cases draw the line at what needs no
// special care: a raw four-byte character is taken, but the same character written as an escaped
// surrogate pair goes to Qt. The bytes ed a0 80 encode a surrogate and c0 af is an overlong slash,
// so neither is valid UTF-8. The control byte after 17 letters would be met by a scan in blocks of
// 16 only after its first block, while the byte 7f is ordinary text in JSON.
struct PlainRowCase {
    // Also becomes the GoogleTest name of the case, so it must be unique and consist of letters,
    // digits or underscores.
    const char* name;
    // The row's members after the id, text and timestamp, as JSON text.
    const char* rest;
    // Whether the plain reading takes the row (else it leaves it to Qt).
    bool plain;
};

// The rest brings its own leading comma, since it follows the timestamp directly: ,"text":"x"
// gives {"id":"...","timestamp":"2026-03-04 05:06","text":"x"}. An empty rest still closes to a
// valid object, one without the text member, and a rest ending in a comma gives the trailing comma
// that JSON forbids.
QByteArray plainTestRow(const char* rest) {
    return R"({"id":"6F9619FF-8B86-D011-B42D-00C000010000","timestamp":"2026-03-04 05:06")" + QByteArray(rest) +
           "}";
}

class MessagePlainRowTest : public ::testing::TestWithParam<PlainRowCase> {};

// The flag pins the decision in both directions, so a change that makes the plain reading take
// more rows, or fewer, shows up here even when the notes agree. A row it leaves alone is not
// compared any further, because the tree may either read or refuse it.
TEST_P(MessagePlainRowTest, readsAsTheTreeOrLeavesTheRowToIt) {
    const QByteArray text = plainTestRow(GetParam().rest);
    const std::shared_ptr<Message> tree = treeNoteOf(text);
    const std::shared_ptr<Message> plain = messageFromPlainRowText(text, kPlainRowClock);

    // A wrong decision is recorded without ending the test, so a row that was taken unexpectedly
    // is still compared with the tree's note below.
    EXPECT_EQ(plain != nullptr, GetParam().plain) << text.toStdString();
    if (plain) {
        // This has to stop the test, as the next line dereferences the tree's note. A row taken by
        // the plain reading but refused by the tree would mean that the two disagree on what a
        // stored note is.
        ASSERT_NE(tree, nullptr) << "the plain reading took a row the tree refuses: " << text.toStdString();
        expectSameStoredNote(*plain, *tree);
    }
}

// For numbers, 9007199254740993 is 2^53 + 1, which no double holds exactly, so both readings must
// round alike. 12345678901234567890 exceeds the signed 64-bit maximum, 1e400 exceeds the largest
// double of about 1.8e308, and 4e-320 lies below the smallest normal one of about 2.2e-308; these
// go to Qt. A revision of 2.0 is whole and taken, 1.5 is not. Unknown members are skipped but
// still checked: the "}]" inside a string must not end the nested value, and a fault or too deep a
// nesting within it leaves the whole row to Qt.
INSTANTIATE_TEST_SUITE_P(
    Texts, MessagePlainRowTest,
    ::testing::Values(
        PlainRowCase{"plainText", R"(,"text":"Buy milk.")", true},
        PlainRowCase{"escapes", R"(,"text":"a\"b\\c\/d\be\ff\ng\rh\ti")", true},
        PlainRowCase{"escapedLetters", R"(,"text":"caf\u00e9 \u4E2D\u6587 \u20ac")", true},
        PlainRowCase{"rawUtf8", ",\"text\":\"caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 \xf0\x9f\x98\x80\"", true},
        PlainRowCase{"storeSlashes", R"(,"text":"x","audioFileURLString":"file:\/\/\/home\/a b\/n.wav")", true},
        PlainRowCase{"whitespaceAround", " ,\n\t\"text\" :\r\n \"x\" , \"isDeleted\" : true ", true},
        PlainRowCase{"numbers", R"(,"text":"x","createdAt":1772600760.125,"cachedAudioDuration":62,)"
                            R"("deletedAt":-1.5e3,"audioRetentionStartedAt":2E-3,"meetingContentRevision":7)",
                 true},
        PlainRowCase{"bigWholeNumbers", R"(,"text":"x","createdAt":9007199254740993,"meetingContentRevision":-9223372036854775808)",
                 true},
        PlainRowCase{"negativeZero", R"(,"text":"x","createdAt":-0,"cachedAudioDuration":-0.0)", true},
        PlainRowCase{"nullsReadAsAbsent", R"(,"text":"x","title":null,"isDeleted":null,"speakerTurns":null)", true},
        PlainRowCase{"unknownMembers", R"(,"text":"x","later":{"a":[1,{"b":"}]"}]},"flag":false,"n":[])", true},
        PlainRowCase{"nestedRecords", R"(,"text":"x","speakerTurns":[{"id":"CCCCCCCC-0000-0000-0000-000000000001",)"
                                  R"("speakerId":"S1","startTime":0,"endTime":2.5}],"speakerNames":{"S1":"Ada"})",
                 true},
        PlainRowCase{"statusAndDetail", R"(,"text":"x","transcriptionStatus":"failed",)"
                                    R"("transcriptionFailureDetail":"stopped early")",
                 true},
        PlainRowCase{"unknownStatusInferred", R"(,"text":"No speech detected","transcriptionStatus":"paused")", true},
        PlainRowCase{"bookmark", R"(,"text":"x","originalVideoBookmarkData":"AAFib29rbWFya/8=")", true},
        PlainRowCase{"lowerCaseId", R"(,"text":"x","meetingSessionID":"bbbbbbbb-1111-2222-3333-444444444444")", true},
        PlainRowCase{"nestedRecordEscapes",
                     R"(,"text":"x","speakerTurns":[ {"id":"cccccccc-0000-0000-0000-000000000001","speakerId":)"
                     "\"S\\\"1\\u00e9\\/\xf0\x9f\x98\x80\" , \"startTime\":-0.0,\"endTime\":9007199254740993 ,"
                     R"("later":{"\u0061":[]}} ,{"id":"CCCCCCCC-0000-0000-0000-000000000002","speakerId":"",)"
                     R"("startTime":1e-7,"endTime":1.5e300}])",
                     true},
        PlainRowCase{"emptyTurns", R"(,"text":"x","speakerTurns":[ ])", true},
        PlainRowCase{"segments", R"(,"text":"x","speakerSegments":[{"id":"CCCCCCCC-0000-0000-0000-000000000001",)"
                             R"("speakerId":"S1","origin":"system","text":"Hi \"you\"","startTime":0,"endTime":2.5}])",
                     true},
        PlainRowCase{"segmentUnknownOrigin",
                     R"(,"text":"x","speakerSegments":[{"id":"CCCCCCCC-0000-0000-0000-000000000001",)"
                     R"("speakerId":"S1","origin":"System","text":"","startTime":0,"endTime":2.5}])",
                     false},
        PlainRowCase{"segmentWithoutOrigin",
                     R"(,"text":"x","speakerSegments":[{"id":"CCCCCCCC-0000-0000-0000-000000000001",)"
                     R"("speakerId":"S1","text":"","startTime":0,"endTime":2.5}])",
                     false},
        PlainRowCase{"routeReceipt", R"(,"text":"x","asrRouteReceipt":{"createdAt":1772600700,"backend":"virevid",)"
                                 R"("model":"m\/1","requestedLanguage":"auto","effectiveLanguage":"de",)"
                                 R"("detectedLanguage":"de","detectionConfidence":0.875,"fallbackReason":"none",)"
                                 R"("segmentation":"s","inputCoverageRatio":1,"runtimeOSVersion":null,)"
                                 R"("later":{"virevidExecution":{"a":[1,2]}}})",
                 true},
        PlainRowCase{"deepUnknownNested", R"(,"text":"x","later":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]])",
                 true},
        // Left to Qt: the tree reads these, or refuses them, itself.
        PlainRowCase{"deeperThanRecords",
                     R"(,"text":"x","later":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]])", false},
        PlainRowCase{"nestedInvalidUtf8", ",\"text\":\"x\",\"later\":{\"a\":[\"\xff\"]}", false},
        PlainRowCase{"nestedRawControl", ",\"text\":\"x\",\"later\":[\"a\x01\"]", false},
        PlainRowCase{"nestedEscapedSurrogate", R"(,"text":"x","later":{"a":"\ud83d\ude00"})", false},
        PlainRowCase{"nestedNumberOverflow", R"(,"text":"x","later":[1e400])", false},
        PlainRowCase{"nestedTrailingComma", R"(,"text":"x","later":{"a":1,})", false},
        PlainRowCase{"nestedMissingColon", R"(,"text":"x","later":{"a" 1})", false},
        PlainRowCase{"nestedBareWord", R"(,"text":"x","later":[nul])", false},
        PlainRowCase{"turnWithDuplicateKey",
                     R"(,"text":"x","speakerTurns":[{"id":"CCCCCCCC-0000-0000-0000-000000000001","speakerId":"S1",)"
                     R"("speakerId":"S2","startTime":0,"endTime":1}])",
                     false},
        PlainRowCase{"turnMissingKey", R"(,"text":"x","speakerTurns":[{"id":"CCCCCCCC-0000-0000-0000-000000000001",)"
                                   R"("speakerId":"S1","startTime":0}])",
                     false},
        PlainRowCase{"turnNotAnObject", R"(,"text":"x","speakerTurns":[1])", false},
        PlainRowCase{"turnsNotAList", R"(,"text":"x","speakerTurns":{"id":"x"})", false},
        PlainRowCase{"turnTimeAsText", R"(,"text":"x","speakerTurns":[{"id":"CCCCCCCC-0000-0000-0000-000000000001",)"
                                   R"("speakerId":"S1","startTime":"0","endTime":1}])",
                     false},
        PlainRowCase{"turnBadId", R"(,"text":"x","speakerTurns":[{"id":"CCCCCCCC-0000-0000-0000-00000000000",)"
                              R"("speakerId":"S1","startTime":0,"endTime":1}])",
                     false},
        PlainRowCase{"receiptNotAnObject", R"(,"text":"x","asrRouteReceipt":[])", false},
        PlainRowCase{"receiptMissingKey", R"(,"text":"x","asrRouteReceipt":{"createdAt":1,"backend":"b"})", false},

        PlainRowCase{"duplicateKey", R"(,"text":"first","text":"second")", false},
        PlainRowCase{"escapedKey", R"(,"\u0074ext":"x")", false},
        PlainRowCase{"nonAsciiKey", ",\"text\":\"x\",\"caf\xc3\xa9\":1", false},
        PlainRowCase{"escapedSurrogatePair", R"(,"text":"\ud83d\ude00")", false},
        PlainRowCase{"loneSurrogate", R"(,"text":"\ud83d")", false},
        PlainRowCase{"escapedNul", R"(,"text":"a\u0000b")", false},
        PlainRowCase{"invalidUtf8", ",\"text\":\"a\xff\"", false},
        PlainRowCase{"encodedSurrogate", ",\"text\":\"\xed\xa0\x80\"", false},
        PlainRowCase{"overlongUtf8", ",\"text\":\"\xc0\xaf\"", false},
        PlainRowCase{"rawControl", ",\"text\":\"a\x01\"", false},
        PlainRowCase{"rawControlLate", ",\"text\":\"abcdefghijklmnopq\x1f\"", false},
        PlainRowCase{"rawDeleteIsText", ",\"text\":\"abcdefghijklmnopq\x7f\xc3\xa9\"", true},
        PlainRowCase{"unknownEscape", R"(,"text":"a\qb")", false},
        PlainRowCase{"shortUnicodeEscape", R"(,"text":"a\u12")", false},
        PlainRowCase{"integerOverflow", R"(,"text":"x","createdAt":12345678901234567890)", false},
        PlainRowCase{"doubleOverflow", R"(,"text":"x","createdAt":1e400)", false},
        PlainRowCase{"doubleUnderflow", R"(,"text":"x","createdAt":1e-400)", false},
        PlainRowCase{"subnormal", R"(,"text":"x","createdAt":4e-320)", false},
        PlainRowCase{"leadingZero", R"(,"text":"x","createdAt":01)", false},
        PlainRowCase{"bareFraction", R"(,"text":"x","createdAt":1.)", false},
        PlainRowCase{"plusSign", R"(,"text":"x","createdAt":+1)", false},
        PlainRowCase{"wordCut", R"(,"text":"x","isDeleted":tru)", false},
        PlainRowCase{"trailingComma", R"(,"text":"x",)", false},
        PlainRowCase{"badNested", R"(,"text":"x","later":[1,])", false},
        PlainRowCase{"unbalancedNested", R"(,"text":"x","later":[{"a":1])", false},
        PlainRowCase{"missingText", "", false},
        PlainRowCase{"textNumber", R"(,"text":1)", false},
        PlainRowCase{"wrongEnum", R"(,"text":"x","sourceType":"Recorded")", false},
        PlainRowCase{"boolAsString", R"(,"text":"x","isDeleted":"true")", false},
        PlainRowCase{"fractionalRevision", R"(,"text":"x","meetingContentRevision":1.5)", false},
        PlainRowCase{"wholeFractionRevision", R"(,"text":"x","meetingContentRevision":2.0)", true},
        PlainRowCase{"badBookmark", R"(,"text":"x","originalVideoBookmarkData":"@@")", false},
        PlainRowCase{"badNestedRecord", R"(,"text":"x","speakerTurns":[{"speakerId":"S1"}])", false},
        PlainRowCase{"badId", R"(,"text":"x","meetingSessionID":"{bbbbbbbb-1111-2222-3333-444444444444}")", false}),
    [](const ::testing::TestParamInfo<PlainRowCase>& info) { return std::string(info.param.name); });

TEST(MessagePlainRowTextTest, textAroundTheObjectIsLeftToTheTree) {
    const QByteArray row = plainTestRow(R"(,"text":"x")");
    // White space around the row is accepted. The other texts have something after the object, are
    // wrapped in an array, lack the closing brace or hold no row at all, and each must come back
    // as null.
    for (const QByteArray& text : {QByteArray(" ") + row + "\n", row + "x", row + "}", "[" + row + "]",
                                   row.left(row.size() - 1), QByteArray("{}"), QByteArray("")}) {
        const std::shared_ptr<Message> plain = messageFromPlainRowText(text, kPlainRowClock);
        const std::shared_ptr<Message> tree = treeNoteOf(text);
        if (plain) {
            ASSERT_NE(tree, nullptr) << text.toStdString();
            expectSameStoredNote(*plain, *tree);
        }
        // The expectation follows from the text itself: a space, the row and a line feed trim back
        // to the row, so true is expected, while the row followed by x does not trim back to it,
        // so false is. A new text in the list needs no flag of its own.
        EXPECT_EQ(plain != nullptr, text.trimmed() == row) << text.toStdString();
    }
}

// The cases above are written by hand; this row comes from the same snapshot and JSON code that
// stores a note, so it shows that a row in the written form does not fall back to the tree. If the
// writer starts to produce something the plain reading refuses, the null check on plain fails.
TEST(MessagePlainRowTextTest, rowWrittenForAnyNoteReadsPlainAsTheTree) {
    auto note = std::make_shared<Message>(QUuid{u"6F9619FF-8B86-D011-B42D-00C000010000"_s}, u"2026-03-04 05:06"_s,
                                          1'772'600'760.25, MessageSourceType::meeting, u"standup.m4a"_s);
    // Quotes, line feed and tab are escaped when written, while the two letters outside ASCII go
    // out as raw UTF-8, so one text takes the reader through both paths.
    note->setText(u"Hello \"team\"\n\tthe build is green. \u00e9\u4e2d"_s);
    note->setRawText(u"hello team"_s);
    note->setAudioFileURLString(u"file:///audio/standup.m4a"_s);
    // 62.5, like the .25 in the creation time, is exact in binary, so writing it as decimal text
    // and reading it back can be compared for equality without a tolerance.
    note->setCachedAudioDuration(62.5);
    note->setTitle(u"Standup"_s);
    // The receipt and the speaker names below add nested objects to the row, which the plain
    // reading has to decode as well as the flat members.
    note->setAsrRouteReceipt(ASRRouteReceipt::atDispatch(1'772'600'700.0, u"parakeet"_s, u"tdt-0.6b"_s, u"en"_s,
                                                         u"en"_s, true));
    note->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ada"_s}});
    const QByteArray text = QJsonDocument(makePersistenceSnapshot(*note).toJson()).toJson(QJsonDocument::Compact);

    const std::shared_ptr<Message> plain = messageFromPlainRowText(text, kPlainRowClock);
    const std::shared_ptr<Message> tree = treeNoteOf(text);

    ASSERT_NE(plain, nullptr);
    ASSERT_NE(tree, nullptr);
    expectSameStoredNote(*plain, *tree);
    // Two readings that lose the same field would still agree with each other. Comparing with the
    // note the row was written from catches that.
    EXPECT_EQ(makePersistenceSnapshot(*plain), makePersistenceSnapshot(*note));
}

} // namespace
