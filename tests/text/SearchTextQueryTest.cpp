#include "text/SearchTextQuery.h"

#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

using namespace Qt::Literals::StringLiterals;
using Range = SearchTextQuery::Range;

// Found by argument-dependent lookup, so in the range's namespace.
static void PrintTo(const Range& range, std::ostream* os) {
    *os << '{' << range.start << ", " << range.length << '}';
}

namespace {

// The locale the collation follows, set for one test and restored after it.
class SearchLocale {
public:
    explicit SearchLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~SearchLocale() { QLocale::setDefault(m_previous); }
    SearchLocale(const SearchLocale&) = delete;
    SearchLocale& operator=(const SearchLocale&) = delete;

private:
    QLocale m_previous;
};

void writeConverterFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content), content.size());
}

// OpenCC configurations of a single text dictionary each, under the names
// the query loads, so that a test chooses what the conversions give.
void writeConverterFolder(const TempDir& folder, const QByteArray& simplifiedPairs,
                          const QByteArray& traditionalPairs) {
    const auto write = [&](const QString& name, const QByteArray& pairs) {
        writeConverterFile(folder.file(name + u".txt"_s), pairs);
        const QByteArray dictionary = R"({"type": "text", "file": ")" + name.toUtf8() + R"(.txt"})";
        writeConverterFile(folder.file(name + u".json"_s), R"({"name": ")" + name.toUtf8() +
                                                      R"(", "segmentation": {"type": "mmseg", "dict": )" +
                                                      dictionary + R"(}, "conversion_chain": [{"dict": )" +
                                                      dictionary + "}]}");
    };
    write(u"tw2sp"_s, simplifiedPairs);
    write(u"s2twp"_s, traditionalPairs);
}

} // namespace

// OpenCC's Taiwan-standard chains with phrases: a query in either script
// finds the other, and a text without Chinese stays one variant.
TEST(SearchTextQuery, addsTheOtherChineseScriptAsAVariant) {
    const SearchLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        QString query;
        QStringList variants;
    };
    const Case cases[] = {
        {u"會議"_s, {u"會議"_s, u"会议"_s}},
        {u"会议"_s, {u"会议"_s, u"會議"_s}},
        {u"软件 release"_s, {u"软件 release"_s, u"軟體 release"_s}},
        {u"Hello"_s, {u"Hello"_s}},
        {u"ＨＥＬＬＯ"_s, {u"ＨＥＬＬＯ"_s}},
        {u""_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query.toStdString());
        const SearchTextQuery query = SearchTextQuery::scriptVariants(c.query);
        EXPECT_EQ(query.variants(), c.variants);
        EXPECT_EQ(query.isEmpty(), c.variants.isEmpty());
    }
}

// Case, diacritics (composed or as a combining mark) and width are ignored;
// a different letter is not.
TEST(SearchTextQuery, matchesRegardlessOfCaseDiacriticsAndWidth) {
    const SearchLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        QString query;
        QString text;
        bool matches;
    };
    const Case cases[] = {
        {u"hello"_s, u"HELLO"_s, true},
        {u"hello"_s, u"Héllo"_s, true},
        {u"hello"_s, u"He\u0301llo"_s, true},
        {u"hello"_s, u"ｈｅｌｌｏ"_s, true},
        {u"HÉLLO"_s, u"say hello"_s, true},
        {u"hello"_s, u"help"_s, false},
        {u"会议"_s, u"明天的會議記錄"_s, true},
        {u"會議"_s, u"明天的会议记录"_s, true},
        {u"会议"_s, u"会所"_s, false},
        {u"hello"_s, u""_s, false},
        {u""_s, u"hello"_s, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.query + u" in "_s + c.text).toStdString());
        const SearchTextQuery query = SearchTextQuery::scriptVariants(c.query);
        EXPECT_EQ(query.matches(c.text), c.matches);
        EXPECT_EQ(query.firstMatchRange(c.text).has_value(), c.matches);
        EXPECT_EQ(query.matchRanges(c.text).isEmpty(), !c.matches);
    }
}

// Ranges count UTF-16 code units of the searched text and cover a trailing
// combining mark; occurrences of one variant do not overlap; adjacent
// occurrences of different variants are both reported.
TEST(SearchTextQuery, reportsRangesInCodeUnitsWithoutOverlaps) {
    const SearchLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        QString query;
        QString text;
        QList<Range> ranges;
    };
    const Case cases[] = {
        {u"aa"_s, u"aaaa"_s, {{0, 2}, {2, 2}}},
        {u"aa"_s, u"aaa"_s, {{0, 2}}},
        {u"hello"_s, u"😀 He\u0301llo"_s, {{3, 6}}},
        {u"hello"_s, u"👩‍💻hello"_s, {{5, 5}}},
        {u"会议"_s, u"会议會議"_s, {{0, 2}, {2, 2}}},
        {u"會議"_s, u"x 会议, y 會議"_s, {{2, 2}, {8, 2}}},
        {u"x"_s, u"abc"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.query + u" in "_s + c.text).toStdString());
        EXPECT_EQ(SearchTextQuery::scriptVariants(c.query).matchRanges(c.text), c.ranges);
    }
}

// Variants whose occurrences start together: the longer one is reported,
// the shorter one inside it is not; the first match is the earliest start
// whichever variant it belongs to.
TEST(SearchTextQuery, prefersTheEarliestAndThenTheLongerOccurrence) {
    const SearchLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    const TempDir folder;
    writeConverterFolder(folder, "ab\tabc\n", "ab\tyab\n");
    const SearchTextQuery query = SearchTextQuery::scriptVariants(u"ab"_s, folder.path());
    ASSERT_EQ(query.variants(), (QStringList{u"ab"_s, u"abc"_s, u"yab"_s}));

    EXPECT_EQ(query.matchRanges(u"xabcx"_s), (QList<Range>{{1, 3}}));
    EXPECT_EQ(query.firstMatchRange(u"xabcx"_s), (Range{1, 3}));
    // "yab" starts before "ab" inside it.
    EXPECT_EQ(query.matchRanges(u"yabc ab"_s), (QList<Range>{{0, 3}, {5, 2}}));
    EXPECT_EQ(query.firstMatchRange(u"yabc"_s), (Range{0, 3}));
    EXPECT_EQ(query.firstMatchRange(u"ab yab"_s), (Range{0, 2}));
}

// Conversions that fold to an earlier entry are left out.
TEST(SearchTextQuery, keepsNoTwoVariantsThatFoldAlike) {
    const SearchLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
    const TempDir folder;
    writeConverterFolder(folder, "cafe\tCAFÉ\n", "cafe\tｃａｆｅ\n");
    EXPECT_EQ(SearchTextQuery::scriptVariants(u"cafe"_s, folder.path()).variants(), QStringList{u"cafe"_s});
}

TEST(SearchTextQuery, matchesOnlyTheTypedScriptWithoutConverters) {
    const TempDir empty;
    const SearchTextQuery query = SearchTextQuery::scriptVariants(u"會議"_s, empty.path());
    EXPECT_EQ(query.variants(), QStringList{u"會議"_s});
    EXPECT_TRUE(query.matches(u"明天的會議"_s));
    EXPECT_FALSE(query.matches(u"明天的会议"_s));
    EXPECT_EQ(query.matchRanges(u"会议 會議"_s), (QList<Range>{{3, 2}}));
}

TEST(SearchTextQuery, stopsAtTheRangeLimit) {
    const QString text = QString(2500, u'a');
    const QList<Range> ranges = SearchTextQuery::scriptVariants(u"A"_s).matchRanges(text);
    ASSERT_EQ(ranges.size(), SearchTextQuery::kMaximumRanges);
    EXPECT_EQ(ranges.constLast(), (Range{1999, 1}));
}

// A collator that cannot be opened is said once, with the locale and ICU's
// reason and nothing of the query; the query still finds what Qt's simple
// case folding finds, at the same precedence and limit as the collation's
// search, with diacritics and width no longer set aside.
TEST(SearchTextQuery, matchesCaseFoldedTextWhenNoCollatorOpens) {
    const SearchLocale german(QLocale(QLocale::German, QLocale::Germany));
    const TempDir folder;
    writeConverterFolder(folder, "會議\t会议\n", "Tea\tTEA\n");
    QStringList asked;
    const SearchTextQuery::CollatorOpener failing = [&asked](const char* locale, QString& failure) -> UCollator* {
        asked.append(QString::fromLatin1(locale));
        failure = u"U_FILE_ACCESS_ERROR"_s;
        return nullptr;
    };
    LogCapture log;
    const SearchTextQuery query = SearchTextQuery::scriptVariants(u"會議 Tea"_s, folder.path(), failing);
    EXPECT_EQ(asked, QStringList{u"de_Latn_DE"_s});
    // The other conversion, "會議 TEA", folds as the query does.
    EXPECT_EQ(query.variants(), (QStringList{u"會議 Tea"_s, u"会议 Tea"_s}));

    struct Case {
        QString text;
        QList<Range> ranges;
    };
    const Case cases[] = {
        {u"会议 tea, 會議 TEA"_s, {{0, 6}, {8, 6}}},
        {u"x會議 tEA會議 Tea"_s, {{1, 6}, {7, 6}}},
        {u"會議 Téa, 會議 ｔｅａ"_s, {}},
        {u"會議Tea"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(query.matchRanges(c.text), c.ranges);
        EXPECT_EQ(query.matches(c.text), !c.ranges.isEmpty());
        EXPECT_EQ(query.firstMatchRange(c.text), c.ranges.isEmpty() ? std::nullopt : std::optional(c.ranges.front()));
    }

    const SearchTextQuery single = SearchTextQuery::scriptVariants(u"A"_s, folder.path(), failing);
    const QList<Range> limited = single.matchRanges(QString(2500, u'a'));
    ASSERT_EQ(limited.size(), SearchTextQuery::kMaximumRanges);
    EXPECT_EQ(limited.constLast(), (Range{1999, 1}));

    const QString said = u"[SearchTextQuery] no collator for locale \"de_Latn_DE\" (U_FILE_ACCESS_ERROR); searches match "
                         u"case-folded text instead"_s;
    EXPECT_EQ(log.lines(), (QStringList{said, said}));
}

// The empty query and the empty text match nothing; a query of ignorable
// characters alone finds nothing rather than an empty match everywhere.
TEST(SearchTextQuery, emptyQueriesAndTextsMatchNothing) {
    const SearchTextQuery queries[] = {SearchTextQuery(), SearchTextQuery::scriptVariants(QString()),
                                       SearchTextQuery::scriptVariants(u"\u0301"_s),
                                       SearchTextQuery::scriptVariants(u"\u200D"_s)};
    for (const SearchTextQuery& query : queries) {
        SCOPED_TRACE(query.variants().join(u'|').toStdString());
        for (const QString& text : {u"e\u0301 \u200D x"_s, QString()}) {
            EXPECT_FALSE(query.matches(text));
            EXPECT_FALSE(query.firstMatchRange(text));
            EXPECT_TRUE(query.matchRanges(text).isEmpty());
        }
    }
    EXPECT_FALSE(SearchTextQuery::scriptVariants(u"x"_s).matches(QString()));
}

// The collation follows the application's locale: Swedish has "ä" as a
// letter of its own, English as an "a" with a diacritic.
TEST(SearchTextQuery, foldsUnderTheCurrentLocale) {
    {
        const SearchLocale english(QLocale(QLocale::English, QLocale::UnitedStates));
        EXPECT_TRUE(SearchTextQuery::scriptVariants(u"har"_s).matches(u"Vi här"_s));
    }
    {
        const SearchLocale swedish(QLocale(QLocale::Swedish, QLocale::Sweden));
        const SearchTextQuery query = SearchTextQuery::scriptVariants(u"har"_s);
        EXPECT_FALSE(query.matches(u"Vi här"_s));
        EXPECT_TRUE(query.matches(u"Vi HAR"_s));
    }
}

// Letters that the locale's collation joins into one (Czech "ch", Danish
// "aa") or reads from the one before (the Japanese prolonged sound mark)
// match as that locale has them.
TEST(SearchTextQuery, followsTheContractionsOfTheLocale) {
    struct Case {
        QLocale locale;
        QString query;
        QString text;
        QList<Range> ranges;
    };
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale czech(QLocale::Czech, QLocale::CzechRepublic);
    const QLocale danish(QLocale::Danish, QLocale::Denmark);
    const QLocale japanese(QLocale::Japanese, QLocale::Japan);
    const Case cases[] = {
        {english, u"h"_s, u"chata"_s, {{1, 1}}},
        {czech, u"h"_s, u"chata"_s, {}},
        {czech, u"c"_s, u"chata cena"_s, {{6, 1}}},
        {english, u"å"_s, u"Aalborg"_s, {{0, 1}, {1, 1}}},
        {danish, u"å"_s, u"Aalborg"_s, {{0, 2}}},
        {english, u"カア"_s, u"カード"_s, {}},
        {japanese, u"カア"_s, u"カード"_s, {{0, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.locale.name() + u": "_s + c.query + u" in "_s + c.text).toStdString());
        const SearchLocale locale(c.locale);
        const SearchTextQuery query = SearchTextQuery::scriptVariants(c.query);
        EXPECT_EQ(query.matchRanges(c.text), c.ranges);
        EXPECT_EQ(query.matches(c.text), !c.ranges.isEmpty());
    }
}

// One query shared by several threads, each searching many texts.
TEST(SearchTextQuery, givesTheSameRangesOnManyThreadsAtOnce) {
    const SearchTextQuery query = SearchTextQuery::scriptVariants(u"会议"_s);
    const QString text = u"周一的会议推迟了，周二的會議照常。Meeting notes follow."_s;
    const QList<Range> expected = query.matchRanges(text);
    ASSERT_EQ(expected, (QList<Range>{{3, 2}, {12, 2}}));
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i)
                if (query.matchRanges(text) != expected || !query.matches(text))
                    ++mismatches;
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Whether a query matches is answered from the collation weights where they
// tell, and by the full search otherwise; both must always agree with the
// ranges the full search finds. Random texts and queries over letters that
// expand, contract, combine, join into one character or are ignored.
TEST(SearchTextQuery, matchesAgreesWithTheFullSearchOnRandomTexts) {
    const QStringList pieces = {
        u"a"_s,      u"b"_s,      u"c"_s,      u"h"_s,      u"s"_s,      u"e"_s,      u"A"_s,  u" "_s,
        u"é"_s,      u"e\u0301"_s, u"æ"_s,     u"ß"_s,      u"ss"_s,     u"ﬁ"_s,      u"fi"_s, u"ａ"_s,
        u"\u00AD"_s, u"-"_s,      u"会"_s,     u"議"_s,     u"カ"_s,     u"ー"_s,     u"क"_s,  u"\u093F"_s,
        u"\u1100"_s, u"\u1161"_s, u"가"_s,     u"😀"_s,     u"1"_s,      u"2"_s,      u"å"_s,  u"aa"_s,
    };
    const QLocale locales[] = {QLocale(QLocale::English, QLocale::UnitedStates),
                               QLocale(QLocale::Czech, QLocale::CzechRepublic),
                               QLocale(QLocale::Danish, QLocale::Denmark),
                               QLocale(QLocale::German, QLocale::Germany)};
    std::mt19937 random(20261219);
    const auto pick = [&](int count) {
        QString text;
        for (int i = 0; i < count; ++i)
            text += pieces[static_cast<qsizetype>(random() % pieces.size())];
        return text;
    };
    for (const QLocale& locale : locales) {
        const SearchLocale chosen(locale);
        for (int round = 0; round < 300; ++round) {
            const QString text = pick(2 + static_cast<int>(random() % 14));
            // Half of the queries are pieces of the text itself.
            QString typed = pick(1 + static_cast<int>(random() % 3));
            if (round % 2 == 0) {
                const qsizetype from = static_cast<qsizetype>(random() % text.size());
                typed = text.mid(from, 1 + static_cast<qsizetype>(random() % 3));
            }
            const SearchTextQuery query = SearchTextQuery::scriptVariants(typed);
            SCOPED_TRACE((locale.name() + u": "_s + typed + u" in "_s + text).toStdString());
            EXPECT_EQ(query.matches(text), !query.matchRanges(text).isEmpty());
        }
    }
}
