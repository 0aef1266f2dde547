/*
 * Turns edits of a find/replace rule list into row notifications, issue texts, a saved list and a
 * live preview. Typing, adding, moving, deleting and importing each change m_rules and then meet
 * in rulesChanged, which validates, saves and refreshes the add button and the preview. m_rules
 * and m_issueTexts run in parallel by row, and m_rowById maps ids to rows, so a structural change
 * has to bring them back in step. The keyboard focus is kept by rule id, not by row, so it follows
 * a rule that moves.
 */
#include "ui/vocabulary/VocabularyRulesModel.h"

#include "core/Error.h"
#include "core/LocalizedText.h"
#include "platform/accessibility/Announcer.h"
#include "text/PreparedReplacementRules.h"
#include "text/VocabularyReplacementRules.h"
#include "text/VocabularySettingsDocument.h"

#include <exception>

namespace {

constexpr const char* kRulesContext = "VocabularyRules";
constexpr LocalizedText kRuleEmpty{kRulesContext, "vocabulary_rule_empty", "Empty replacement rule",
                                   "Enter the text to find."};
constexpr LocalizedText kRuleNoOp{kRulesContext, "vocabulary_rule_noop", "No-op replacement rule",
                                  "The replacement is the same as the text to find."};
constexpr LocalizedText kRuleDuplicate{kRulesContext, "vocabulary_rule_duplicate", "Duplicate replacement rule",
                                       "An earlier rule already makes this replacement."};
constexpr LocalizedText kRuleConflict{kRulesContext, "vocabulary_rule_conflict", "Conflicting replacement rule",
                                      "An earlier rule replaces the same text differently."};

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added. A kind without a case gives an empty text, which reads as a row with no issue.
QString ruleIssueTextOf(VocabularyRuleValidationIssue::Kind kind) {
    switch (kind) {
    case VocabularyRuleValidationIssue::Kind::emptyFind: return kRuleEmpty.text();
    case VocabularyRuleValidationIssue::Kind::noOp: return kRuleNoOp.text();
    case VocabularyRuleValidationIssue::Kind::duplicateFind: return kRuleDuplicate.text();
    case VocabularyRuleValidationIssue::Kind::conflictingFind: return kRuleConflict.text();
    }
    return {};
}

} // namespace

VocabularyRulesModel::VocabularyRulesModel(SettingsStore& settings, Announcer& announcer, QObject* parent)
    : QAbstractListModel(parent), m_settings(settings), m_announcer(announcer) {
    try {
        m_rules = loadDraftReplacementRules(m_settings);
    } catch (const std::exception&) {
        // Unreadable lists load as none; the page still opens.
        m_rules.clear();
    }
    // Called one by one instead of through rulesChanged, so that opening the list does not save
    // it. The issues come before the add button, because recomputeCanAdd reads m_hasIssues.
    rebuildRowHash();
    recomputeIssues(-1);
    recomputeCanAdd();
    // The reader's current state at once, then every change.
    updateRuleListEagerness(m_announcer.isScreenReaderRunning());
    m_observerId = m_announcer.addScreenReaderObserver([this](bool running) { updateRuleListEagerness(running); });
}

// The observer captures this, so it must be removed before the model goes. The announcer has to
// outlive the model.
VocabularyRulesModel::~VocabularyRulesModel() {
    m_announcer.removeScreenReaderObserver(m_observerId);
}

int VocabularyRulesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant VocabularyRulesModel::data(const QModelIndex& index, int role) const {
    // Turns away an index that is out of range, has a parent or belongs to another model, so
    // at(row) stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row();
    const VocabularyReplacementRule& rule = m_rules.at(row);
    switch (role) {
    case IdRole: return rule.id.toString(QUuid::WithoutBraces);
    case Qt::DisplayRole:
    case FindRole: return rule.find;
    case ReplacementRole: return rule.replacement;
    case IssueRole: return issueText(row);
    // Both move flags follow from the position and are not stored. With three rows, row 0 can only
    // move down and row 2 only up, so adding, moving or deleting must send dataChanged for rows
    // that became or ceased to be first or last.
    case CanMoveUpRole: return row > 0;
    case CanMoveDownRole: return row + 1 < count();
    default: return {};
    }
}

bool VocabularyRulesModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    // Qt::EditRole stands for the find text, the one that DisplayRole shows. An unchanged text
    // still returns true, though editRule then does nothing.
    if (role != FindRole && role != ReplacementRole && role != Qt::EditRole)
        return false;
    editRule(index.row(), value.toString(), role == ReplacementRole ? ReplacementRole : FindRole);
    return true;
}

Qt::ItemFlags VocabularyRulesModel::flags(const QModelIndex& index) const {
    return QAbstractListModel::flags(index) | (index.isValid() ? Qt::ItemIsEditable : Qt::NoItemFlags);
}

// These names replace the default ones of the base class. QML delegates bind to them as strings,
// so a renamed one is not caught by the C++ compiler.
QHash<int, QByteArray> VocabularyRulesModel::roleNames() const {
    return {{IdRole, "ruleId"},           {FindRole, "find"},           {ReplacementRole, "replacement"},
            {IssueRole, "issue"},         {CanMoveUpRole, "canMoveUp"}, {CanMoveDownRole, "canMoveDown"}};
}

// The range is that of m_issueTexts, not of m_rules: replaceRules ends its reset with the texts
// still cleared, and a view reading rows at that moment gets an empty text.
QString VocabularyRulesModel::issueText(int row) const {
    return row >= 0 && row < m_issueTexts.size() ? m_issueTexts.at(row) : QString();
}

// The equality check ends the round trip when a bound text field writes back the value it was just
// given. The add button depends on this text, so each real change validates the list again.
void VocabularyRulesModel::setNewFind(const QString& text) {
    if (m_newFind == text)
        return;
    m_newFind = text;
    Q_EMIT newFindChanged();
    recomputeCanAdd();
}

void VocabularyRulesModel::setNewReplacement(const QString& text) {
    if (m_newReplacement == text)
        return;
    m_newReplacement = text;
    Q_EMIT newReplacementChanged();
    recomputeCanAdd();
}

void VocabularyRulesModel::setPreviewText(const QString& text) {
    if (m_previewText == text)
        return;
    m_previewText = text;
    Q_EMIT previewTextChanged();
    recomputePreview();
}

QString VocabularyRulesModel::previewDisplayText() const {
    return m_previewOutput.isEmpty() ? QStringLiteral("\u2014") : m_previewOutput;
}

// Until a value has been set, the answer is worked out from the reader and the count. Afterwards
// the stored choice holds, even as the count changes.
bool VocabularyRulesModel::rowsBuiltEagerly() const {
    if (m_ruleListIsEager)
        return *m_ruleListIsEager;
    return m_announcer.isScreenReaderRunning() && m_rules.size() <= kEagerRowLimit;
}

// With the reader running, 500 rules give true and 501 give false. Adding or deleting a rule does
// not come through here, so a list growing from 500 to 501 keeps its answer until the next call.
void VocabularyRulesModel::updateRuleListEagerness(bool screenReaderRunning) {
    setEagerness(m_rules.size() > kEagerRowLimit ? false : screenReaderRunning);
}

void VocabularyRulesModel::setEagerness(std::optional<bool> value) {
    if (m_ruleListIsEager == value)
        return;
    // The visible answer is compared, not the optional: going from unset to false changes the
    // member but may leave rowsBuiltEagerly as it was, and then no signal is due.
    const bool before = rowsBuiltEagerly();
    m_ruleListIsEager = value;
    if (before != rowsBuiltEagerly())
        Q_EMIT rowsBuiltEagerlyChanged();
}

void VocabularyRulesModel::setFocusedRuleField(std::optional<VocabularyRuleFieldFocus> focus) {
    if (m_focus == focus)
        return;
    // Copied before the member is overwritten, since the scroll needs both ends of the step. The
    // new focus is stored and signalled first, so whoever handles the scroll request already reads
    // it.
    const std::optional<VocabularyRuleFieldFocus> old = m_focus;
    m_focus = focus;
    Q_EMIT focusedFieldChanged();
    scrollToNeighbourRule(old, m_focus);
}

QString VocabularyRulesModel::focusedRuleId() const {
    return m_focus ? m_focus->id.toString(QUuid::WithoutBraces) : QString();
}

bool VocabularyRulesModel::focusIsReplacement() const {
    return m_focus && m_focus->field == VocabularyRuleFieldFocus::Field::replacement;
}

void VocabularyRulesModel::focusField(const QString& id, bool replacement) {
    // fromString gives a null id for empty or malformed text, which clears the focus. An id that
    // no rule has is still accepted here and is sorted out in scrollToNeighbourRule.
    const QUuid uuid = QUuid::fromString(id);
    if (uuid.isNull()) {
        clearFocus();
        return;
    }
    setFocusedRuleField(VocabularyRuleFieldFocus{
        replacement ? VocabularyRuleFieldFocus::Field::replacement : VocabularyRuleFieldFocus::Field::find, uuid});
}

void VocabularyRulesModel::clearFocus() {
    setFocusedRuleField(std::nullopt);
}

int VocabularyRulesModel::rowOf(const QString& id) const {
    // Ids are read with or without braces, so those handed out by IdRole can be passed back. An id
    // that no row has gives -1.
    return m_rowById.value(QUuid::fromString(id), -1);
}

QString VocabularyRulesModel::ruleIdAt(int row) const {
    if (row < 0 || row >= count())
        return {};
    return m_rules.at(row).id.toString(QUuid::WithoutBraces);
}

// Asks for the row beyond the focused one when the focus takes a short step, so that the next
// fields come into view ahead of it. Nothing happens when the focus arrives from outside, leaves,
// or names a rule that has no row, such as one just deleted.
void VocabularyRulesModel::scrollToNeighbourRule(const std::optional<VocabularyRuleFieldFocus>& oldFocus,
                                                 const std::optional<VocabularyRuleFieldFocus>& newFocus) {
    if (!oldFocus || !newFocus)
        return;
    const auto newIt = m_rowById.constFind(newFocus->id);
    const auto oldIt = m_rowById.constFind(oldFocus->id);
    if (newIt == m_rowById.cend() || oldIt == m_rowById.cend())
        return;
    // Numbers the fields in reading order, two per row: the replacement of row 2 is 5 and the find
    // of row 3 is 6, so going from one to the other is a step of 1.
    const auto fieldNumber = [](int row, const VocabularyRuleFieldFocus& focus) {
        return qsizetype(row) * 2 + (focus.field == VocabularyRuleFieldFocus::Field::replacement ? 1 : 0);
    };
    const qsizetype step = fieldNumber(*newIt, *newFocus) - fieldNumber(*oldIt, *oldFocus);
    // From the find of row 0, the find of row 3 is 6 fields away and still followed; its
    // replacement, at 7, is not.
    if (step == 0 || step > kMaxNeighbourStep || step < -kMaxNeighbourStep)
        return;
    // Moving down into row 3 asks for row 4, moving up into row 2 asks for row 1. The ends of the
    // list clamp the target.
    const int target = step > 0 ? qMin(*newIt + 1, count() - 1) : qMax(*newIt - 1, 0);
    Q_EMIT scrollToRowRequested(target);
}

// The row is checked here because editRule indexes m_rules without a check of its own.
void VocabularyRulesModel::setFind(int row, const QString& text) {
    if (row >= 0 && row < count())
        editRule(row, text, FindRole);
}

void VocabularyRulesModel::setReplacement(int row, const QString& text) {
    if (row >= 0 && row < count())
        editRule(row, text, ReplacementRole);
}

// Sends no dataChanged itself; recomputeIssues does so for the edited row, together with its
// issue. Writing the same text again neither saves nor signals.
void VocabularyRulesModel::editRule(int row, const QString& text, int role) {
    VocabularyReplacementRule& rule = m_rules[row];
    QString& field = role == FindRole ? rule.find : rule.replacement;
    if (field == text)
        return;
    field = text;
    rulesChanged(row);
}

void VocabularyRulesModel::addRule() {
    // The flag already covers the size limit and the validity of the new rule beside the present
    // ones, so nothing is checked again here.
    if (!m_canAddRule)
        return;
    const int row = count();
    beginInsertRows({}, row, row);
    m_rules.append({QUuid::createUuid(), m_newFind, m_newReplacement});
    // Keeps the texts as long as the rules, so that recomputeIssues compares row by row instead of
    // announcing the whole list as changed.
    m_issueTexts.append(QString());
    endInsertRows();
    // The row that used to be last can now move down.
    if (row > 0) {
        const QModelIndex before = index(row - 1);
        Q_EMIT dataChanged(before, before, {CanMoveDownRole});
    }
    rebuildRowHash();
    Q_EMIT countChanged();
    // Cleared directly and not through the setters, so that both are empty before either signal
    // goes out and the add button is worked out once, in rulesChanged.
    m_newFind.clear();
    m_newReplacement.clear();
    Q_EMIT newFindChanged();
    Q_EMIT newReplacementChanged();
    rulesChanged(-1);
}

void VocabularyRulesModel::moveRule(const QString& id, int offset) {
    moveRule(QUuid::fromString(id), offset);
}

void VocabularyRulesModel::moveRule(const QUuid& id, int offset) {
    const auto it = m_rowById.constFind(id);
    if (it == m_rowById.cend() || (offset != 1 && offset != -1))
        return;
    const int from = *it;
    const int to = from + offset;
    if (to < 0 || to >= count())
        return;
    // A swap of neighbours is the move of one row past the other.
    const int upper = qMin(from, to);
    // The lower row is moved above the upper one whichever way the rule goes: moving row 2 down or
    // row 3 up both give upper = 2 and move row 3 to before row 2. This avoids Qt's rule that a
    // downward move within one parent names the row after the destination.
    beginMoveRows({}, upper + 1, upper + 1, {}, upper);
    m_rules.swapItemsAt(from, to);
    // The texts travel with their rules, so recomputeIssues compares each rule with its own
    // earlier text.
    m_issueTexts.swapItemsAt(from, to);
    endMoveRows();
    const QModelIndex first = index(upper);
    const QModelIndex second = index(upper + 1);
    Q_EMIT dataChanged(first, second, {CanMoveUpRole, CanMoveDownRole, IssueRole});
    rebuildRowHash();
    rulesChanged(-1);
}

void VocabularyRulesModel::deleteRule(const QString& id) {
    deleteRule(QUuid::fromString(id));
}

void VocabularyRulesModel::deleteRule(const QUuid& id) {
    bool removed = false;
    // Runs from the end so that a removal does not shift rows still to be visited. It does not
    // stop at the first match, so every rule with the id goes.
    for (int row = count() - 1; row >= 0; --row) {
        if (m_rules.at(row).id != id)
            continue;
        beginRemoveRows({}, row, row);
        m_rules.removeAt(row);
        m_issueTexts.removeAt(row);
        endRemoveRows();
        removed = true;
    }
    // An unknown id leaves the list alone and saves nothing.
    if (!removed)
        return;
    if (!m_rules.isEmpty()) {
        // The new first and last rows lose a move button.
        Q_EMIT dataChanged(index(0), index(0), {CanMoveUpRole});
        Q_EMIT dataChanged(index(count() - 1), index(count() - 1), {CanMoveDownRole});
    }
    rebuildRowHash();
    Q_EMIT countChanged();
    rulesChanged(-1);
}

void VocabularyRulesModel::replaceRules(const QList<VocabularyReplacementRule>& rules) {
    beginResetModel();
    // Ids are made unique first, because the hash, the focus and the move and delete calls all
    // find a rule by its id.
    m_rules = withUniqueRuleIDs(rules);
    // With the texts gone, the lengths differ for a list that is not empty, and recomputeIssues
    // fills them in one go.
    m_issueTexts.clear();
    endResetModel();
    rebuildRowHash();
    Q_EMIT countChanged();
    rulesChanged(-1);
    updateRuleListEagerness(m_announcer.isScreenReaderRunning());
}

// The issues have to come before recomputeCanAdd, which reads m_hasIssues. Callers that insert,
// move or remove rows finish that and rebuild the hash first, since listeners may look up rows
// during these signals.
void VocabularyRulesModel::rulesChanged(int editedRow) {
    recomputeIssues(editedRow);
    save();
    recomputeCanAdd();
    recomputePreview();
}

void VocabularyRulesModel::rebuildRowHash() {
    m_rowById.clear();
    m_rowById.reserve(m_rules.size());
    for (int row = 0; row < count(); ++row)
        m_rowById.insert(m_rules.at(row).id, row); // no-op when the id is already there: the first wins
}

void VocabularyRulesModel::recomputeIssues(int editedRow) {
    const QList<VocabularyRuleValidationIssue> issues = validateReplacementRules(m_rules);
    QList<QString> texts(m_rules.size());
    QList<bool> named(m_rules.size(), false);
    for (const VocabularyRuleValidationIssue& issue : issues) {
        // A row shows the first issue reported for it; later ones for the same row are passed
        // over, as is an index outside the list.
        if (issue.index < 0 || issue.index >= texts.size() || named.at(issue.index))
            continue;
        named[issue.index] = true;
        texts[issue.index] = ruleIssueTextOf(issue.kind);
    }
    // The edited row is told once, its issue with its text; any other row
    // only when its issue came or went.
    if (m_issueTexts.size() == texts.size()) {
        for (int row = 0; row < texts.size(); ++row) {
            const bool issueChanged = m_issueTexts.at(row) != texts.at(row);
            // Stored before the signal, so that a view reading IssueRole in response gets the new
            // text.
            m_issueTexts[row] = texts.at(row);
            if (row == editedRow) {
                const QList<int> roles = issueChanged ? QList<int>{FindRole, ReplacementRole, IssueRole}
                                                      : QList<int>{FindRole, ReplacementRole};
                Q_EMIT dataChanged(index(row), index(row), roles);
            } else if (issueChanged) {
                Q_EMIT dataChanged(index(row), index(row), {IssueRole});
            }
        }
    } else {
        m_issueTexts = texts;
        if (!texts.isEmpty())
            Q_EMIT dataChanged(index(0), index(count() - 1), {FindRole, ReplacementRole, IssueRole});
    }
    // Taken from the issues themselves, not from the texts, so it holds even where a text is
    // empty.
    const bool hasIssues = !issues.isEmpty();
    if (hasIssues != m_hasIssues) {
        m_hasIssues = hasIssues;
        Q_EMIT hasIssuesChanged();
    }
}

void VocabularyRulesModel::recomputeCanAdd() {
    bool can = false;
    // At the limit, or while a present rule has an issue, no new rule can be added and the trial
    // validation is skipped.
    if (m_rules.size() < kMaxVocabularyReplacementRules && !m_hasIssues) {
        // Tries the new rule at the end of a copy, where addRule would put it; m_rules stays
        // untouched. The id made here is thrown away, and addRule creates its own.
        QList<VocabularyReplacementRule> candidate = m_rules;
        candidate.append({QUuid::createUuid(), m_newFind, m_newReplacement});
        can = validateReplacementRules(candidate).isEmpty();
    }
    if (can != m_canAddRule) {
        m_canAddRule = can;
        Q_EMIT canAddRuleChanged();
    }
}

void VocabularyRulesModel::recomputePreview() {
    QString output;
    if (!m_previewText.isEmpty())
        output = PreparedReplacementRules::prepare(m_rules).apply(m_previewText).text;
    if (output == m_previewOutput)
        return;
    // The shown text is compared as well as the output: an output going from empty to a literal
    // dash changes the member but not what is seen.
    const QString shownBefore = previewDisplayText();
    m_previewOutput = output;
    if (shownBefore != previewDisplayText())
        Q_EMIT previewDisplayTextChanged();
}

// A failure does not undo the edit: m_rules keeps it and the next change tries to save the whole
// list again. Exceptions end here because Qt does not support them passing through its signal and
// event code.
void VocabularyRulesModel::save() {
    try {
        saveDraftReplacementRules(m_rules, m_settings);
    } catch (const Error& error) {
        Q_EMIT saveFailed(error.userText());
    } catch (const std::exception&) {
        Q_EMIT saveFailed(QString());
    }
}
