/*
 * Presents the paragraphs as rows for QML and filters them for the page's search. m_rowById maps
 * ids to rows and is kept in step whenever rows are replaced or appended. Translations and the
 * highlight are stored by paragraph id, apart from the paragraphs, so they outlast a replaced
 * list. The gutter width follows from the last paragraph, so the methods that change paragraphs
 * read it before and after and signal a difference. The search model sits on top and reads the
 * same list by source row.
 */
#include "ui/detail/DetailParagraphListModel.h"

#include <QVariantMap>

#include <utility>

using namespace Qt::Literals::StringLiterals;

DetailParagraphListModel::DetailParagraphListModel(QObject* parent) : QAbstractListModel(parent) {}

int DetailParagraphListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is itself a row of this flat list and has no children.
    return parent.isValid() ? 0 : int(m_paragraphs.size());
}

QVariant DetailParagraphListModel::data(const QModelIndex& index, int role) const {
    // Rejects invalid and out-of-range indexes, so the row can be used on m_paragraphs directly.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const TranscriptParagraph& paragraph = m_paragraphs[index.row()];
    switch (role) {
    case ParagraphRole:
        return QVariant::fromValue(paragraph);
    case ParagraphIdRole:
        return paragraph.id;
    case TranslationRole:
        return m_translations.value(paragraph.id);
    case IsHighlightedRole:
        return m_highlightedId == paragraph.id;
    case HighlightRangeRole:
        // A null pointer reaches QML as null, whereas an empty QVariant would arrive as undefined.
        if (m_highlightedId != paragraph.id || !m_highlightRange)
            return QVariant::fromValue(nullptr);
        return QVariantMap{{u"start"_s, int(m_highlightRange->start)}, {u"end"_s, int(m_highlightRange->end)}};
    default:
        return {};
    }
}

QHash<int, QByteArray> DetailParagraphListModel::roleNames() const {
    return {{ParagraphRole, "paragraph"},
            {ParagraphIdRole, "paragraphId"},
            {TranslationRole, "translation"},
            {IsHighlightedRole, "isHighlighted"},
            {HighlightRangeRole, "highlightRange"}};
}

// Reindexing happens inside the reset, so a view that looks up a row by id when the reset ends
// finds the new rows.
void DetailParagraphListModel::setParagraphs(QList<TranscriptParagraph> paragraphs) {
    const double gutter = meetingGutterWidth();
    const int count = rowCount();
    beginResetModel();
    m_paragraphs = std::move(paragraphs);
    reindex();
    endResetModel();
    if (rowCount() != count)
        Q_EMIT countChanged();
    if (meetingGutterWidth() != gutter)
        Q_EMIT meetingGutterWidthChanged();
}

// The last row passed to beginInsertRows is inclusive: 20 paragraphs after 50 rows give 50 to 69.
// An empty list would put the last row before the first, hence the early return.
void DetailParagraphListModel::appendParagraphs(const QList<TranscriptParagraph>& paragraphs) {
    if (paragraphs.isEmpty())
        return;
    const double gutter = meetingGutterWidth();
    const int first = rowCount();
    beginInsertRows({}, first, first + int(paragraphs.size()) - 1);
    for (const TranscriptParagraph& paragraph : paragraphs) {
        // The size before the append is the row the paragraph is about to take.
        m_rowById.insert(paragraph.id, int(m_paragraphs.size()));
        m_paragraphs.append(paragraph);
    }
    endInsertRows();
    Q_EMIT countChanged();
    if (meetingGutterWidth() != gutter)
        Q_EMIT meetingGutterWidthChanged();
}

// The id and the row stay the same, so m_rowById needs no change. The gutter can still change when
// the last paragraph gets another start time.
bool DetailParagraphListModel::replaceParagraph(const TranscriptParagraph& paragraph) {
    const int row = rowOfParagraph(paragraph.id);
    if (row < 0)
        return false;
    const double gutter = meetingGutterWidth();
    m_paragraphs[row] = paragraph;
    const QModelIndex at = index(row);
    Q_EMIT dataChanged(at, at, {ParagraphRole});
    if (meetingGutterWidth() != gutter)
        Q_EMIT meetingGutterWidthChanged();
    return true;
}

void DetailParagraphListModel::setTranslations(QHash<int, QString> translations) {
    if (translations == m_translations)
        return;
    // Only the rows whose translation changed hear of it.
    QList<int> changedRows;
    // Compared while the old translations are still in place, and announced after the new ones are
    // stored, so a view that reads back on dataChanged gets the new text. A missing translation
    // equals an empty one here, so going from one to the other announces nothing.
    for (int row = 0; row < rowCount(); ++row) {
        const int id = m_paragraphs[row].id;
        if (m_translations.value(id) != translations.value(id))
            changedRows.append(row);
    }
    m_translations = std::move(translations);
    for (const int row : std::as_const(changedRows)) {
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at, {TranslationRole});
    }
}

// When the highlight moves from row 2 to row 5, the feed empties, row 2 is told, the feed takes
// the new range, and row 5 is told. Within one paragraph both rows are equal, so a single change
// goes out. An id that has no row yet is still stored, and data() shows its highlight once that
// paragraph is added.
void DetailParagraphListModel::setHighlight(std::optional<int> paragraphId, std::optional<CharacterRange> range) {
    if (paragraphId == m_highlightedId && range == m_highlightRange)
        return;
    const int before = m_highlightedId ? rowOfParagraph(*m_highlightedId) : -1;
    const int after = paragraphId ? rowOfParagraph(*paragraphId) : -1;
    const bool newParagraph = paragraphId != m_highlightedId;
    m_highlightedId = paragraphId;
    m_highlightRange = range;
    const auto changed = [this](int row) {
        const QModelIndex at = index(row);
        Q_EMIT dataChanged(at, at, {IsHighlightedRole, HighlightRangeRole});
    };
    // The feed empties before the row that stops playing hears of it and
    // takes the new range before the row that starts does: each row's band
    // then moves once, and never over another paragraph's characters.
    if (newParagraph)
        m_highlightFeed.setRange({});
    if (before >= 0)
        changed(before);
    m_highlightFeed.setRange(range.value_or(CharacterRange{}));
    if (after >= 0 && after != before)
        changed(after);
}

int DetailParagraphListModel::rowOfParagraph(int id) const {
    return m_rowById.value(id, -1);
}

// A last paragraph starting at 3599 seconds keeps the narrow gutter; one starting at 3600 gets the
// wide one.
double DetailParagraphListModel::meetingGutterWidth() const {
    return !m_paragraphs.isEmpty() && m_paragraphs.last().startTime >= 3600 ? kWideGutterWidth : kGutterWidth;
}

// Should two paragraphs share an id, the later row replaces the earlier one in the map.
void DetailParagraphListModel::reindex() {
    m_rowById.clear();
    for (int row = 0; row < int(m_paragraphs.size()); ++row)
        m_rowById.insert(m_paragraphs[row].id, row);
}

DetailParagraphSearchModel::DetailParagraphSearchModel(DetailParagraphListModel& paragraphs, QObject* parent)
    : QSortFilterProxyModel(parent), m_paragraphs(paragraphs) {
    setSourceModel(&m_paragraphs);
    // Rows are filtered again when the source changes, so an edited paragraph can enter or leave
    // the results without a new search.
    setDynamicSortFilter(true);
}

// The query is built once per search text and reused for each row. Without a query the filter lets
// the whole list through.
void DetailParagraphSearchModel::setSearchText(const QString& searchText) {
    if (searchText == m_searchText)
        return;
    m_searchText = searchText;
    if (searchText.isEmpty())
        m_query.reset();
    else
        m_query = SearchTextQuery::scriptVariants(searchText);
    invalidateRowsFilter();
}

// While no query is set, the first test accepts top-level rows and refuses children. The source
// row indexes the paragraphs directly because the source model has one row per paragraph in the
// same order.
bool DetailParagraphSearchModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (sourceParent.isValid() || !m_query)
        return !sourceParent.isValid();
    return m_query->matches(m_paragraphs.paragraphs()[sourceRow].text);
}
