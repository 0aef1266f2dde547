#pragma once

#include <QList>
#include <QObject>
#include <QString>

// What the screen reader reads and offers on a card, asked for only when
// the screen reader asks: building the actions reads the card's sentences,
// which no other view needs. GUI thread.
class CardAccessibilitySource {
public:
    struct Action {
        QString id;
        QString name;
        bool operator==(const Action&) const = default;
    };
    virtual ~CardAccessibilitySource() = default;
    virtual QString accessibleLabel() = 0;
    virtual QString accessibleValue() = 0;
    // In the card's own order; the screen reader is offered them reversed.
    virtual QList<Action> accessibleActions() = 0;
    virtual void performAccessibleAction(const QString& id) = 0;
    // Whether the card's children are reachable (it edits) or hidden behind it.
    virtual bool accessibleIsContainer() = 0;
};

#define CardAccessibilitySource_iid "org.murmurscribe.CardAccessibilitySource"
Q_DECLARE_INTERFACE(CardAccessibilitySource, CardAccessibilitySource_iid)
