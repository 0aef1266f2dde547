#pragma once

#include "ui/qml/design/QuickItemAccessible.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

// The note card as the screen reader sees it: one list item named by its
// label, described by its value, offering the card's actions by name (the
// last of the card's list first) and its press. While the card edits it is
// a container whose children are reachable; otherwise its children are
// hidden behind it. Qt 6.4's `Accessible` cannot carry a list of named
// actions, so the item brings its own accessible interface. GUI thread.
class NoteCardAccessibleItem : public QQuickItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(NoteCardAccessible)
    Q_PROPERTY(QString label READ label WRITE setLabel NOTIFY labelChanged)
    Q_PROPERTY(QString value READ value WRITE setValue NOTIFY valueChanged)
    // {id, name} in the card's own order.
    Q_PROPERTY(QVariantList actions READ actions WRITE setActions NOTIFY actionsChanged)
    Q_PROPERTY(bool container READ isContainer WRITE setContainer NOTIFY containerChanged)
    // Answers as a button, not a list item, while it is not a container: an
    // element whose press is its whole point (a cue row seeks).
    Q_PROPERTY(bool button READ isButton WRITE setButton NOTIFY buttonChanged)
    // A card that answers for itself (a CardAccessibilitySource): its label,
    // value, actions and container state are asked for when the screen
    // reader asks, and the four properties above are not read.
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY sourceChanged)
public:
    using Action = QuickItemAccessibleAction;

    explicit NoteCardAccessibleItem(QQuickItem* parent = nullptr);

    QString label() const { return m_label; }
    void setLabel(const QString& label);
    QString value() const { return m_value; }
    void setValue(const QString& value);
    QVariantList actions() const { return m_actionList; }
    void setActions(const QVariantList& actions);
    bool isContainer() const { return m_container; }
    void setContainer(bool container);
    bool isButton() const { return m_button; }
    void setButton(bool button);
    QObject* source() const { return m_source; }
    void setSource(QObject* source);

    // What the screen reader is told now: from the source when there is one.
    QString currentLabel() const;
    QString currentValue() const;
    QList<Action> actionEntries() const;
    bool currentlyContainer() const;
    // The source changed: the screen reader, when one runs, hears of it.
    Q_INVOKABLE void sourceUpdated();
    // Runs the action of that id, as the screen reader asked for it.
    void triggerAction(const QString& id);
    void triggerDefaultAction();

Q_SIGNALS:
    void labelChanged();
    void valueChanged();
    void actionsChanged();
    void containerChanged();
    void buttonChanged();
    void sourceChanged();
    void actionTriggered(const QString& id);
    void defaultActionTriggered();

protected:
    void componentComplete() override;

private:
    QString m_label;
    QString m_value;
    QVariantList m_actionList;
    QList<Action> m_actions;
    bool m_container = false;
    bool m_button = false;
    QPointer<QObject> m_source;
};
