#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

// One entry of the speaker count choice: a count button (none for
// automatic detection) or the divider after the automatic one.
struct SpeakerCountMenuItem {
    bool isDivider = false;
    QString id;
    QString title;
    std::optional<int> count;

    bool operator==(const SpeakerCountMenuItem&) const = default;
};

// Automatic detection, a divider, then exact counts 2 to 8; a meeting's
// texts speak of the remote track. Pure.
QList<SpeakerCountMenuItem> speakerCountMenuItems(bool isMeeting);

// The speaker count choice as a QML `Menu`'s content: `run` gets the chosen
// count, none for automatic detection. GUI thread.
class SpeakerCountMenuItems final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the menu's owner")
    Q_PROPERTY(bool isMeeting READ isMeeting NOTIFY isMeetingChanged)
    Q_PROPERTY(int count READ count CONSTANT)
public:
    enum Role { TitleRole = Qt::UserRole + 1, IsDividerRole, CountRole, ItemIdRole };
    using Run = std::function<void(std::optional<int>)>;

    SpeakerCountMenuItems(bool isMeeting, Run run, QObject* parent = nullptr);

    bool isMeeting() const { return m_isMeeting; }
    void setIsMeeting(bool isMeeting);
    const QList<SpeakerCountMenuItem>& items() const { return m_items; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_items.size()); }
    // A row's fields for a view that builds its menu item by item (Qt 6.4's
    // Instantiator lives in a module Debian ships apart).
    Q_INVOKABLE QString titleAt(int row) const;
    Q_INVOKABLE bool isDividerAt(int row) const;
    Q_INVOKABLE QString itemIdAt(int row) const;

    // A count button's press; the divider and rows out of range do nothing.
    Q_INVOKABLE void choose(int row);

Q_SIGNALS:
    void isMeetingChanged();

private:
    bool m_isMeeting;
    Run m_run;
    QList<SpeakerCountMenuItem> m_items;
};

// The chip bar's underlined "Not right?" link that opens the speaker count
// choice; shown but unusable while disabled. The host makes it and hands
// it to the speaker view. GUI thread.
class SpeakerRerunMenu final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the page that offers re-runs")
    Q_PROPERTY(SpeakerCountMenuItems* items READ items CONSTANT)
    Q_PROPERTY(bool isDisabled READ isDisabled NOTIFY isDisabledChanged)
    Q_PROPERTY(QString label READ label CONSTANT)
    // The tooltip and the accessibility hint.
    Q_PROPERTY(QString help READ help CONSTANT)
public:
    SpeakerRerunMenu(bool isMeeting, bool isDisabled, SpeakerCountMenuItems::Run run, QObject* parent = nullptr);

    SpeakerCountMenuItems* items() { return &m_items; }
    bool isMeeting() const { return m_items.isMeeting(); }
    void setIsMeeting(bool isMeeting) { m_items.setIsMeeting(isMeeting); }
    bool isDisabled() const { return m_isDisabled; }
    void setIsDisabled(bool isDisabled);
    QString label() const;
    QString help() const;

Q_SIGNALS:
    void isDisabledChanged();

private:
    SpeakerCountMenuItems m_items;
    bool m_isDisabled;
};
