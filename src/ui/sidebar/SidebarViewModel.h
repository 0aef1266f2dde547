#pragma once

#include "state/MessageFilterOption.h"
#include "state/VirevidStateRecords.h"
#include "ui/sidebar/SidebarAbout.h"

#include <QAbstractListModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

class DialogService;
class MeetingManualStartModel;
class VirevidState;

// The sidebar's five destinations with what each row draws: title, symbol,
// badge and chevron, whether it is selected (Home only while the history
// shows all notes), whether its history filters are open, and whether it
// is the page shown. The pages this build does not have are disabled, with
// a tooltip saying so.
class SidebarNavigationModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the sidebar's destinations")
public:
    enum Role {
        ItemRole = Qt::UserRole + 1,
        RawValueRole,
        TitleRole,
        SymbolRole,
        IsBetaRole,
        HasChevronRole,
        IsAvailableRole,
        TooltipRole,
        IsSelectedRole,
        HasExpandedChildrenRole,
        IsCurrentRole,
    };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    static bool isAvailable(NavigationItem item);

    // The new selection, told to the rows whose flags changed; their values
    // are in place before the change is announced.
    void update(NavigationItem current, MessageFilterOption filter);

private:
    struct Flags {
        bool isSelected = false;
        bool hasExpandedChildren = false;
        bool isCurrent = false;
        bool operator==(const Flags&) const = default;
    };
    std::vector<Flags> m_flags = std::vector<Flags>(allNavigationItems().size());
};

// The history categories under Home (every one but all), each with its
// title, symbol, the number of notes in it and whether it is the chosen
// filter. Counts and selection are stored before a change is announced.
class HistoryFilterListModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the sidebar's history filters")
public:
    enum Role {
        FilterRole = Qt::UserRole + 1,
        TitleRole,
        SymbolRole,
        CountRole,
        CountTextRole,
        ShowsCountRole,
        IsSelectedRole,
        IsMeetingRole,
    };
    explicit HistoryFilterListModel(VirevidState& state, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // fnQuick, recorded, imported, meeting.
    static const std::vector<MessageFilterOption>& options();
    static QString symbol(MessageFilterOption filter);

private:
    void refresh();

    VirevidState& m_state;
    std::vector<qint64> m_counts;
    MessageFilterOption m_selected = MessageFilterOption::all;
};

// The main window's left column: the header, the destinations with the
// history filters under Home, the one selection highlight, the category
// menus with their delete confirmation, and the version link. The page
// shown belongs to the main window, read and set through `Selection`; the
// filter belongs to the app-wide state. GUI thread.
class SidebarViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the main window")
    Q_MOC_INCLUDE("ui/meetingentry/MeetingManualStartModel.h")
    Q_PROPERTY(SidebarNavigationModel* navigation READ navigation CONSTANT)
    Q_PROPERTY(HistoryFilterListModel* filters READ filters CONSTANT)
    // The row the highlight sits behind; -1: none (Home under a category).
    Q_PROPERTY(int highlightedIndex READ highlightedIndex NOTIFY selectionChanged)
    // Home is the page shown, so its history filters are open.
    Q_PROPERTY(bool isHistoryExpanded READ isHistoryExpanded NOTIFY selectionChanged)
    Q_PROPERTY(QString appName READ appName CONSTANT)
    // A file URL; empty: the waveform symbol takes the icon's place.
    Q_PROPERTY(QString appIconSource READ appIconSource CONSTANT)
    Q_PROPERTY(bool showsVersionLink READ showsVersionLink CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString betaText READ betaText CONSTANT)
    Q_PROPERTY(QString showInFolderText READ showInFolderText CONSTANT)
    Q_PROPERTY(QString deleteAllText READ deleteAllText CONSTANT)
    Q_PROPERTY(QString unavailablePageText READ unavailablePageText CONSTANT)
    // The manual meeting start of the meeting category's menu; none: the
    // menu has no such entry.
    Q_PROPERTY(MeetingManualStartModel* meetingManualStart READ meetingManualStart CONSTANT)
public:
    struct Selection {
        std::function<NavigationItem()> read;
        std::function<void(NavigationItem)> write;
    };
    struct Services {
        VirevidState& state;
        DialogService& dialogs;
        Selection selection;
        SidebarAbout about = {};
        MeetingManualStartModel* meetingManualStart = nullptr;
    };

    explicit SidebarViewModel(Services services, QObject* parent = nullptr);
    ~SidebarViewModel() override;

    SidebarNavigationModel* navigation() const { return m_navigation.get(); }
    HistoryFilterListModel* filters() const { return m_filters.get(); }
    int highlightedIndex() const { return m_highlightedIndex; }
    bool isHistoryExpanded() const { return m_isHistoryExpanded; }
    static QString appName();
    QString appIconSource() const;
    bool showsVersionLink() const;
    QString versionText() const;
    static QString betaText();
    static QString showInFolderText();
    static QString deleteAllText();
    static QString unavailablePageText();
    MeetingManualStartModel* meetingManualStart() const { return m_services.meetingManualStart; }

    // Selected: the item is the page shown, and for Home the history shows
    // all notes.
    bool isItemSelected(NavigationItem item) const;

    // The owner calls this after the page shown changed.
    void selectedItemChanged();

    // A click on a row or its accessibility action, also on the row already
    // selected: a click on Home brings the history back to all notes.
    Q_INVOKABLE void selectItem(int item);
    // A click on a category's row; the chosen one again changes nothing.
    Q_INVOKABLE void selectFilter(int filter);
    // The category's audio folder in the file manager, made first if need be.
    Q_INVOKABLE void revealFolder(int filter);
    // Asks first; "Delete" moves the category's notes to the recycle bin.
    Q_INVOKABLE void confirmDeleteAll(int filter);
    Q_INVOKABLE void openChangelog();

Q_SIGNALS:
    void selectionChanged();

private:
    void refreshSelection();

    Services m_services;
    std::unique_ptr<SidebarNavigationModel> m_navigation;
    std::unique_ptr<HistoryFilterListModel> m_filters;
    int m_highlightedIndex = -1;
    bool m_isHistoryExpanded = false;
};
