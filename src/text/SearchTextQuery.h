#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <functional>
#include <memory>
#include <optional>

struct UCollator;

// What the user searches for: the typed text and its conversions to the
// other Chinese script, matched regardless of case, diacritics and width
// (ICU's collation search at primary strength under the current locale).
// Where no collator can be opened it matches Qt's simple case folding of the
// text instead, position for position. An immutable value; it may be built
// and used on any thread.
class SearchTextQuery {
public:
    // Positions in UTF-16 code units of the searched text.
    struct Range {
        qsizetype start = 0;
        qsizetype length = 0;
        bool operator==(const Range&) const = default;
    };

    static constexpr qsizetype kMaximumRanges = 2000;

    // The empty query: it matches nothing.
    SearchTextQuery();

    static SearchTextQuery scriptVariants(const QString& query);
    // Builds what every query of the current locale shares (its collation and
    // the Chinese converters), which the first query would otherwise build
    // while the user types. Any thread; later calls do nothing.
    static void prepareShared();
    // With OpenCC's configurations read from `converterDataFolder` for this
    // call alone (tests).
    static SearchTextQuery scriptVariants(const QString& query, const QString& converterDataFolder);

    // Opens the collator of an ICU locale id ("" for the root collation); on
    // failure null, with the reason in `failure` (ICU's error name).
    using CollatorOpener = std::function<UCollator*(const char* locale, QString& failure)>;
    // With its collator opened by `open` for this query alone, and the
    // Chinese configurations as above (tests).
    static SearchTextQuery scriptVariants(const QString& query, const QString& converterDataFolder,
                                          const CollatorOpener& open);

    // The query as typed first, then its conversions; no two fold alike.
    const QStringList& variants() const { return m_variants; }
    bool isEmpty() const { return m_variants.isEmpty(); }

    bool matches(QStringView text) const;
    // The earliest first occurrence of any variant; on equal starts the
    // longer one, then the variant listed first.
    std::optional<Range> firstMatchRange(QStringView text) const;
    // Every occurrence of every variant in ascending order, an overlapping
    // later or shorter one left out, at most kMaximumRanges.
    QList<Range> matchRanges(QStringView text) const;

    bool operator==(const SearchTextQuery& other) const { return m_variants == other.m_variants; }

    // The prepared search, defined with the operations.
    struct Matcher;

private:
    SearchTextQuery(QStringList variants, std::shared_ptr<const Matcher> matcher);

    QStringList m_variants;
    std::shared_ptr<const Matcher> m_matcher;
};
