#pragma once

#include "text/CharacterRange.h"
#include "text/SearchTextQuery.h"
#include "ui/design/PlaybackRangeFeed.h"
#include "ui/detail/paragraphs/TranscriptParagraph.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSortFilterProxyModel>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// The paragraphs a note's page lists, one row per paragraph, addressable by
// the paragraph's id; with the translation shown under each and the width
// of a meeting note's time column. A replaced list starts the rows afresh,
// a second loading stage appends, an edited paragraph changes its row
// alone. GUI thread.
class DetailParagraphListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the paragraphs of a note's page")
    // 60 points once the last paragraph starts an hour in or later, else 44.
    Q_PROPERTY(double meetingGutterWidth READ meetingGutterWidth NOTIFY meetingGutterWidthChanged)
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
    // The playing characters of the highlighted paragraph, empty when none:
    // the rows' texts follow the range through it, so that a move within a
    // paragraph hands QML no new value.
    Q_PROPERTY(PlaybackRangeFeed* highlightFeed READ highlightFeed CONSTANT)
public:
    enum Role { ParagraphRole = Qt::UserRole + 1, ParagraphIdRole, TranslationRole, IsHighlightedRole, HighlightRangeRole };

    explicit DetailParagraphListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<TranscriptParagraph>& paragraphs() const { return m_paragraphs; }
    void setParagraphs(QList<TranscriptParagraph> paragraphs);
    void appendParagraphs(const QList<TranscriptParagraph>& paragraphs);
    // Replaces the paragraph of that id in place; false when none has it.
    bool replaceParagraph(const TranscriptParagraph& paragraph);
    // The translated text under each paragraph, by paragraph id.
    void setTranslations(QHash<int, QString> translations);
    // The playing paragraph (by id) and the playing characters in it, which
    // only that row shows ({start, end}, else null). Only the rows whose
    // highlight changed hear of it, one change each.
    void setHighlight(std::optional<int> paragraphId, std::optional<CharacterRange> range);
    PlaybackRangeFeed* highlightFeed() { return &m_highlightFeed; }
    // The row of the paragraph of that id, or -1.
    Q_INVOKABLE int rowOfParagraph(int id) const;

    double meetingGutterWidth() const;

    static constexpr double kGutterWidth = 44;
    static constexpr double kWideGutterWidth = 60;

Q_SIGNALS:
    void meetingGutterWidthChanged();
    void countChanged();

private:
    void reindex();

    QList<TranscriptParagraph> m_paragraphs;
    QHash<int, int> m_rowById;
    QHash<int, QString> m_translations;
    std::optional<int> m_highlightedId;
    std::optional<CharacterRange> m_highlightRange;
    PlaybackRangeFeed m_highlightFeed;
};

// The paragraphs the page's search lets through: all of them while the
// search is empty, otherwise those whose text holds the query or one of its
// Chinese script forms, regardless of case, diacritics and width. The order
// stays the list's; playback keeps working on the whole list.
class DetailParagraphSearchModel final : public QSortFilterProxyModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the paragraphs of a note's page as its search shows them")
public:
    explicit DetailParagraphSearchModel(DetailParagraphListModel& paragraphs, QObject* parent = nullptr);

    void setSearchText(const QString& searchText);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    DetailParagraphListModel& m_paragraphs;
    QString m_searchText;
    std::optional<SearchTextQuery> m_query;
};
