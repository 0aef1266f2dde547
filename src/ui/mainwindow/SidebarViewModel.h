#pragma once

#include <QAbstractListModel>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <memory>

class MeetingManualStartModel;
class VirevidState;

// The sidebar's destinations (home, vocabulary, shortcuts, AI, settings), of
// which the shortcuts and language-model pages are not built yet and are
// shown disabled with a tooltip saying so.
class SidebarPagesModel : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the sidebar's destinations")
public:
    enum Role { PageRole = Qt::UserRole + 1, TitleRole, SymbolRole, AvailableRole, TooltipRole };
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    static bool isAvailable(int page);
};

// The history filters with their titles and the number of notes each holds;
// the meeting filter's row carries the meeting start in its context menu.
class SidebarFiltersModel final : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the sidebar's history filters")
public:
    enum Role { FilterRole = Qt::UserRole + 1, TitleRole, CountRole, SelectedRole, IsMeetingRole };
    explicit SidebarFiltersModel(VirevidState& state, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    void refresh();

    VirevidState& m_state;
    std::vector<qint64> m_counts;
    int m_selected = 0;
};

// The sidebar as it stands until the real one exists: the five destinations
// and the history filters. GUI thread.
class SidebarViewModel final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("built by the main window")
    Q_MOC_INCLUDE("ui/meetingentry/MeetingManualStartModel.h")
    Q_PROPERTY(SidebarPagesModel* pages READ pages CONSTANT)
    Q_PROPERTY(SidebarFiltersModel* filters READ filters CONSTANT)
    Q_PROPERTY(QString historyTitle READ historyTitle CONSTANT)
    Q_PROPERTY(QString unavailablePageText READ unavailablePageText CONSTANT)
    // The manual meeting start of the meeting row's context menu; none: the
    // row has no menu.
    Q_PROPERTY(MeetingManualStartModel* meetingManualStart READ meetingManualStart CONSTANT)
public:
    explicit SidebarViewModel(VirevidState& state, MeetingManualStartModel* meetingManualStart = nullptr,
                              QObject* parent = nullptr);
    ~SidebarViewModel() override;

    SidebarPagesModel* pages() const { return m_pages.get(); }
    SidebarFiltersModel* filters() const { return m_filters.get(); }
    MeetingManualStartModel* meetingManualStart() const { return m_meetingManualStart; }
    static QString historyTitle();
    // What a page this build does not have yet shows, should one be asked for.
    static QString unavailablePageText();
    Q_INVOKABLE void selectFilter(int filter);

private:
    VirevidState& m_state;
    std::unique_ptr<SidebarPagesModel> m_pages;
    std::unique_ptr<SidebarFiltersModel> m_filters;
    MeetingManualStartModel* m_meetingManualStart = nullptr;
};
