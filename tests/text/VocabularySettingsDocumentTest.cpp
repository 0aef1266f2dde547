/*
 * Follows a vocabulary document, which is a list of terms and a list of rules, through validation,
 * export to JSON, import from JSON or plain text, and commit to a settings store. Beside the
 * committed rules the store can hold a draft, which may have issues and is what the editing
 * functions read and write. Errors are thrown as VocabularySettingsDocumentError, and
 * documentErrorOf turns them into values that a table can list. Tests of a refusal compare the
 * store's values with a copy taken before the call and also look at its log of writes and
 * removals.
 */
#include "text/VocabularySettingsDocument.h"

#include "RuleFixtures.h"
#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"
#include "text/VocabularyReplacementRules.h"
#include "text/VocabularySettings.h"
#include "text/VocabularySettingsDocumentError.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

#include <functional>

using namespace Qt::Literals::StringLiterals;

using DocumentError = VocabularySettingsDocumentError;

namespace {

// The error a call throws, or none when it returns.
std::optional<DocumentError> documentErrorOf(const std::function<void()>& call) {
    // Another type of exception is not caught here and so fails the test instead of passing for a
    // document error.
    try {
        call();
    } catch (const DocumentError& error) {
        return error;
    }
    return std::nullopt;
}

// The terms differ from one another, so a long list breaks the limit on their number and no other
// rule.
QStringList numberedTerms(int count) {
    QStringList terms;
    for (int i = 0; i < count; ++i)
        terms.append(u"term%1"_s.arg(i));
    return terms;
}

// Finds, ids and replacements are distinct, so a list of any length has no issues and its size
// alone can be refused.
QList<VocabularyReplacementRule> numberedRules(int count) {
    QList<VocabularyReplacementRule> rules;
    for (int i = 0; i < count; ++i)
        rules.append({ruleId(i + 1), u"find%1"_s.arg(i), u"replacement%1"_s.arg(i)});
    return rules;
}

QByteArray compactRulesJson(const QList<VocabularyReplacementRule>& rules) {
    return QJsonDocument(VocabularyReplacementRule::listToJson(rules)).toJson(QJsonDocument::Compact);
}

// A store that already holds a vocabulary and a draft, so that a refused
// operation can be seen to leave all of it as it was.
FakeSettingsStore storeWithVocabulary() {
    // The draft's rule has an empty find, so it can be read as a draft but could not be committed.
    // Seeding does not show up in the log of writes, which lets tests expect an empty log right
    // after this.
    FakeSettingsStore settings;
    settings.seed(VocabularySettings::customVocabulary.name, u"Kubernetes\nkubectl"_s);
    settings.seed(VocabularySettings::customVocabularyReplacementRules.name,
                  compactRulesJson(rulesOf({{u"cube"_s, u"kube"_s}})));
    settings.seed(VocabularySettings::customVocabularyReplacementRulesDraft.name,
                  compactRulesJson(rulesOf({{u""_s, u"x"_s}})));
    return settings;
}

} // namespace

// The log detail leaves out the text of a term, so two duplicateTerm errors with different terms
// may look alike in a failure message.
inline void PrintTo(const VocabularySettingsDocumentError& error, std::ostream* os) {
    *os << error.logDetail().toStdString();
}

TEST(VocabularySettingsDocument, validationThrowsTheFirstFaultInOrder) {
    // A function rather than a value, so that a change made by one case does not reach the next.
    const auto valid = [] { return VocabularySettingsDocument::make({u"Kubernetes"_s}, rulesOf({{u"a"_s, u"b"_s}})); };
    struct Case {
        const char* name;
        std::function<void(VocabularySettingsDocument&)> change;
        std::optional<DocumentError> expected;
    };
    // The order of the checks is part of what is tested: format, version, number of terms, then
    // the terms themselves. The number in tooManyTerms and tooManyRules is the limit, not the
    // count found. duplicateTerm carries the spelling that came first, iPhone and not IPHONE. Full
    // case folding turns the sharp s into ss, so it equals STRASSE, while an accent still keeps
    // two terms apart. Of two faulty rules, the one at index 1 is reported.
    const Case cases[] = {
        {"valid", [](auto&) {}, std::nullopt},
        {"another format", [](auto& d) { d.format = u"Murmurscribe-vocabulary"_s; }, DocumentError::invalidFormat()},
        {"the format before the version",
         [](auto& d) {
             // Both fields are wrong at once, so the error shows which of them is looked at first.
             d.format.clear();
             d.version = 2;
         },
         DocumentError::invalidFormat()},
        {"version 2", [](auto& d) { d.version = 2; }, DocumentError::unsupportedVersion(2)},
        {"150 terms", [](auto& d) { d.terms = numberedTerms(150); }, std::nullopt},
        {"151 terms", [](auto& d) { d.terms = numberedTerms(151); }, DocumentError::tooManyTerms(150)},
        {"too many terms before a faulty term",
         [](auto& d) {
             d.terms = numberedTerms(151);
             // The padded term would give invalidFormat by itself; the limit on the number must be
             // checked before it.
             d.terms[0] = u" padded"_s;
         },
         DocumentError::tooManyTerms(150)},
        {"5000 rules", [](auto& d) { d.replacements = numberedRules(5000); }, std::nullopt},
        {"5001 rules", [](auto& d) { d.replacements = numberedRules(5001); }, DocumentError::tooManyRules(5000)},
        {"an empty term", [](auto& d) { d.terms.append(u""_s); }, DocumentError::invalidFormat()},
        {"a term of line breaks", [](auto& d) { d.terms.append(u"\n\u2028"_s); }, DocumentError::invalidFormat()},
        {"an untrimmed term", [](auto& d) { d.terms.append(u"kubectl\t"_s); }, DocumentError::invalidFormat()},
        {"terms equal ignoring case", [](auto& d) { d.terms = {u"iPhone"_s, u"x"_s, u"IPHONE"_s}; },
         DocumentError::duplicateTerm(u"iPhone"_s)},
        {"full case folding", [](auto& d) { d.terms = {u"Stra\u00dfe"_s, u"STRASSE"_s}; },
         DocumentError::duplicateTerm(u"Stra\u00dfe"_s)},
        {"accents still count", [](auto& d) { d.terms = {u"caf\u00e9"_s, u"CAFE"_s}; }, std::nullopt},
        {"a rule with issues",
         [](auto& d) { d.replacements = rulesOf({{u"a"_s, u"b"_s}, {u"x"_s, u"x"_s}, {u" "_s, u"y"_s}}); },
         DocumentError::invalidRule(VocabularyRuleValidationIssue::noOp(1))},
        {"repeated rule ids",
         [](auto& d) {
             d.replacements = rulesOf({{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}});
             // The finds differ, so the shared id is the sole fault. It is reported as
             // invalidFormat, since the rule issues have no kind for it.
             d.replacements[1].id = d.replacements[0].id;
         },
         DocumentError::invalidFormat()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VocabularySettingsDocument document = valid();
        c.change(document);
        std::optional<VocabularySettingsDocument> result;
        EXPECT_EQ(documentErrorOf([&] { result = document.validated(); }), c.expected);
        if (!c.expected) {
            // Validation hands back the document unchanged; it does not trim or repair anything on
            // the way.
            EXPECT_EQ(result, document);
        }
    }
}

TEST(VocabularySettingsDocument, everyErrorHasAnEnglishTextWithItsPayload) {
    struct Case {
        DocumentError error;
        QString contains;
    };
    // The expected pieces are short, so the wording can change as long as the payload or the key
    // word stays in it.
    const Case cases[] = {
        {DocumentError::unsupportedVersion(2), u"2"_s},
        {DocumentError::tooManyTerms(150), u"150"_s},
        {DocumentError::tooManyRules(5000), u"5000"_s},
        {DocumentError::duplicateTerm(u"iPhone"_s), u"iPhone"_s},
        {DocumentError::invalidRule(VocabularyRuleValidationIssue::emptyFind(0)), u"rules"_s},
        {DocumentError::invalidUTF8(), u"UTF-8"_s},
        {DocumentError::invalidFormat(), u"vocabulary"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.code().toStdString());
        EXPECT_TRUE(c.error.code().startsWith(u"vocabulary_error_"_s));
        // A description equal to the code would mean that no text was found for it.
        EXPECT_NE(c.error.errorDescription(), c.error.code());
        EXPECT_TRUE(c.error.errorDescription().contains(c.contains)) << c.error.errorDescription().toStdString();
        // A %1 left in the text would mean that the payload was not filled in.
        EXPECT_FALSE(c.error.errorDescription().contains(u"%1"_s));
    }
    // A term is the user's own text, so it may appear in the message shown but not in the log.
    EXPECT_FALSE(DocumentError::duplicateTerm(u"secret term"_s).logDetail().contains(u"secret"_s));
}

TEST(VocabularySettingsDocument, exportsSortedKeysWithSlashesAsTheyAre) {
    const VocabularySettingsDocument document = VocabularySettingsDocument::make(
        {u"Kubernetes"_s, u"TCP/IP"_s}, {{ruleId(1), u"a/b"_s, u"caf\u00e9 \"x\""_s}});
    // The comparison is on exact bytes: keys in sorted order, four spaces a level, a plain slash
    // and a line break at the end. The neighbouring literals join into one UTF-16 string, so the
    // accented e ends up as its two UTF-8 bytes and not as an escape.
    const QByteArray expected = u"{\n"
                                "    \"format\": \"murmurscribe-vocabulary\",\n"
                                "    \"replacements\": [\n"
                                "        {\n"
                                "            \"find\": \"a/b\",\n"
                                "            \"id\": \"00000000-0000-0000-0000-000000000001\",\n"
                                "            \"replacement\": \"caf\u00e9 \\\"x\\\"\"\n"
                                "        }\n"
                                "    ],\n"
                                "    \"terms\": [\n"
                                "        \"Kubernetes\",\n"
                                "        \"TCP/IP\"\n"
                                "    ],\n"
                                "    \"version\": 1\n"
                                "}\n"_s.toUtf8();
    EXPECT_EQ(exportData(document), expected);
}

TEST(VocabularySettingsDocument, exportThenImportGivesTheSameDocument) {
    QList<VocabularyReplacementRule> rules = numberedRules(3);
    // An empty replacement has to come back as an empty text and not as a missing key.
    rules[1].replacement.clear();
    // A joined emoji, a backslash, a dollar sign and a line separator must all pass through
    // escaping and parsing unchanged.
    rules[2].find = u"\U0001F469\u200D\U0001F4BB \\E $1 / \u2028"_s;
    const VocabularySettingsDocument document =
        VocabularySettingsDocument::make({u"Kubernetes"_s, u"e\u0301clair"_s, u"\u4e2d\u6587"_s}, rules);
    EXPECT_EQ(importDocument(exportData(document)), document);
    // A document without terms and rules is valid, although an empty plain file is refused by the
    // import test below.
    const VocabularySettingsDocument empty = VocabularySettingsDocument::make({}, {});
    EXPECT_EQ(importDocument(exportData(empty)), empty);
}

TEST(VocabularySettingsDocument, anInvalidVocabularyCannotBeExported) {
    // make does not validate, which is why a document with a conflict can be built here;
    // exportData is what refuses it.
    const VocabularySettingsDocument withIssues =
        VocabularySettingsDocument::make({u"a"_s}, rulesOf({{u"x"_s, u"y"_s}, {u"x"_s, u"z"_s}}));
    EXPECT_EQ(documentErrorOf([&] { (void)exportData(withIssues); }),
              DocumentError::invalidRule(VocabularyRuleValidationIssue::conflictingFind(0, 1)));
}

TEST(VocabularySettingsDocument, importReadsADocumentOrPlainTextLines) {
    const auto plain = [](QStringList terms) { return VocabularySettingsDocument::make(std::move(terms), {}); };
    struct Case {
        const char* name;
        QByteArray file;
        std::optional<VocabularySettingsDocument> expected;
        // In each case one of expected and error is set and the other is empty.
        std::optional<DocumentError> error;
    };
    // A text that starts with a bracket or brace, after white space, is taken as JSON and is not
    // tried as plain lines when it fails, so [1, 2 is an error and not a term. A quoted JSON
    // string is a plain line and keeps its quotes. Plain lines are trimmed and empty ones dropped,
    // but a document's term with a leading space is refused. Version 1.5 is a format error, not an
    // unsupported version. The last four files are malformed UTF-8 and are refused rather than
    // read with replacement characters.
    const Case cases[] = {
        {"plain lines", "Kubernetes\n\n  kubectl \n", plain({u"Kubernetes"_s, u"kubectl"_s}), {}},
        {"every line break",
         u"a\r\nb\vc\fd\re\u0085f\u2028g\u2029h"_s.toUtf8(),
         plain({u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"g"_s, u"h"_s}), {}},
        {"tabs and wide spaces trimmed", u"\t\u3000term\u00a0 \n"_s.toUtf8(), plain({u"term"_s}), {}},
        {"a byte-order mark", "\xEF\xBB\xBFKubernetes\n", plain({u"Kubernetes"_s}), {}},
        {"a document after a byte-order mark", "\xEF\xBB\xBF" + exportData(plain({u"k9s"_s})), plain({u"k9s"_s}), {}},
        {"a JSON text that is no object or array", "\"quoted\"", plain({u"\"quoted\""_s}), {}},
        {"a JSON array of rules", compactRulesJson(rulesOf({{u"a"_s, u"b"_s}})), {}, DocumentError::invalidFormat()},
        {"an object that is no document", "  \n{\"format\":\"murmurscribe-vocabulary\",\"version\":1,\"terms\":[]}",
         {}, DocumentError::invalidFormat()},
        {"broken JSON", "[1, 2", {}, DocumentError::invalidFormat()},
        {"a fractional version",
         "{\"format\":\"murmurscribe-vocabulary\",\"version\":1.5,\"terms\":[],\"replacements\":[]}", {},
         DocumentError::invalidFormat()},
        {"version 2", "{\"format\":\"murmurscribe-vocabulary\",\"version\":2,\"terms\":[],\"replacements\":[]}", {},
         DocumentError::unsupportedVersion(2)},
        {"terms of a document are not trimmed",
         "{\"format\":\"murmurscribe-vocabulary\",\"version\":1,\"terms\":[\" a\"],\"replacements\":[]}", {},
         DocumentError::invalidFormat()},
        {"equal ignoring case", "iPhone\nIPHONE\n", {}, DocumentError::duplicateTerm(u"iPhone"_s)},
        {"only white space", " \t\n\r\n  ", {}, DocumentError::invalidFormat()},
        {"empty", "", {}, DocumentError::invalidFormat()},
        {"151 lines", numberedTerms(151).join(u'\n').toUtf8(), {}, DocumentError::tooManyTerms(150)},
        {"an invalid byte", "Kubernetes\n\xFF\n", {}, DocumentError::invalidUTF8()},
        {"an overlong form", "a\xC0\x80", {}, DocumentError::invalidUTF8()},
        {"an encoded surrogate", "a\xED\xA0\x80", {}, DocumentError::invalidUTF8()},
        {"a cut sequence", "a\xE4\xB8", {}, DocumentError::invalidUTF8()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new result for each case stays empty when the import throws, which is what an empty
        // expected value is compared with.
        std::optional<VocabularySettingsDocument> result;
        EXPECT_EQ(documentErrorOf([&] { result = importDocument(c.file); }), c.error);
        EXPECT_EQ(result, c.expected);
    }
}

TEST(VocabularySettingsDocument, importGivesRepeatedRuleIdsFreshOnesButCommitRefusesThem) {
    QList<VocabularyReplacementRule> rules = rulesOf({{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}, {u"e"_s, u"f"_s}});
    // All three rules now share the id of the first, so two of them need a new one.
    rules[1].id = rules[0].id;
    rules[2].id = rules[0].id;
    const VocabularySettingsDocument repeated = VocabularySettingsDocument::make({u"term"_s}, rules);
    // The JSON is made with toJson because exportData would refuse these ids, as is checked
    // further down.
    QJsonDocument json(repeated.toJson());

    const VocabularySettingsDocument imported = importDocument(json.toJson());
    ASSERT_EQ(imported.replacements.size(), 3);
    // The first rule to use an id keeps it; the later ones change their id but not their texts.
    EXPECT_EQ(imported.replacements[0], rules[0]);
    QSet<QUuid> ids;
    for (qsizetype i = 0; i < 3; ++i) {
        EXPECT_EQ(imported.replacements[i].find, rules[i].find);
        EXPECT_EQ(imported.replacements[i].replacement, rules[i].replacement);
        EXPECT_FALSE(imported.replacements[i].id.isNull());
        ids.insert(imported.replacements[i].id);
    }
    // Three entries in the set mean that the two new ids differ from the kept one and from each
    // other.
    EXPECT_EQ(ids.size(), 3);

    FakeSettingsStore settings = storeWithVocabulary();
    const QMap<QString, QVariant> before = settings.values();
    EXPECT_EQ(documentErrorOf([&] { (void)exportData(repeated); }), DocumentError::invalidFormat());
    EXPECT_EQ(documentErrorOf([&] { commitDocument(repeated, settings); }), DocumentError::invalidFormat());
    // The values show that the end state is the same; the logs below also rule out a write that
    // was undone afterwards.
    EXPECT_EQ(settings.values(), before);
    EXPECT_TRUE(settings.writes().isEmpty());
    EXPECT_TRUE(settings.removals().isEmpty());
}

TEST(VocabularySettingsDocument, commitReplacesTermsAndRulesAndRemovesTheDraft) {
    FakeSettingsStore settings = storeWithVocabulary();
    const QList<VocabularyReplacementRule> rules = rulesOf({{u"gpt"_s, u"GPT"_s}, {u"a/b"_s, u""_s}});
    commitDocument(VocabularySettingsDocument::make({u"Kubernetes"_s, u"k9s"_s}, rules), settings);
    // The lists also fix the order, terms before rules, and show that nothing else is written.
    EXPECT_EQ(settings.writes(),
              (QStringList{VocabularySettings::customVocabulary.name,
                           VocabularySettings::customVocabularyReplacementRules.name}));
    EXPECT_EQ(settings.removals(), QStringList{VocabularySettings::customVocabularyReplacementRulesDraft.name});
    // Terms are stored as one text with a line break between them, so a term cannot contain one.
    EXPECT_EQ(settings.values().value(VocabularySettings::customVocabulary.name), u"Kubernetes\nk9s"_s);
    EXPECT_EQ(settings.values().value(VocabularySettings::customVocabularyReplacementRules.name).toByteArray(),
              compactRulesJson(rules));
    EXPECT_EQ(loadVocabularyReplacementRules(settings), rules);
    // With the draft removed, reading the draft falls back to the committed list. Had the old
    // draft stayed, its rule with the empty find would come back here.
    EXPECT_EQ(loadDraftReplacementRules(settings), rules);
    EXPECT_EQ(loadVocabularyTerms(settings), (QStringList{u"Kubernetes"_s, u"k9s"_s}));
}

TEST(VocabularySettingsDocument, aRefusedImportOrCommitLeavesTheSettingsAsTheyWere) {
    const QByteArray refusedFiles[] = {"iPhone\nIPHONE", "\xFF", "[]", numberedTerms(151).join(u'\n').toUtf8()};
    for (const QByteArray& file : refusedFiles) {
        FakeSettingsStore settings = storeWithVocabulary();
        const QMap<QString, QVariant> before = settings.values();
        // importDocument runs while the argument is made, so when it throws, commitDocument is not
        // entered.
        EXPECT_TRUE(documentErrorOf([&] { commitDocument(importDocument(file), settings); }).has_value());
        EXPECT_EQ(settings.values(), before);
        EXPECT_TRUE(settings.writes().isEmpty());
        EXPECT_TRUE(settings.removals().isEmpty());
    }
}

TEST(VocabularySettingsDocument, termsLoadTrimmedInOrderWithDuplicatesKept) {
    struct Case {
        std::optional<QString> stored;
        QStringList expected;
    };
    // In the third text the empty line goes, b loses its spaces, A and a keep the tab between them
    // but not the one after, and the paragraph separator starts a new line for c. Repeated terms
    // are kept on loading, although validation would refuse them.
    const Case cases[] = {
        {std::nullopt, {}},
        {u""_s, {}},
        {u"a\n\n b \r\nA\ta\t\n\u2029c"_s, {u"a"_s, u"b"_s, u"A\ta"_s, u"c"_s}},
        {u"a\na"_s, {u"a"_s, u"a"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or(u"(none)"_s).toStdString());
        FakeSettingsStore settings;
        // The key is left out of the store for the first case, which is not the same as storing an
        // empty text.
        if (c.stored)
            settings.seed(VocabularySettings::customVocabulary.name, *c.stored);
        EXPECT_EQ(loadVocabularyTerms(settings), c.expected);
    }
}

TEST(VocabularySettingsDocument, theDraftIsReadWhenItDecodesElseTheCommittedList) {
    const QList<VocabularyReplacementRule> committed = rulesOf({{u"cube"_s, u"kube"_s}});
    // One rule with an empty find and one that changes nothing: both decode, although neither
    // would pass validation.
    const QList<VocabularyReplacementRule> withIssues = rulesOf({{u""_s, u"x"_s}, {u"a"_s, u"a"_s}});
    QList<VocabularyReplacementRule> repeatedIds = rulesOf({{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}});
    repeatedIds[1].id = repeatedIds[0].id;
    struct Case {
        const char* name;
        std::optional<QVariant> draft;
        QList<VocabularyReplacementRule> expected;
    };
    // What counts is whether the draft decodes, not whether it is valid. An empty array is a real
    // draft and gives an empty list, not the committed one. Too many rules, or a value that is
    // neither bytes nor text with a JSON array of rules, makes the committed list come back.
    const Case cases[] = {
        {"no draft", std::nullopt, committed},
        {"a draft with issues", compactRulesJson(withIssues), withIssues},
        {"an empty draft", compactRulesJson({}), {}},
        {"a draft stored as text", QString::fromUtf8(compactRulesJson(withIssues)), withIssues},
        {"undecodable", QByteArray("[{\"find\":1}]"), committed},
        {"not JSON", QByteArray("nonsense"), committed},
        {"an object", QByteArray("{}"), committed},
        {"5001 rules", compactRulesJson(numberedRules(5001)), committed},
        {"a number", QVariant(42), committed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore settings;
        settings.seed(VocabularySettings::customVocabularyReplacementRules.name, compactRulesJson(committed));
        if (c.draft)
            settings.seed(VocabularySettings::customVocabularyReplacementRulesDraft.name, *c.draft);
        EXPECT_EQ(loadDraftReplacementRules(settings), c.expected);
    }
    FakeSettingsStore settings;
    // Repeated ids do not make a draft unreadable: the first rule stays as stored and the second
    // gets a new id.
    settings.seed(VocabularySettings::customVocabularyReplacementRulesDraft.name, compactRulesJson(repeatedIds));
    const QList<VocabularyReplacementRule> loaded = loadDraftReplacementRules(settings);
    ASSERT_EQ(loaded.size(), 2);
    EXPECT_EQ(loaded[0], repeatedIds[0]);
    EXPECT_NE(loaded[1].id, repeatedIds[0].id);
}

TEST(VocabularySettingsDocument, aDraftWithIssuesIsStoredAloneAndItsFixIsCommitted) {
    FakeSettingsStore settings;
    settings.seed(VocabularySettings::customVocabulary.name, u"Kubernetes"_s);
    const QList<VocabularyReplacementRule> committed = rulesOf({{u"cube"_s, u"kube"_s}});
    settings.seed(VocabularySettings::customVocabularyReplacementRules.name, compactRulesJson(committed));

    // The added rule has no find yet, as while a user is still typing it.
    QList<VocabularyReplacementRule> edited = rulesOf({{u"cube"_s, u"kube"_s}, {u""_s, u"k8s"_s}});
    saveDraftReplacementRules(edited, settings);
    // An issue in the list keeps it from being committed, so the draft is the one key written.
    EXPECT_EQ(settings.writes(), QStringList{VocabularySettings::customVocabularyReplacementRulesDraft.name});
    EXPECT_EQ(loadDraftReplacementRules(settings), edited);
    EXPECT_EQ(loadVocabularyReplacementRules(settings), committed) << "the committed list keeps applying";

    // With a find filled in, the list has no issues left, and the next save commits it instead of
    // keeping a draft.
    edited[1].find = u"kates"_s;
    settings.clearLog();
    saveDraftReplacementRules(edited, settings);
    // The draft has to go once its content is committed, or a later read would prefer it to the
    // committed list.
    EXPECT_FALSE(settings.contains(VocabularySettings::customVocabularyReplacementRulesDraft.name));
    EXPECT_EQ(loadVocabularyReplacementRules(settings), edited);
    // Committing rules goes together with the stored terms, which must come out of it as they
    // were.
    EXPECT_EQ(loadVocabularyTerms(settings), QStringList{u"Kubernetes"_s});
}

TEST(VocabularySettingsDocument, aRefusedDraftLeavesTheSettingsAsTheyWere) {
    QList<VocabularyReplacementRule> sameIds = rulesOf({{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}});
    // Loading a draft repairs repeated ids, but saving one refuses them.
    sameIds[1].id = sameIds[0].id;
    struct Case {
        const char* name;
        QList<VocabularyReplacementRule> rules;
        QString storedTerms;
        DocumentError expected;
    };
    // Both lists fail before anything is stored. A list that is too long gives invalidFormat here,
    // while validating a document of that size gives tooManyRules.
    const Case cases[] = {
        {"two rules share an id", sameIds, u"Kubernetes"_s, DocumentError::invalidFormat()},
        {"5001 rules", numberedRules(5001), u"Kubernetes"_s, DocumentError::invalidFormat()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore settings = storeWithVocabulary();
        // The terms are replaced before the copy is taken, so the copy already holds them.
        settings.seed(VocabularySettings::customVocabulary.name, c.storedTerms);
        const QMap<QString, QVariant> before = settings.values();
        EXPECT_EQ(documentErrorOf([&] { saveDraftReplacementRules(c.rules, settings); }), c.expected);
        EXPECT_EQ(settings.values(), before);
        EXPECT_TRUE(settings.writes().isEmpty());
        EXPECT_TRUE(settings.removals().isEmpty());
    }
}

// The stored terms, not the rules, keep such a list from being committed:
// it stays the draft, so a relaunch still shows the edit, and the committed
// rules and the terms are untouched.
TEST(VocabularySettingsDocument, aValidListTheStoredTermsRefuseIsKeptAsTheDraft) {
    struct Case {
        const char* name;
        QString storedTerms;
        DocumentError expected;
    };
    // Saving a list without issues tries to commit it together with the stored terms, and those
    // break a document rule here. The first text has one term too many; the second has two terms
    // that differ in case alone.
    const Case cases[] = {
        {"too many stored terms", numberedTerms(151).join(u'\n'), DocumentError::tooManyTerms(150)},
        {"stored terms equal ignoring case", u"k8s\nK8S"_s, DocumentError::duplicateTerm(u"k8s"_s)},
    };
    const QList<VocabularyReplacementRule> edited = rulesOf({{u"a"_s, u"b"_s}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSettingsStore settings = storeWithVocabulary();
        settings.seed(VocabularySettings::customVocabulary.name, c.storedTerms);
        const QList<VocabularyReplacementRule> committed = loadVocabularyReplacementRules(settings);
        settings.clearLog();
        // The call throws although the draft has been stored, so an error from it does not mean
        // that the edit is lost.
        EXPECT_EQ(documentErrorOf([&] { saveDraftReplacementRules(edited, settings); }), c.expected);
        EXPECT_EQ(settings.writes(), QStringList{VocabularySettings::customVocabularyReplacementRulesDraft.name});
        EXPECT_EQ(loadDraftReplacementRules(settings), edited);
        EXPECT_EQ(loadVocabularyReplacementRules(settings), committed);
        // Read as the raw text and not as a list of terms, so any rewriting of the lines would
        // show.
        EXPECT_EQ(VocabularySettings::customVocabulary.read(settings), c.storedTerms);
    }
}

TEST(VocabularySettingsDocument, uniqueIdsKeepTheFirstUseAndTheOrder) {
    const QList<VocabularyReplacementRule> distinct = rulesOf({{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}});
    // Without a repeated id the list comes back equal, ids included.
    EXPECT_EQ(withUniqueRuleIDs(distinct), distinct);
    EXPECT_TRUE(withUniqueRuleIDs({}).isEmpty());

    QList<VocabularyReplacementRule> repeated = rulesOf({{u"a"_s, u"b"_s}, {u"c"_s, u"d"_s}, {u"e"_s, u"f"_s}});
    // Rules 0 and 2 now share an id with rule 1 between them, so the repeat must be found even
    // when it is not next to the first use.
    repeated[2].id = repeated[0].id;
    const QList<VocabularyReplacementRule> unique = withUniqueRuleIDs(repeated);
    ASSERT_EQ(unique.size(), 3);
    EXPECT_EQ(unique[0], repeated[0]);
    EXPECT_EQ(unique[1], repeated[1]);
    EXPECT_EQ(unique[2].find, u"e"_s);
    EXPECT_NE(unique[2].id, repeated[0].id);
    // The new id must also be unlike those already in the list, not merely unlike the one it
    // replaces.
    EXPECT_NE(unique[2].id, repeated[1].id);
}
