#pragma once

#include "core/Clock.h"
#include "ui/speakerview/SpeakerEditUndo.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class Announcer;

// The host page's undo toast for speaker edits: holds the page's latest
// record (a newer one replaces it), announces each new one and clears it
// after 5 s, or 10 s while a screen reader runs; Undo clears it first and
// then hands the record to the host. GUI thread.
class SpeakerUndoToastModifier final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that shows speaker edits")
    Q_PROPERTY(bool shown READ shown NOTIFY undoChanged)
    // The shown record's id: a new one brings in a fresh toast.
    Q_PROPERTY(QString recordId READ recordId NOTIFY undoChanged)
    Q_PROPERTY(QString message READ message NOTIFY undoChanged)
    Q_PROPERTY(QString actionTitle READ actionTitle CONSTANT)
public:
    static constexpr std::chrono::milliseconds kShownFor{5000};
    static constexpr std::chrono::milliseconds kShownForScreenReader{10000};

    SpeakerUndoToastModifier(TimerSource& timers, Announcer* announcer,
                             std::function<void(const SpeakerEditUndo&)> onUndo, QObject* parent = nullptr);
    ~SpeakerUndoToastModifier() override;

    const std::optional<SpeakerEditUndo>& undo() const { return m_undo; }
    // The host's state: a record replaces the shown one; none clears it.
    void setUndo(std::optional<SpeakerEditUndo> undo);
    // The host's condition to drop the toast (an identification run of the
    // note); only a change to true clears.
    void setDismissWhen(bool dismiss);
    bool dismissWhen() const { return m_dismissWhen; }

    bool shown() const { return m_undo.has_value(); }
    QString recordId() const;
    QString message() const;
    QString actionTitle() const;

    // The toast's Undo button.
    Q_INVOKABLE void triggerUndo();

Q_SIGNALS:
    void undoChanged();

private:
    void expire(const QUuid& id);

    TimerSource& m_timers;
    Announcer* m_announcer;
    std::function<void(const SpeakerEditUndo&)> m_onUndo;
    std::optional<SpeakerEditUndo> m_undo;
    bool m_dismissWhen = false;
    // The shown record's own time; a newer record starts a new one in its
    // place, so a superseded record never cuts its successor short.
    std::unique_ptr<TimerSource::Timer> m_expiry;
};
