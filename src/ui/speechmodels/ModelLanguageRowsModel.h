#pragma once

#include "recognition/catalog/ASRLanguageBenchmark.h"
#include "text/TranscriptionLanguage.h"

#include <QAbstractListModel>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <vector>

// One row of a languages popover: the language's names and its benchmark
// figure for the popover's model, as the row draws them.
struct ModelLanguageRow {
    TranscriptionLanguage language = TranscriptionLanguage::automatic;
    QString nativeName;
    // Empty when it reads as the native name: the row then has one line.
    QString englishName;
    // "8.5% WER", or the dash of a language without a figure.
    QString valueText;
    bool hasFigure = false;
    // The lowest figure among the models that can be used here.
    bool isBest = false;
    // The value's tooltip and what the screen reader says after it.
    QString help;
    QString accessibleValue;
    bool operator==(const ModelLanguageRow&) const = default;
};

// How a popover's rows explain themselves: the benchmark popover gives a
// missing figure a tooltip and a winning figure a spoken note; the system
// speech popover does neither.
enum class ModelLanguageRowNotes { benchmark, plain };

// The row of `language` for `model`, green by the comparison among the
// models `isCandidate` admits for that language.
ModelLanguageRow modelLanguageRow(TranscriptionLanguage language, ASRLanguageBenchmarkModel model,
                                  const std::function<bool(ASRLanguageBenchmarkModel, TranscriptionLanguage)>& isCandidate,
                                  ModelLanguageRowNotes notes);

// Whether any of `fields` contains `search`, ignoring case as the user's
// locale folds it; accents and width count. An empty search matches all;
// blanks are searched for as they are.
bool modelLanguageSearchMatches(const QString& search, const QStringList& fields);

// The rows a languages popover shows for its current search. Replaced whole
// when the search changes; only changed rows are told when the set stays.
// Not final: Qt 6.4's type registrar derives from a default-constructible
// element even when it is uncreatable.
class ModelLanguageRowsModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a languages popover")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role {
        NativeNameRole = Qt::UserRole + 1,
        EnglishNameRole,
        ValueTextRole,
        HasFigureRole,
        IsBestRole,
        HelpRole,
        AccessibleValueRole,
        CodeRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }
    const std::vector<ModelLanguageRow>& rows() const { return m_rows; }
    void setRows(std::vector<ModelLanguageRow> rows);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<ModelLanguageRow> m_rows;
};
