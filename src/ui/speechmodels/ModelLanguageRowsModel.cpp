/*
 * Turns a language into the finished texts and flags of a table row, matches languages against a
 * search, and serves the rows to QML. A popover builds a complete new vector for each rebuild and
 * passes it to setRows, which compares it with the rows held and notifies views of no more than
 * the difference requires. Rows compare by value over all their fields, so a field added to the
 * struct joins that comparison by itself.
 */
#include "ui/speechmodels/ModelLanguageRowsModel.h"

#include "ui/speechmodels/ModelLanguagesTexts.h"

#include <QLocale>

#include <algorithm>

using namespace ModelLanguagesTexts;

ModelLanguageRow modelLanguageRow(TranscriptionLanguage language, ASRLanguageBenchmarkModel model,
                                  const std::function<bool(ASRLanguageBenchmarkModel, TranscriptionLanguage)>& isCandidate,
                                  ModelLanguageRowNotes notes) {
    ModelLanguageRow row;
    row.language = language;
    row.nativeName = transcriptionLanguageNativeName(language);
    const QString english = transcriptionLanguageEnglishName(language);
    // Equal names leave englishName empty, so a language whose native name is already its English
    // one is not written twice.
    if (english != row.nativeName)
        row.englishName = english;
    const std::optional<ASRLanguageBenchmarkResult> result = asrLanguageBenchmarkResult(model, language);
    // A row without a figure returns here with hasFigure and isBest still false, so it never
    // enters the comparison.
    if (!result) {
        row.valueText = kNoFigure.text();
        if (notes == ModelLanguageRowNotes::benchmark)
            row.help = kNoFigureHelp.text();
        return row;
    }
    row.hasFigure = true;
    row.valueText = result->displayText();
    // The comparison asks about models only, so the lambda fixes the language; a model the popover
    // rejects for this language cannot take the green from one it admits.
    row.isBest = asrLanguageBenchmarkIsBestForLanguage(
        model, language, [&isCandidate, language](ASRLanguageBenchmarkModel other) {
            return isCandidate(other, language);
        });
    if (row.isBest && notes == ModelLanguageRowNotes::benchmark)
        row.accessibleValue = kBestFigureValue.text();
    return row;
}

bool modelLanguageSearchMatches(const QString& search, const QStringList& fields) {
    // Needed for an empty field list too, where any_of would answer false.
    if (search.isEmpty())
        return true;
    const QLocale locale;
    // Search and fields are folded by the same locale, so "GER" finds "German", and so does "man",
    // since a match may start anywhere.
    const QString needle = locale.toLower(search);
    return std::any_of(fields.cbegin(), fields.cend(),
                       [&](const QString& field) { return locale.toLower(field).contains(needle); });
}

int ModelLanguageRowsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

QVariant ModelLanguageRowsModel::data(const QModelIndex& index, int role) const {
    // Rejects an index that is invalid, out of range or has a parent, which keeps the unchecked
    // subscript below within m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ModelLanguageRow& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case NativeNameRole: return row.nativeName;
    case EnglishNameRole: return row.englishName;
    case ValueTextRole: return row.valueText;
    case HasFigureRole: return row.hasFigure;
    case IsBestRole: return row.isBest;
    case HelpRole: return row.help;
    case AccessibleValueRole: return row.accessibleValue;
    case CodeRole: return transcriptionLanguageCode(row.language);
    default: return {};
    }
}

QHash<int, QByteArray> ModelLanguageRowsModel::roleNames() const {
    return {{NativeNameRole, "nativeName"},   {EnglishNameRole, "englishName"}, {ValueTextRole, "valueText"},
            {HasFigureRole, "hasFigure"},     {IsBestRole, "isBest"},           {HelpRole, "help"},
            {AccessibleValueRole, "accessibleValue"}, {CodeRole, "code"}};
}

void ModelLanguageRowsModel::setRows(std::vector<ModelLanguageRow> rows) {
    if (rows == m_rows)
        return;
    // Same languages in the same order means that row i still stands for the same language, so
    // rows can be updated in place; a reset would make views rebuild their delegates.
    const bool sameLanguages =
        rows.size() == m_rows.size() &&
        std::equal(rows.begin(), rows.end(), m_rows.begin(),
                   [](const ModelLanguageRow& a, const ModelLanguageRow& b) { return a.language == b.language; });
    if (!sameLanguages) {
        // Taken before the move empties rows. Going from three languages to three others resets
        // the model but leaves count alone, so countChanged stays silent.
        const bool countDiffers = rows.size() != m_rows.size();
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        if (countDiffers)
            Q_EMIT countChanged();
        return;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = std::move(rows[i]);
        // No roles are listed, which tells views that all roles of this row may have changed.
        Q_EMIT dataChanged(index(static_cast<int>(i)), index(static_cast<int>(i)));
    }
}
