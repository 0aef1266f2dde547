/*
 * Keeps a target property equal to the string form of a source property through a pair of
 * QQmlProperty handles. The setters store their part, announce it and call link(), which drops the
 * old pair, resolves the new one and connects the source's notify signal to copy(). The setters
 * alone link nothing until componentComplete() has run.
 */
#include "ui/qml/design/StringFeed.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QVariant>

StringFeed::StringFeed(QObject* parent) : QObject(parent) {}

void StringFeed::setSource(QObject* source) {
    if (source == m_source)
        return;
    m_source = source;
    Q_EMIT linkChanged();
    link();
}

void StringFeed::setSourceProperty(const QString& name) {
    if (name == m_sourceProperty)
        return;
    m_sourceProperty = name;
    Q_EMIT linkChanged();
    link();
}

void StringFeed::setTarget(QObject* target) {
    if (target == m_target)
        return;
    m_target = target;
    Q_EMIT linkChanged();
    link();
}

void StringFeed::setTargetProperty(const QString& name) {
    if (name == m_targetProperty)
        return;
    m_targetProperty = name;
    Q_EMIT linkChanged();
    link();
}

void StringFeed::componentComplete() {
    // Set before link(), which returns at once while this is false; QML assigns the four
    // properties one by one before this call.
    m_complete = true;
    link();
}

// Linked once every part is known; a change of a part links anew.
void StringFeed::link() {
    if (!m_complete)
        return;
    // Drops the old pair's notify connection. Without it, changing only the target would leave two
    // connections from the same source, and copy() would run twice per change.
    if (m_from.isValid())
        QObject::disconnect(m_from.object(), nullptr, this, nullptr);
    m_from = QQmlProperty();
    m_to = QQmlProperty();
    if (!m_source || !m_target || m_sourceProperty.isEmpty() || m_targetProperty.isEmpty())
        return;
    m_from = QQmlProperty(m_source, m_sourceProperty);
    // The target's own context names its attached types ("Accessible").
    m_to = QQmlProperty(m_target, m_targetProperty, qmlContext(m_target));
    // A source without a notify signal passes this check; it is then copied once per link and not
    // followed.
    if (!m_from.isValid() || !m_to.isValid() || !m_to.isWritable()) {
        qmlWarning(this).noquote() << QStringLiteral("cannot feed %1 into %2").arg(m_sourceProperty, m_targetProperty);
        m_from = QQmlProperty();
        m_to = QQmlProperty();
        return;
    }
    m_from.connectNotifySignal(this, SLOT(copy()));
    // The signal reports only later changes, so the present value is copied by hand.
    copy();
}

void StringFeed::copy() {
    if (m_from.isValid() && m_to.isValid())
        m_to.write(QVariant(m_from.read().toString()));
}
