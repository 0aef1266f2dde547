/*
 * Sends history requests as JSON lines through the dispatcher to a state filled with made-up
 * notes, and reads each reply back as a result object or as the error it was refused with. A test
 * first calls seed(), which replaces the library and marks its index loaded, and then call() or
 * refusal(). Test and state share the same note objects, so expected ids come from the notes
 * themselves and a note can be changed after seeding. Note times count from one fixed midnight,
 * which lets bounds and dates stand as plain constants.
 */
#include "state/localapi/HistoryRoutes.h"

#include "StateAfterStartUp.h"
#include "StateHarness.h"
#include "api/LocalAPIHandlers.h"
#include "api/LocalApiRecordingRelay.h"
#include "api/protocol/LocalApiJson.h"
#include "api/protocol/HistoryRecords.h"
#include "core/StoredJson.h"
#include "library/record/Message.h"
#include "state/localapi/StateLocalApiHost.h"
#include "support/PrintTo.h"
#include "support/RunTask.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// Base of the note times. The bounds in the request strings are this value plus an offset, written
// out by hand: 1798589400 is kDay + 600, the moment of note 10 when notes are a minute apart.
// Changing it means rewriting those literals and the expected dates.
constexpr double kDay = 1'798'588'800.0; // 2026-12-30T00:00:00Z

// Eight UTF-16 units: three surrogate pairs and two zero-width joiners. Code that counts or cuts
// by QString size sees 8 here, or splits the emoji, and the expectations below fail.
const QString kFamily = u"\U0001F469\u200D\U0001F469\u200D\U0001F467"_s; // one character
// Two UTF-16 units, the letter and a combining accent: 130 of them have a QString size of 260 and
// must still count as 130 characters.
const QString kAcute = u"e\u0301"_s;                                      // one character

// Searches compare under the collation of the default locale: English here,
// whatever the caller's.
class HistoryLocale {
public:
    // m_previous is initialised before this body runs, and a default-constructed QLocale takes the
    // current default, so the caller's locale is kept before it is replaced.
    HistoryLocale() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    // The default locale belongs to the whole process; without this it would stay English for
    // tests that run later in the same binary.
    ~HistoryLocale() { QLocale::setDefault(m_previous); }

private:
    QLocale m_previous;
};

// Text and raw text get the same value. A test that needs them to differ sets an edited text
// afterwards, and the raw text then still holds what was heard. createdAt is in seconds since the
// epoch and may carry a fraction.
std::shared_ptr<Message> historyNote(double createdAt, const QString& text,
                                     MessageSourceType source = MessageSourceType::recorded,
                                     const std::optional<QString>& originalFilename = std::nullopt) {
    auto note = std::make_shared<Message>(QUuid::createUuid(), u"t"_s, createdAt, source, originalFilename);
    note->setText(text);
    note->setRawText(text);
    return note;
}

// Changes the note it is given and returns that same object, so calls can nest inside a table row
// and still describe one note.
std::shared_ptr<Message> titledNote(std::shared_ptr<Message> note, const QString& title) {
    note->setTitle(title);
    return note;
}

// Sets the status together with its authoritative flag. The text stays on the note, so an empty
// text in a reply shows that the route withheld it, not that there was none.
std::shared_ptr<Message> failedNote(std::shared_ptr<Message> note) {
    note->setTranscriptionStatus(MessageTranscriptionStatus::failed);
    note->setTranscriptionStatusIsAuthoritative(true);
    return note;
}

// The id in the spelling of the stored JSON, which the replies are expected to use too.
// QUuid::toString() would add braces by default and not compare equal.
QString idOf(const std::shared_ptr<Message>& note) {
    return StoredJson::uuidText(note->id());
}

QStringList idsOf(const QList<std::shared_ptr<Message>>& notes) {
    QStringList ids;
    for (const std::shared_ptr<Message>& note : notes)
        ids.append(idOf(note));
    return ids;
}

// Values come in reply order. A missing "items" gives an empty list and a missing field an empty
// string, so a test that expects no items has to check separately that the array is there.
QStringList itemField(const QJsonObject& result, const QString& key) {
    QStringList values;
    for (const QJsonValue& item : result.value(u"items"_s).toArray())
        values.append(item.toObject().value(key).toString());
    return values;
}

// Text that does not parse gives an empty object and no error: a typo in a literal turns silently
// into a request with default params.
QJsonObject jsonParams(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// The three methods registered over a state after start-up, each request a
// line through the dispatcher; an error reply comes back as the payload the
// route refused with.
class HistoryRoutesTest : public ::testing::Test {
protected:
    // The members are complete before this body runs, so the handlers already refer to the host
    // whose routes are filled in here.
    HistoryRoutesTest() { registerHistoryRoutes(host.routes(), host.context()); }

    // May be called again between requests, since it replaces the library and does not add to it.
    // The order of the list matters for notes of equal time, which are answered in library order.
    void seed(const QList<std::shared_ptr<Message>>& notes) {
        state->setMessages(notes);
        markMessageIndexLoaded(*state);
    }

    // `params` absent when undefined.
    QJsonObject call(APIMethod method, const QJsonValue& given = QJsonValue::Undefined) {
        // The id is looked for again in the reply below, which ties the answer to this request.
        QJsonObject line{{u"id"_s, 7}, {u"method"_s, apiMethodName(method)}, {u"instanceNonce"_s, u"N"_s}};
        // Undefined leaves the key out, while Null sends "params":null. Inserting an undefined
        // value into a QJsonObject would remove the key, so the check states the intent openly.
        if (!given.isUndefined())
            line.insert(u"params"_s, given);
        // Compact, because a request is one line; the indented form would put line feeds inside
        // it.
        const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact);
        const std::optional<QJsonObject> reply =
            LocalApiJson::parseObject(runTask(handlers.handle(QByteArrayView(bytes))));
        // A logic_error, because refusal() catches nothing but APIErrorPayload: a broken reply
        // then ends the test instead of passing for a refusal.
        if (!reply || reply->value(u"id"_s).toInteger() != 7)
            throw std::logic_error("no reply to the request");
        if (reply->value(u"ok"_s).toBool())
            return reply->value(u"result"_s).toObject();
        const QJsonObject error = reply->value(u"error"_s).toObject();
        // Rebuilds the payload from the code's text and the message, so a test can compare it
        // whole. A code that the enum does not know makes value() throw std::bad_optional_access,
        // which refusal() lets through as well.
        throw APIErrorPayload(apiErrorCodeFromRawValue(error.value(u"code"_s).toString()).value(),
                              error.value(u"message"_s).toString());
    }

    // Turns the exception of call() into a value. An answered request gives nullopt, so a test
    // either asserts the optional before it dereferences it or compares it directly with the
    // expected payload.
    std::optional<APIErrorPayload> refusal(APIMethod method, const QJsonValue& given = QJsonValue::Undefined) {
        try {
            call(method, given);
        } catch (const APIErrorPayload& error) {
            return error;
        }
        return std::nullopt;
    }

    // The member order matters. The locale is set before the state is built and put back after the
    // members below are destroyed. The host takes the state's pointer, and the handlers are built
    // on the host and the relay, so these have to be declared before them.
    HistoryLocale locale;
    StateHarness harness;
    // Owned by the fixture, so that a test can reset it while the host and the handlers live on.
    std::unique_ptr<VirevidState> state = harness.makeState();
    StateLocalApiHost host{LocalApiStateContext{state.get()}};
    NullLocalApiRecordingRelay relay;
    LocalAPIHandlers handlers{host, relay};
};

// Twenty-five notes a minute apart (the last one newest) and, newer than
// all, one in the Recycle Bin.
class HistoryListTest : public HistoryRoutesTest {
protected:
    HistoryListTest() {
        // Note i is created at kDay + 60 * i, so 24 is the newest. Every fifth one from 0 is
        // imported (0, 5, 10, 15, 20), the others are recorded.
        for (int i = 0; i < 25; ++i) {
            const MessageSourceType source = i % 5 == 0 ? MessageSourceType::imported : MessageSourceType::recorded;
            notes.append(historyNote(kDay + 60.0 * i, u"note %1"_s.arg(i), source));
        }
        // An hour after the base, well past note 24 at 1,440 seconds. If the list let it through,
        // it would head the default page and push note 5 off the end.
        auto recycled = historyNote(kDay + 3600.0, u"recycled"_s);
        recycled->setIsDeleted(true);
        // The recycled note goes into the library but not into `notes`, so the indexes used by the
        // tests cover the twenty-five visible notes.
        QList<std::shared_ptr<Message>> library = notes;
        library.append(recycled);
        seed(library);
    }

    // The notes of the given indexes, in that order.
    QStringList ids(std::initializer_list<int> indexes) const {
        QStringList picked;
        for (const int index : indexes)
            picked.append(idOf(notes[index]));
        return picked;
    }
    // Both ends are included: newestFirst(5, 24) gives twenty ids, from note 24 down to note 5,
    // which is one page of the default size.
    QStringList newestFirst(int from, int to) const {
        QStringList picked;
        for (int i = to; i >= from; --i)
            picked.append(idOf(notes[i]));
        return picked;
    }

    QList<std::shared_ptr<Message>> notes;
};

} // namespace

// Paging, bounds and sources: newest first, the Recycle Bin left out, a
// limit held to 1…5000 and 20 when params are absent or unreadable.
TEST_F(HistoryListTest, pagesNewestFirstWithinTheBoundsAndSource) {
    struct Case {
        const char* params;
        QStringList ids;
    };
    // A limit of the wrong type makes the params unreadable, and the list then takes its defaults:
    // "3" gives twenty notes, not three. Limits of 0 and -4 are raised to 1. An empty source
    // filters nothing, while "Imported" matches nothing because case counts. The bound
    // 1798589100.5 keeps its fraction: note 5, created at 1798589100, falls out and note 6, a
    // minute later, stays.
    const Case cases[] = {
        {nullptr, newestFirst(5, 24)},
        {"{}", newestFirst(5, 24)},
        {R"({"limit":"3"})", newestFirst(5, 24)},
        {R"({"limit":3})", newestFirst(22, 24)},
        {R"({"limit":0})", newestFirst(24, 24)},
        {R"({"limit":-4})", newestFirst(24, 24)},
        {R"({"limit":9999})", newestFirst(0, 24)},
        // `from` includes a note created at it, `to` leaves it out.
        {R"({"from":1798589400,"limit":100})", newestFirst(10, 24)},
        {R"({"to":1798589400,"limit":100})", newestFirst(0, 9)},
        {R"({"from":1798589100,"to":1798589220})", newestFirst(5, 6)},
        {R"({"from":1798589100.5,"to":1798589220})", newestFirst(6, 6)},
        {R"({"source":"imported"})", ids({20, 15, 10, 5, 0})},
        {R"({"source":"imported","limit":2,"to":1798589400})", ids({5, 0})},
        {R"({"source":"","limit":2})", newestFirst(23, 24)},
        {R"({"source":"Imported"})", {}},
        {R"({"source":"meeting"})", {}},
        {R"({"from":1798600000})", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params ? c.params : "no params");
        const QJsonObject result =
            call(APIMethod::historyList, c.params ? QJsonValue(jsonParams(c.params)) : QJsonValue());
        // Compared as ordered lists, so a wrong order fails just as a wrong choice does.
        EXPECT_EQ(itemField(result, u"id"_s), c.ids);
        // An empty result must still be an array; itemField() alone could not tell it from a
        // missing key.
        ASSERT_TRUE(result.value(u"items"_s).isArray());
    }
    // Null params are no params.
    EXPECT_EQ(itemField(call(APIMethod::historyList, QJsonValue(QJsonValue::Null)), u"id"_s), newestFirst(5, 24));
}

TEST_F(HistoryRoutesTest, listsAtMostFiveThousandAndKeepsTheLibraryOrderOfEqualTimes) {
    QList<std::shared_ptr<Message>> many;
    // Notes 0 to 2 share kDay + 10000 and come first; notes 5000 down to 3 follow. That is one
    // note more than the limit of 5000 allows, so the oldest, note 3, falls off. From position 3
    // on, position p holds note 5003 - p, which puts note 4 at the last position, 4999.
    for (int i = 0; i < 5001; ++i)
        many.append(historyNote(kDay + (i < 3 ? 10000.0 : i), u"n"_s));
    seed(many);
    const QJsonArray items = call(APIMethod::historyList, jsonParams(R"({"limit":9999})")).value(u"items"_s).toArray();
    // Asserted, not just expected, because the lines below index into the array up to 4999.
    ASSERT_EQ(items.size(), 5000);
    // The three newest share one moment: the list keeps their library order.
    const QStringList newest{items[0].toObject().value(u"id"_s).toString(),
                             items[1].toObject().value(u"id"_s).toString(),
                             items[2].toObject().value(u"id"_s).toString()};
    EXPECT_EQ(newest, idsOf({many[0], many[1], many[2]}));
    EXPECT_EQ(items[4999].toObject().value(u"id"_s).toString(), idOf(many[4]));
}

TEST_F(HistoryRoutesTest, listsNothingFromAnEmptyLibrary) {
    seed({});
    // Whole objects are compared, so an extra key in the reply would fail too.
    EXPECT_EQ(call(APIMethod::historyList), (QJsonObject{{u"items"_s, QJsonArray()}}));
    EXPECT_EQ(call(APIMethod::historySearch, jsonParams(R"({"query":"a"})")),
              (QJsonObject{{u"items"_s, QJsonArray()}}));
    // Without an id there is no newest note to fall back on, so this request is refused, where
    // list and search answer with an empty array.
    const std::optional<APIErrorPayload> empty = refusal(APIMethod::historyGet);
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, APIErrorPayload(APIErrorCode::notFound, u"History is empty"_s));
}

// What a summary reports of each kind of note: the edited text over the
// text, nothing of a failed note's text, the title from the first line cut
// at 50 characters, line feeds as blanks in the preview, characters counted
// as the reader sees them.
TEST_F(HistoryRoutesTest, summariesFollowTheTextRules) {
    struct Case {
        const char* name;
        std::shared_ptr<Message> note;
        QString title;
        qint64 charCount;
        QString preview;
        QString status;
    };
    auto edited = historyNote(kDay, u"as heard"_s);
    edited->setEditedText(u"As edited\nsecond line"_s);
    // An edit emptied to "" counts as no edit: the summary goes back to the text as heard.
    auto emptyEdit = historyNote(kDay, u"as heard"_s);
    emptyEdit->setEditedText(u""_s);
    // This note's text really is empty, unlike a failed note's, which is there and left out.
    auto noSpeech = historyNote(kDay, u""_s);
    noSpeech->setTranscriptionStatus(MessageTranscriptionStatus::noSpeech);
    noSpeech->setTranscriptionStatusIsAuthoritative(true);
    const QString longLine = QString(70, u'x');
    // charCount covers the whole text, whatever the title and preview cut off. "edited" has 9 + 1
    // + 11 = 21 characters with its line feed. "empty title" has 2 + 11 + 1 + 4 = 18: the two
    // leading line feeds are passed over for the title but stay as two blanks in the preview.
    // "emoji" puts the family at character 50, the last one a title keeps. An original file name
    // comes before the first line, and a failed note without a title gets an empty one, not its
    // error text.
    const Case cases[] = {
        {"edited", edited, u"As edited"_s, 21, u"As edited second line"_s, u"normal"_s},
        {"empty edit", emptyEdit, u"as heard"_s, 8, u"as heard"_s, u"normal"_s},
        {"titled", titledNote(historyNote(kDay, u"body"_s), u"Weekly call"_s), u"Weekly call"_s, 4, u"body"_s,
         u"normal"_s},
        {"file name", historyNote(kDay, u"body"_s, MessageSourceType::imported, u"clip.wav"_s), u"clip.wav"_s, 4,
         u"body"_s, u"normal"_s},
        {"empty title", titledNote(historyNote(kDay, u"\n\nFirst words\nmore"_s), u""_s), u"First words"_s, 18,
         u"  First words more"_s, u"normal"_s},
        {"failed", failedNote(titledNote(historyNote(kDay, u"Engine crashed"_s), u"Call"_s)), u"Call"_s, 0, u""_s,
         u"failed"_s},
        {"failed, untitled", failedNote(historyNote(kDay, u"Engine crashed"_s)), u""_s, 0, u""_s, u"failed"_s},
        {"no speech", noSpeech, u""_s, 0, u""_s, u"noSpeech"_s},
        {"long line", historyNote(kDay, longLine), QString(50, u'x'), 70, longLine, u"normal"_s},
        {"emoji", historyNote(kDay, QString(49, u'a') + kFamily + u"bc"_s), QString(49, u'a') + kFamily, 52,
         QString(49, u'a') + kFamily + u"bc"_s, u"normal"_s},
        {"combining marks", historyNote(kDay, kAcute.repeated(130)), kAcute.repeated(50), 130, kAcute.repeated(120),
         u"normal"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The library holds just this row's note, so item 0 of the reply is the one to check.
        seed({c.note});
        const QJsonObject item = call(APIMethod::historyList).value(u"items"_s).toArray().at(0).toObject();
        EXPECT_EQ(item.value(u"id"_s).toString(), idOf(c.note));
        EXPECT_EQ(item.value(u"title"_s).toString(), c.title);
        EXPECT_EQ(item.value(u"charCount"_s).toInteger(), c.charCount);
        EXPECT_EQ(item.value(u"preview"_s).toString(), c.preview);
        EXPECT_EQ(item.value(u"status"_s).toString(), c.status);
        EXPECT_EQ(item.value(u"date"_s).toString(), u"2026-12-30T00:00:00Z"_s);
        EXPECT_EQ(item.value(u"source"_s).toString(),
                  c.note->sourceType() == MessageSourceType::imported ? u"imported"_s : u"recorded"_s);
    }
}

TEST_F(HistoryRoutesTest, summariesCutThePreviewAtOneHundredTwentyCharactersAndGiveTheDuration) {
    // Newer than the second note by 59.9 seconds, so it comes first. The emoji text tells the ways
    // of counting apart: 120 UTF-16 units would hold 15 of them, while 120 characters hold 120.
    auto note = historyNote(kDay + 59.9, kFamily.repeated(150), MessageSourceType::fnQuick);
    note->setCachedAudioDuration(12.5);
    // Has no cached duration. Its reply must leave the key out; a zero would read as an empty
    // recording.
    auto unmeasured = historyNote(kDay, u"x"_s, MessageSourceType::meeting);
    seed({note, unmeasured});
    const QJsonArray items = call(APIMethod::historyList).value(u"items"_s).toArray();
    ASSERT_EQ(items.size(), 2);
    const QJsonObject first = items[0].toObject();
    EXPECT_EQ(first.value(u"preview"_s).toString(), kFamily.repeated(120));
    EXPECT_EQ(first.value(u"charCount"_s).toInteger(), 150);
    EXPECT_EQ(first.value(u"durationSec"_s).toDouble(), 12.5);
    EXPECT_EQ(first.value(u"source"_s).toString(), u"fn_quick"_s);
    // Whole seconds: the fraction is dropped.
    EXPECT_EQ(first.value(u"date"_s).toString(), u"2026-12-30T00:00:59Z"_s);
    EXPECT_FALSE(items[1].toObject().contains(u"durationSec"_s));
    EXPECT_EQ(items[1].toObject().value(u"source"_s).toString(), u"meeting"_s);
}

// The program's own search: case, accents, width and the other Chinese
// script never matter; the Recycle Bin and a failed note's text are not
// searched, its title is.
TEST_F(HistoryRoutesTest, searchFindsWhatTheHomeSearchFinds) {
    // Holds both "déjà" and "bin" and is newer than the other notes, so a search that looked into
    // the Recycle Bin would show up in the rows for those two queries.
    auto recycled = historyNote(kDay + 9, u"Déjà vu in the bin"_s);
    recycled->setIsDeleted(true);
    // One second apart in list order, so of two hits the higher index comes first: 会议 gives {2,
    // 1}. Index 3 is the failed note, which "budget" finds by its title and "secret" does not find
    // by its text.
    const QList<std::shared_ptr<Message>> notes{
        historyNote(kDay + 1, u"Notes from the café on Friday"_s),
        historyNote(kDay + 2, u"明天的會議記錄"_s),
        historyNote(kDay + 3, u"今天的会议很短"_s),
        failedNote(titledNote(historyNote(kDay + 4, u"Secret failure text"_s), u"Budget call"_s)),
        historyNote(kDay + 5, u"DEJA VU all over again"_s),
        recycled,
    };
    seed(notes);
    struct Case {
        QString query;
        QList<int> found;
    };
    // An empty query is answered with no items. It does not match everything, and it is not
    // refused as a missing query is.
    const Case cases[] = {
        {u"cafe"_s, {0}},
        {u"CAFÉ"_s, {0}},
        {u"ｃａｆé"_s, {0}},
        {u"déjà"_s, {4}},
        {u"会议"_s, {2, 1}},
        {u"會議"_s, {2, 1}},
        {u"budget"_s, {3}},
        {u"secret"_s, {}},
        {u"bin"_s, {}},
        {u"absent"_s, {}},
        {u""_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        QStringList expected;
        for (const int index : c.found)
            expected.append(idOf(notes[index]));
        QJsonObject query{{u"query"_s, c.query}};
        EXPECT_EQ(itemField(call(APIMethod::historySearch, query), u"id"_s), expected);
    }
}

// Sixty characters on each side of the match, "…" where the stretch is
// cut, line feeds as blanks; a match in the title joins it to the text.
TEST_F(HistoryRoutesTest, searchSnippetsCutSixtyCharactersAroundTheMatch) {
    struct Case {
        const char* name;
        std::shared_ptr<Message> note;
        QString query;
        QString snippet;
    };
    const QString sixty = QString(60, u'a');
    // The searched text is title, line feed, text. The title "T" thus puts 2 characters before the
    // text: 58 letters place the match at 60 and 59 letters place it at 61. In the second case the
    // window loses the "T" and begins with the line feed, which is the blank after "…". In the
    // emoji row each side is one blank and 59 emoji, again sixty characters.
    const Case cases[] = {
        {"in the title", titledNote(historyNote(kDay, u"and the text\nbelow it"_s), u"Needle title"_s), u"needle"_s,
         u"Needle title and the text below it"_s},
        // The title and its line feed count: the match starts 60 characters
        // into the haystack, so nothing is cut before it.
        {"sixty before", titledNote(historyNote(kDay, QString(58, u'a') + u"needle"_s), u"T"_s), u"needle"_s,
         u"T "_s + QString(58, u'a') + u"needle"_s},
        {"sixty-one before", titledNote(historyNote(kDay, QString(59, u'a') + u"needle"_s), u"T"_s), u"needle"_s,
         u"… "_s + QString(59, u'a') + u"needle"_s},
        {"sixty after", titledNote(historyNote(kDay, u"needle"_s + sixty), u"T"_s), u"needle"_s,
         u"T needle"_s + sixty},
        {"sixty-one after", titledNote(historyNote(kDay, u"needle"_s + sixty + u"b"_s), u"T"_s), u"needle"_s,
         u"T needle"_s + sixty + u"…"_s},
        {"emoji", titledNote(historyNote(kDay, kFamily.repeated(70) + u" needle "_s + kFamily.repeated(70)), u"T"_s),
         u"needle"_s, u"…"_s + kFamily.repeated(59) + u" needle "_s + kFamily.repeated(59) + u"…"_s},
        {"combining marks",
         titledNote(historyNote(kDay, kAcute.repeated(70) + u"needle"_s + kAcute.repeated(61)), u"T"_s), u"needle"_s,
         u"…"_s + kAcute.repeated(60) + u"needle"_s + kAcute.repeated(60) + u"…"_s},
        {"the earliest variant wins", titledNote(historyNote(kDay, u"會議 then 会议"_s), u"T"_s), u"会议"_s,
         u"T 會議 then 会议"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seed({c.note});
        const QJsonArray items =
            call(APIMethod::historySearch, QJsonObject{{u"query"_s, c.query}}).value(u"items"_s).toArray();
        // Guards the access to items[0]; a note matched in its title or in its text gives one hit.
        ASSERT_EQ(items.size(), 1);
        const QJsonObject hit = items[0].toObject();
        EXPECT_EQ(hit.value(u"snippet"_s).toString(), c.snippet);
        EXPECT_EQ(hit.value(u"title"_s).toString(), c.note->title().value_or(QString()));
        EXPECT_EQ(hit.value(u"id"_s).toString(), idOf(c.note));
        EXPECT_EQ(hit.value(u"source"_s).toString(), u"recorded"_s);
        EXPECT_EQ(hit.value(u"date"_s).toString(), u"2026-12-30T00:00:00Z"_s);
    }

    // The edited text is what is searched, not the text as heard.
    auto edited = titledNote(historyNote(kDay, u"needle as heard"_s), u"T"_s);
    edited->setEditedText(u"as corrected"_s);
    seed({edited});
    EXPECT_EQ(itemField(call(APIMethod::historySearch, jsonParams(R"({"query":"needle"})")), u"id"_s), QStringList());
    EXPECT_EQ(itemField(call(APIMethod::historySearch, jsonParams(R"({"query":"corrected"})")), u"snippet"_s),
              QStringList{u"T as corrected"_s});
}

// A limit held to 1…100 (20 when absent), the bounds as the list's, and
// params that do not read refused with "Missing query".
TEST_F(HistoryRoutesTest, searchKeepsToItsLimitAndBoundsAndRefusesUnreadableParams) {
    QList<std::shared_ptr<Message>> notes;
    // The odd notes match, 65 of 130, and the newest of them is 129. That is more than the default
    // limit and less than the cap, so a large limit returns all 65.
    for (int i = 0; i < 130; ++i)
        notes.append(historyNote(kDay + i, i % 2 ? u"a match"_s : u"nothing"_s));
    seed(notes);
    const auto count = [&](const char* json) {
        return call(APIMethod::historySearch, jsonParams(json)).value(u"items"_s).toArray().size();
    };
    EXPECT_EQ(count(R"({"query":"match"})"), 20);
    // As in the list, a limit of 0 is raised to 1 and does not give an empty answer.
    EXPECT_EQ(count(R"({"query":"match","limit":0})"), 1);
    EXPECT_EQ(count(R"({"query":"match","limit":500})"), 65);
    EXPECT_EQ(count(R"({"query":"match","limit":101,"from":1798588800})"), 65);
    // The bounds are kDay + 1 and kDay + 5. Notes 1 and 3 match between them; note 5 matches too
    // but lies on the upper bound, which is left out.
    EXPECT_EQ(count(R"({"query":"match","limit":100,"from":1798588801,"to":1798588805})"), 2);
    EXPECT_EQ(itemField(call(APIMethod::historySearch, jsonParams(R"({"query":"match","limit":2})")), u"id"_s),
              idsOf({notes[129], notes[127]}));

    // Search is stricter than the list: a limit of the wrong type refuses the whole request, where
    // the list goes on with its defaults. The message is the same for each of these, also when the
    // query itself was readable.
    for (const QJsonValue& unreadable :
         {QJsonValue(QJsonValue::Undefined), QJsonValue(QJsonValue::Null), QJsonValue(jsonParams("{}")),
          QJsonValue(jsonParams(R"({"query":5})")), QJsonValue(jsonParams(R"({"query":"match","limit":"2"})")),
          QJsonValue(u"match"_s)}) {
        // Wrapped in an object because QJsonDocument takes an object or an array, not a bare
        // string or null. An undefined value prints as an empty object.
        SCOPED_TRACE(QJsonDocument(QJsonObject{{u"p"_s, unreadable}}).toJson().toStdString());
        const std::optional<APIErrorPayload> error = refusal(APIMethod::historySearch, unreadable);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, APIErrorPayload(APIErrorCode::badRequest, u"Missing query"_s));
    }
}

// Which note "history.get" answers, and its refusals.
TEST_F(HistoryRoutesTest, getFindsTheNoteByIdInEitherCaseOrTheNewest) {
    auto older = historyNote(kDay, u"older"_s);
    auto newest = historyNote(kDay + 1, u"newest"_s);
    auto recycled = historyNote(kDay + 2, u"recycled"_s);
    recycled->setIsDeleted(true);
    seed({older, newest, recycled});
    // 36 characters without braces. The malformed ids below are made from it by adding braces or
    // cutting off the last character.
    const QString lower = older->id().toString(QUuid::WithoutBraces).toLower();
    const QString unknown = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // The nil id is well formed, so it has to end in notFound and not in badRequest.
    const QString nil = QUuid().toString(QUuid::WithoutBraces);

    struct Case {
        QJsonValue params;
        QString id;
    };
    // Without a usable id the newest note outside the Recycle Bin is answered, also when "latest"
    // is false and when a maxChars of the wrong type makes the params unreadable. A given id wins
    // over "latest".
    const Case found[] = {
        {QJsonValue::Undefined, idOf(newest)},
        {jsonParams(R"({"latest":false})"), idOf(newest)},
        {jsonParams(R"({"maxChars":"many"})"), idOf(newest)},
        {QJsonObject{{u"id"_s, lower}}, idOf(older)},
        {QJsonObject{{u"id"_s, idOf(older)}, {u"latest"_s, true}}, idOf(older)},
    };
    for (const Case& c : found)
        EXPECT_EQ(call(APIMethod::historyGet, c.params).value(u"id"_s).toString(), c.id);

    struct Refusal {
        QString id;
        APIErrorPayload error;
    };
    // Text that is not a plain 36-character id is a badRequest; an id that reads but finds no note
    // is notFound. A recycled note is refused in the same words as an unknown one, and the message
    // names the id that was sent.
    const Refusal refused[] = {
        {u"nope"_s, {APIErrorCode::badRequest, u"Not a transcript id: nope"_s}},
        {u"{"_s + lower + u"}"_s, {APIErrorCode::badRequest, u"Not a transcript id: {"_s + lower + u"}"_s}},
        {lower.left(35), {APIErrorCode::badRequest, u"Not a transcript id: "_s + lower.left(35)}},
        {unknown, {APIErrorCode::notFound, u"No transcript with id "_s + unknown}},
        {nil, {APIErrorCode::notFound, u"No transcript with id "_s + nil}},
        {idOf(recycled), {APIErrorCode::notFound, u"No transcript with id "_s + idOf(recycled)}},
    };
    for (const Refusal& r : refused) {
        SCOPED_TRACE(r.id.toStdString());
        EXPECT_EQ(refusal(APIMethod::historyGet, QJsonObject{{u"id"_s, r.id}}), r.error);
    }
}

// Pages of a text of 2,500 characters, each a family emoji or a letter.
TEST_F(HistoryRoutesTest, getPagesTheTextInCharacters) {
    // Even positions hold the letter and odd ones the emoji: 2,500 characters but 11,250 UTF-16
    // units. A page measured in units would come out too short or cut an emoji apart.
    QString text;
    for (int i = 0; i < 2500; ++i)
        text += i % 2 ? kFamily : u"b"_s;
    // Builds the expected page from the parity of each position and does not cut `text`, so the
    // expectation does not lean on the counting under test.
    const auto slice = [&](int from, int count) {
        QString part;
        for (int i = from; i < from + count; ++i)
            part += i % 2 ? kFamily : u"b"_s;
        return part;
    };
    seed({historyNote(kDay, text)});
    struct Case {
        const char* params;
        QString text;
        qint64 offset;
        bool truncated;
    };
    // A maxChars below 1,000 is raised to 1,000, so 1 gives a full thousand. Truncated means that
    // text is left after the page: 1500 + 1000 ends exactly at 2500 and is not truncated, 7 + 1200
    // is. An offset past the end is reported as sent, with an empty text; a negative one becomes
    // 0. The offset "2" makes the params unreadable, which gives the defaults.
    const Case cases[] = {
        {"{}", text, 0, false},
        {R"({"maxChars":1})", slice(0, 1000), 0, true},
        {R"({"maxChars":1200,"offset":7})", slice(7, 1200), 7, true},
        {R"({"maxChars":1000,"offset":1500})", slice(1500, 1000), 1500, false},
        {R"({"maxChars":1000,"offset":2000})", slice(2000, 500), 2000, false},
        {R"({"offset":2500})", u""_s, 2500, false},
        {R"({"offset":9999})", u""_s, 9999, false},
        {R"({"offset":-5,"maxChars":1000})", slice(0, 1000), 0, true},
        {R"({"maxChars":3000000})", text, 0, false},
        {R"({"offset":"2"})", text, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        const QJsonObject detail = call(APIMethod::historyGet, jsonParams(c.params));
        EXPECT_EQ(detail.value(u"text"_s).toString(), c.text);
        EXPECT_EQ(detail.value(u"offset"_s).toInteger(), c.offset);
        EXPECT_EQ(detail.value(u"truncated"_s).toBool(), c.truncated);
        // The total is that of the whole text on each page, so a client can tell how much is left.
        EXPECT_EQ(detail.value(u"totalChars"_s).toInteger(), 2500);
    }
}

// The fields of a detail beside its text: raw text only when asked and
// different, the route's first thirteen fields, the audio path, the status.
TEST_F(HistoryRoutesTest, getReportsRawTextRouteAudioAndStatus) {
    auto note = titledNote(historyNote(kDay, u"heard text"_s, MessageSourceType::imported), u"Interview"_s);
    // From here the reported text differs from the raw one, which is one of the two conditions for
    // rawText; the other is that the request asks for it.
    note->setEditedText(u"edited text"_s);
    note->setCachedAudioDuration(3.25);
    // Stored as a file URL, while the reply is expected to give the plain local path.
    note->setAudioFileURLString(QUrl::fromLocalFile(u"/var/tmp/history-test/clip.wav"_s).toString());
    ASRRouteReceipt receipt = ASRRouteReceipt::atDispatch(kDay, u"virevid"_s, u"small"_s, u"auto"_s, u"de"_s, true);
    receipt.detectedLanguage = u"de"_s;
    receipt.detectionConfidence = 0.5;
    // Set so that its absence from the reply's route means something: the receipt holds more than
    // the route passes on.
    receipt.audioPreparation = u"normalized"_s;
    note->setAsrRouteReceipt(receipt);
    seed({note});

    const QJsonObject plain = call(APIMethod::historyGet);
    EXPECT_FALSE(plain.contains(u"rawText"_s));
    EXPECT_FALSE(plain.contains(u"speakers"_s));
    EXPECT_EQ(plain.value(u"text"_s).toString(), u"edited text"_s);
    EXPECT_EQ(plain.value(u"title"_s).toString(), u"Interview"_s);
    EXPECT_EQ(plain.value(u"source"_s).toString(), u"imported"_s);
    EXPECT_EQ(plain.value(u"status"_s).toString(), u"normal"_s);
    EXPECT_EQ(plain.value(u"durationSec"_s).toDouble(), 3.25);
    EXPECT_EQ(plain.value(u"audioPath"_s).toString(), u"/var/tmp/history-test/clip.wav"_s);
    // Read back through the API's own type, so a field under a wrong key or in a wrong form fails
    // as well.
    const std::optional<ASRRouteInfo> route = ASRRouteInfo::fromJson(plain.value(u"route"_s));
    ASSERT_TRUE(route);
    EXPECT_EQ(route->backend, u"virevid"_s);
    EXPECT_EQ(route->model, u"small"_s);
    EXPECT_EQ(route->effectiveLanguage, u"de"_s);
    EXPECT_EQ(route->detectionConfidence, 0.5);
    EXPECT_EQ(route->segmentation, receipt.segmentation);
    EXPECT_FALSE(plain.value(u"route"_s).toObject().contains(u"audioPreparation"_s));

    EXPECT_EQ(call(APIMethod::historyGet, jsonParams(R"({"includeRawText":true})")).value(u"rawText"_s).toString(),
              u"heard text"_s);
    // A raw text equal to the reported one is no raw text.
    note->setEditedText(std::nullopt);
    // The state shares the note, so clearing the edit takes effect without seeding again. Text and
    // raw text are now both "heard text".
    EXPECT_FALSE(call(APIMethod::historyGet, jsonParams(R"({"includeRawText":true})")).contains(u"rawText"_s));

    auto bare = historyNote(kDay + 1, u"x"_s);
    seed({bare});
    const QJsonObject detail = call(APIMethod::historyGet);
    // What the note does not have is left out as a key, not sent as null or as an empty string.
    for (const QString& key : {u"route"_s, u"audioPath"_s, u"durationSec"_s, u"rawText"_s})
        EXPECT_FALSE(detail.contains(key)) << key.toStdString();
}

// The formats: stored time stamps, the speaker arrangement with every turn
// even when the page is cut, an unknown format as none, and nothing at all
// of a failed note, whatever the format.
TEST_F(HistoryRoutesTest, getGivesTheTextInTheRequestedFormat) {
    const QString timed = u"[00:00:00.000 --> 00:00:01.500]  Good morning.\n"
                          "[00:00:01.500 --> 00:00:04.000]  We start."_s;
    // Has time stamps but no speaker turns: it serves the "timestamps" format and is refused for
    // "speakers".
    auto plain = historyNote(kDay, u"Good morning. We start."_s);
    plain->setTimestampedText(timed);
    auto spoken = historyNote(kDay + 1, u"Good morning. We start."_s);
    spoken->setTimestampedText(timed);
    spoken->setSpeakerTurns(QList<SpeakerTurn>{{QUuid::createUuid(), u"S1"_s, 0, 1.5},
                                               {QUuid::createUuid(), u"S2"_s, 1.5, 4}});
    spoken->setSpeakerNames(QMap<QString, QString>{{u"S1"_s, u"Ana"_s}, {u"S2"_s, u"Bea"_s}});
    auto failedSpoken = failedNote(historyNote(kDay + 2, u"Engine crashed"_s));
    // With turns on the failed note, its empty reply follows from its status and not from missing
    // speaker data. It is answered, not refused as `plain` is.
    failedSpoken->setSpeakerTurns(spoken->speakerTurns());
    // A meeting note without timed lines or a session to rebuild them from.
    auto untimed = historyNote(kDay + 3, u"No lines here."_s, MessageSourceType::meeting);
    const QString longTurnText = QString(1500, u'w');
    // Three blocks make two turns. Neighbouring blocks of one speaker are joined by a blank and
    // keep the start of the first, so Ana has one turn from 0 and Bea one from 2.
    harness.speakerAlignment.blocksOtherwise = {
        {0, u"S1"_s, u"S1"_s, u"k0"_s, u"Good morning."_s, 0, 1.5},
        {1, u"S1"_s, u"S1"_s, u"k1"_s, u"Still me."_s, 1.5, 2},
        {2, u"S2"_s, u"S2"_s, u"k2"_s, longTurnText, 2, 4},
    };
    seed({plain, spoken, failedSpoken, untimed});
    // A page of 1,000 characters holds the short texts here whole and cuts the speaker text.
    const auto get = [&](const std::shared_ptr<Message>& note, const char* format) {
        return call(APIMethod::historyGet, QJsonObject{{u"id"_s, idOf(note)},
                                                       {u"format"_s, QString::fromUtf8(format)},
                                                       {u"maxChars"_s, 1000}});
    };

    const QJsonObject stamped = get(plain, "timestamps");
    EXPECT_EQ(stamped.value(u"text"_s).toString(), timed);
    EXPECT_FALSE(stamped.contains(u"speakers"_s));
    // Without timed lines this format falls back to the plain text and is not refused.
    EXPECT_EQ(get(untimed, "timestamps").value(u"text"_s).toString(), u"No lines here."_s);
    const QJsonObject unknown = get(plain, "srt");
    EXPECT_EQ(unknown.value(u"text"_s).toString(), u"Good morning. We start."_s);
    EXPECT_FALSE(unknown.contains(u"speakers"_s));

    const QJsonObject bySpeaker = get(spoken, "speakers");
    // 4 + 23 + 2 + 4 + 1500 = 1,533 characters: a name and its line feed, the turn, a blank line,
    // then the next speaker. All of it is ASCII, so size() and left() agree with a count in
    // characters.
    const QString speakerText = u"Ana\nGood morning. Still me.\n\nBea\n"_s + longTurnText;
    EXPECT_EQ(bySpeaker.value(u"totalChars"_s).toInteger(), speakerText.size());
    EXPECT_EQ(bySpeaker.value(u"text"_s).toString(), speakerText.left(1000));
    EXPECT_TRUE(bySpeaker.value(u"truncated"_s).toBool());
    const std::optional<TranscriptDetail> detail = TranscriptDetail::fromJson(bySpeaker);
    ASSERT_TRUE(detail);
    // Only the text is cut to the page: Bea's turn arrives with its full 1,500 letters.
    EXPECT_EQ(detail->speakers, (QList<SpeakerTurnInfo>{{u"Ana"_s, 0.0, u"Good morning. Still me."_s},
                                                        {u"Bea"_s, 2.0, longTurnText}}));

    const QJsonObject failedText = get(failedSpoken, "speakers");
    EXPECT_EQ(failedText.value(u"text"_s).toString(), u""_s);
    EXPECT_EQ(failedText.value(u"totalChars"_s).toInteger(), 0);
    EXPECT_FALSE(failedText.contains(u"speakers"_s));
    EXPECT_EQ(failedText.value(u"status"_s).toString(), u"failed"_s);
    EXPECT_EQ(get(failedSpoken, "timestamps").value(u"text"_s).toString(), u""_s);

    const QString noSpeakers =
        u"No speaker data for this transcript — run speaker identification first (murmurscribe speakers <id>)"_s;
    EXPECT_EQ(refusal(APIMethod::historyGet, QJsonObject{{u"id"_s, idOf(plain)}, {u"format"_s, u"speakers"_s}}),
              APIErrorPayload(APIErrorCode::badRequest, noSpeakers));
    // Speaker data that aligns with nothing gives no turns: the same refusal.
    harness.speakerAlignment.blocksOtherwise.clear();
    EXPECT_EQ(refusal(APIMethod::historyGet, QJsonObject{{u"id"_s, idOf(spoken)}, {u"format"_s, u"speakers"_s}}),
              APIErrorPayload(APIErrorCode::badRequest, noSpeakers));
}

// Once the state is gone the dispatcher answers for it; the routes, which a
// request may outlive, give the same answer without it.
TEST_F(HistoryRoutesTest, answersAppStateUnavailableOnceTheStateIsGone) {
    LocalApiRoutes routes;
    // A second table, registered while the state still exists, so that its routes can be called
    // directly after the reset without going through the dispatcher.
    registerHistoryRoutes(routes, host.context());
    state.reset();
    LocalApiRequest request;
    // The params carry a query, so search has no other reason to refuse.
    request.line = {{u"params"_s, jsonParams(R"({"query":"a"})")}};
    for (const APIMethod method : {APIMethod::historyList, APIMethod::historySearch, APIMethod::historyGet}) {
        SCOPED_TRACE(apiMethodName(method).toStdString());
        const APIErrorPayload gone(APIErrorCode::internal, u"App state unavailable"_s);
        EXPECT_EQ(refusal(method, jsonParams(R"({"query":"a"})")), gone);
        try {
            runTask((*routes.find(method))(request));
            // Reached when the route returned normally. ADD_FAILURE records the failure and goes
            // on, so the remaining methods are still tried.
            ADD_FAILURE() << "answered without a state";
        } catch (const APIErrorPayload& error) {
            EXPECT_EQ(error, gone);
        }
    }
}
