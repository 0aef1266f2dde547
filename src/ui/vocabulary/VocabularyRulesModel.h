#pragma once

#include "text/VocabularyReplacementRule.h"
#include "ui/vocabulary/VocabularyRuleFieldFocus.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <optional>

class Announcer;
class SettingsStore;

// The replacement rules as the user edits them, one row per rule, with the
// new-rule row, the preview and the keyboard focus among the rule fields.
// Every change is saved at once: a list with issues as the draft, a list
// without as the committed rules. Nothing is cached across changes but the
// id→row hash, which add, move and delete rebuild. GUI thread.
class VocabularyRulesModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool hasIssues READ hasIssues NOTIFY hasIssuesChanged)
    Q_PROPERTY(QString newFind READ newFind WRITE setNewFind NOTIFY newFindChanged)
    Q_PROPERTY(QString newReplacement READ newReplacement WRITE setNewReplacement NOTIFY newReplacementChanged)
    Q_PROPERTY(bool canAddRule READ canAddRule NOTIFY canAddRuleChanged)
    Q_PROPERTY(QString previewText READ previewText WRITE setPreviewText NOTIFY previewTextChanged)
    Q_PROPERTY(QString previewDisplayText READ previewDisplayText NOTIFY previewDisplayTextChanged)
    Q_PROPERTY(bool rowsBuiltEagerly READ rowsBuiltEagerly NOTIFY rowsBuiltEagerlyChanged)
    Q_PROPERTY(QString focusedRuleId READ focusedRuleId NOTIFY focusedFieldChanged)
    Q_PROPERTY(bool focusIsReplacement READ focusIsReplacement NOTIFY focusedFieldChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, FindRole, ReplacementRole, IssueRole, CanMoveUpRole, CanMoveDownRole };
    Q_ENUM(Role)

    static constexpr qsizetype kEagerRowLimit = 500;
    // Beyond this many fields between the old and the new focus the list does
    // not follow the focus.
    static constexpr qsizetype kMaxNeighbourStep = 6;

    // Starts from the draft, else the committed rules; observes the reader.
    VocabularyRulesModel(SettingsStore& settings, Announcer& announcer, QObject* parent = nullptr);
    ~VocabularyRulesModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<VocabularyReplacementRule>& rules() const { return m_rules; }
    int count() const { return static_cast<int>(m_rules.size()); }
    bool hasIssues() const { return m_hasIssues; }
    // The issue text of a row; empty when it has none.
    QString issueText(int row) const;

    QString newFind() const { return m_newFind; }
    void setNewFind(const QString& text);
    QString newReplacement() const { return m_newReplacement; }
    void setNewReplacement(const QString& text);
    bool canAddRule() const { return m_canAddRule; }
    QString previewText() const { return m_previewText; }
    void setPreviewText(const QString& text);
    // The rules as edited applied to the sample text; empty for an empty text.
    QString previewOutput() const { return m_previewOutput; }
    // What the preview shows: the output, or "—" when that is empty.
    QString previewDisplayText() const;

    bool rowsBuiltEagerly() const;
    std::optional<bool> ruleListIsEager() const { return m_ruleListIsEager; }
    void updateRuleListEagerness(bool screenReaderRunning);

    std::optional<VocabularyRuleFieldFocus> focusedRuleField() const { return m_focus; }
    void setFocusedRuleField(std::optional<VocabularyRuleFieldFocus> focus);
    QString focusedRuleId() const;
    bool focusIsReplacement() const;

    Q_INVOKABLE void setFind(int row, const QString& text);
    Q_INVOKABLE void setReplacement(int row, const QString& text);
    Q_INVOKABLE void addRule();
    Q_INVOKABLE void moveRule(const QString& id, int offset);
    Q_INVOKABLE void deleteRule(const QString& id);
    // The fields tell where the focus went; a field id of "" with none clears it.
    Q_INVOKABLE void focusField(const QString& id, bool replacement);
    Q_INVOKABLE void clearFocus();
    Q_INVOKABLE int rowOf(const QString& id) const;
    // The id of the rule at a row, without braces; empty outside the list.
    Q_INVOKABLE QString ruleIdAt(int row) const;

    void moveRule(const QUuid& id, int offset);
    void deleteRule(const QUuid& id);
    // An import: the whole list replaced, saved, and the eagerness set from
    // the new count.
    void replaceRules(const QList<VocabularyReplacementRule>& rules);

Q_SIGNALS:
    void countChanged();
    void hasIssuesChanged();
    void newFindChanged();
    void newReplacementChanged();
    void canAddRuleChanged();
    void previewTextChanged();
    void previewDisplayTextChanged();
    void rowsBuiltEagerlyChanged();
    void focusedFieldChanged();
    // Bring this row into view, with no particular anchor.
    void scrollToRowRequested(int row);
    // Saving failed; the page shows its file alert with this text.
    void saveFailed(const QString& message);

private:
    void editRule(int row, const QString& text, int role);
    // editedRow: the row typed in, or -1.
    // After every change of the list: the issues, the save, the add button
    // and the preview.
    void rulesChanged(int editedRow);
    void rebuildRowHash();
    void recomputeIssues(int editedRow);
    void recomputeCanAdd();
    void recomputePreview();
    void save();
    void setEagerness(std::optional<bool> value);
    void scrollToNeighbourRule(const std::optional<VocabularyRuleFieldFocus>& oldFocus,
                               const std::optional<VocabularyRuleFieldFocus>& newFocus);

    SettingsStore& m_settings;
    Announcer& m_announcer;
    int m_observerId = 0;
    QList<VocabularyReplacementRule> m_rules;
    QHash<QUuid, int> m_rowById;
    QList<QString> m_issueTexts;
    bool m_hasIssues = false;
    QString m_newFind;
    QString m_newReplacement;
    bool m_canAddRule = false;
    QString m_previewText;
    QString m_previewOutput;
    std::optional<bool> m_ruleListIsEager;
    std::optional<VocabularyRuleFieldFocus> m_focus;
};
