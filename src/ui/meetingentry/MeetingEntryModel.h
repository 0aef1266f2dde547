#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class MeetingEntryContext;

// The main window's start capsule: visible while detection sees a Zoom,
// Teams or Google Meet meeting and nothing records or starts; a click
// records that meeting. Until it is attached it shows nothing and a click
// finds no meeting. One for the process. GUI thread.
class MeetingEntryModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the application")
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(QString text READ text CONSTANT)

public:
    // The context must outlive the model.
    explicit MeetingEntryModel(MeetingEntryContext& context, QObject* parent = nullptr);

    bool isVisible() const { return m_isVisible; }
    static QString text();

    // Follows the context from now on; only the first call has an effect.
    // On a system without meeting recording it logs that once, and the
    // capsule stays hidden for the life of the process.
    void attach();
    // The capsule's click: records the detected meeting, or only logs when
    // there is none (any more).
    Q_INVOKABLE void start();

Q_SIGNALS:
    void isVisibleChanged();

private:
    void refresh();

    MeetingEntryContext& m_context;
    bool m_isVisible = false;
    bool m_isAttached = false;
    // Attached on a system with meeting recording: detection is read and a
    // click may start.
    bool m_isFollowing = false;
};
