#pragma once

#include "ui/qml/design/QuickItemAccessible.h"

#include <QList>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// A paragraph's text as the screen reader sees it: one text element named
// by the paragraph's words that offers the paragraph's actions by name, in
// their order. Qt 6.4's `Accessible` cannot carry named actions, so the
// item brings its own accessible interface. GUI thread.
class TranscriptBodyAccessibleItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TranscriptBodyAccessible)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    // {id, name}, in the order the screen reader offers them.
    Q_PROPERTY(QVariantList actions READ actions WRITE setActions NOTIFY actionsChanged)
public:
    using Action = QuickItemAccessibleAction;

    explicit TranscriptBodyAccessibleItem(QQuickItem* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    QVariantList actions() const { return m_actionList; }
    void setActions(const QVariantList& actions);

    const QList<Action>& actionEntries() const { return m_actions; }
    // Runs the action of that name, as the screen reader asked for it.
    void triggerNamedAction(const QString& name);

Q_SIGNALS:
    void labelChanged();
    void actionsChanged();
    void actionTriggered(const QString& id);

protected:
    void componentComplete() override;

private:
    QString m_label;
    QVariantList m_actionList;
    QList<Action> m_actions;
};
