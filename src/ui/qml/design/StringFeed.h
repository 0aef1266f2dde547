#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQmlProperty>
#include <QString>
#include <QtQml/qqmlregistration.h>

// Copies a string property of one object into a property of another (an
// attached one too, "Accessible.description") in C++, at once and whenever
// the source tells its change. A string that a binding reads is a new one on
// the QML heap: a text that changes every second of playback had the
// collector run in the middle of the player's ticks. The target property
// must have no binding of its own. GUI thread.
class StringFeed : public QObject, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject* source READ source WRITE setSource NOTIFY linkChanged)
    Q_PROPERTY(QString sourceProperty READ sourceProperty WRITE setSourceProperty NOTIFY linkChanged)
    Q_PROPERTY(QObject* target READ target WRITE setTarget NOTIFY linkChanged)
    Q_PROPERTY(QString targetProperty READ targetProperty WRITE setTargetProperty NOTIFY linkChanged)
public:
    explicit StringFeed(QObject* parent = nullptr);

    QObject* source() const { return m_source; }
    void setSource(QObject* source);
    QString sourceProperty() const { return m_sourceProperty; }
    void setSourceProperty(const QString& name);
    QObject* target() const { return m_target; }
    void setTarget(QObject* target);
    QString targetProperty() const { return m_targetProperty; }
    void setTargetProperty(const QString& name);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void linkChanged();

private Q_SLOTS:
    void copy();

private:
    void link();

    QPointer<QObject> m_source;
    QString m_sourceProperty;
    QPointer<QObject> m_target;
    QString m_targetProperty;
    QQmlProperty m_from;
    QQmlProperty m_to;
    bool m_complete = false;
};
