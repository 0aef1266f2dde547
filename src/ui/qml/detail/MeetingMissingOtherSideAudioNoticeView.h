#pragma once

#include "meeting/capture/MeetingMissingOtherSideAudio.h"

#include <QColor>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The base of MeetingMissingOtherSideAudioNotice: takes why the other side's
// audio is missing and whether the permission waits for a restart, and says
// which form the notice takes, its texts and its warning colours in the
// window's appearance. The QML on top lays it out and sends the actions.
// GUI thread.
class MeetingMissingOtherSideAudioNoticeView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status WRITE setStatus NOTIFY statusChanged)
    Q_PROPERTY(bool needsRestart READ needsRestart WRITE setNeedsRestart NOTIFY statusChanged)
    // From the view tree.
    Q_PROPERTY(bool dark READ isDark WRITE setDark NOTIFY darkChanged)
    Q_PROPERTY(bool showsSettingsLink READ showsSettingsLink NOTIFY statusChanged)
    Q_PROPERTY(bool showsRestartOffer READ showsRestartOffer NOTIFY statusChanged)
    Q_PROPERTY(QString markerTitle READ markerTitle CONSTANT)
    Q_PROPERTY(QString settingsHint READ settingsHint CONSTANT)
    Q_PROPERTY(QString settingsHintSpoken READ settingsHintSpoken CONSTANT)
    Q_PROPERTY(QString settingsHintAction READ settingsHintAction CONSTANT)
    Q_PROPERTY(QString restartDetail READ restartDetail CONSTANT)
    Q_PROPERTY(QString restartTitle READ restartTitle CONSTANT)
    Q_PROPERTY(QColor iconColor READ iconColor NOTIFY darkChanged)
    Q_PROPERTY(QColor capsuleFill READ capsuleFill NOTIFY darkChanged)
    Q_PROPERTY(QColor capsuleOutline READ capsuleOutline NOTIFY darkChanged)
    // The pointer rests on the settings link (and the link shows).
    Q_PROPERTY(bool linkHovered READ linkHovered WRITE setLinkHovered NOTIFY linkHoveredChanged)
    // The notice has pushed the pointing hand and owes one pop.
    Q_PROPERTY(bool pushedCursor READ pushedCursor NOTIFY linkHoveredChanged)
public:
    // The causes in their order; a page hands over its MeetingMissingOtherSideAudio
    // as the number of its case.
    enum Status { Permission, Unavailable, NeverAudible };
    Q_ENUM(Status)

    explicit MeetingMissingOtherSideAudioNoticeView(QQuickItem* parent = nullptr);
    ~MeetingMissingOtherSideAudioNoticeView() override;

    static Status statusOf(MeetingMissingOtherSideAudio cause);
    static MeetingMissingOtherSideAudio causeOf(Status status);

    Status status() const { return m_status; }
    void setStatus(Status status);
    bool needsRestart() const { return m_needsRestart; }
    void setNeedsRestart(bool needsRestart);
    bool isDark() const { return m_dark; }
    void setDark(bool dark);

    bool showsSettingsLink() const;
    bool showsRestartOffer() const;
    static QString markerTitle();
    static QString settingsHint();
    static QString settingsHintSpoken();
    static QString settingsHintAction();
    static QString restartDetail();
    static QString restartTitle();
    QColor iconColor() const;
    QColor capsuleFill() const;
    QColor capsuleOutline() const;
    bool linkHovered() const { return m_linkHovered; }
    void setLinkHovered(bool hovered);
    bool pushedCursor() const { return m_pushedCursor; }

Q_SIGNALS:
    void statusChanged();
    void darkChanged();
    void linkHoveredChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData& value) override;

private:
    // The hand goes on the application's cursor stack while the pointer is
    // on the link, and comes off once when it leaves, the link goes or the
    // notice goes: never a pop without its push.
    void pushCursor();
    void popCursor();

    Status m_status = Unavailable;
    bool m_needsRestart = false;
    bool m_dark = false;
    bool m_linkHovered = false;
    bool m_pushedCursor = false;
};
