/*
 * Supplies the sidebar with two flat lists, the fixed pages and the history filters, and passes a
 * chosen filter on to the state. Page rows come from a constant table. Filter rows combine the
 * list of filter options with counts and a selection copied from the state, and refresh() compares
 * the new copy with the old one to announce only the rows that differ. A selection made here is
 * not stored locally: it goes to the state, whose change signal brings it back through refresh().
 */
#include "ui/mainwindow/SidebarViewModel.h"

#include "state/MessageFilterOption.h"
#include "state/VirevidState.h"
#include "core/LocalizedText.h"

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr LocalizedText kHome{"NavigationItem", "Home", "Home navigation item"};
constexpr LocalizedText kVocabulary{"NavigationItem", "Vocabulary", "Vocabulary navigation item"};
constexpr LocalizedText kShortcuts{"NavigationItem", "Shortcuts", "Voice Typing navigation item"};
constexpr LocalizedText kAi{"NavigationItem", "AI", "AI navigation item"};
constexpr LocalizedText kSettings{"NavigationItem", "Settings", "Settings navigation item"};
constexpr LocalizedText kNotAvailable{"Sidebar", "sidebar_page_unavailable",
                                      "Tooltip of a sidebar page this build does not have yet",
                                      "Not available in this version yet"};
constexpr LocalizedText kHistory{"Sidebar", "sidebar_history", "Heading of the history filters", "History"};

// The title is a reference, so it must name an object that lives as long as the table, as the
// constants above do.
struct PageFacts {
    const LocalizedText& title;
    QString symbol;
    bool available;
};

// An index out of range is clamped: -1 gives Home and 9 gives Settings. The bound 4 here and the 5
// in rowCount() and isAvailable() all follow the length of the table and have to change with it.
const PageFacts& page(int index) {
    static const PageFacts pages[] = {
        {kHome, u"house"_s, true},
        {kVocabulary, u"book.closed"_s, true},
        {kShortcuts, u"character.cursor.ibeam"_s, false},
        {kAi, u"sparkles"_s, false},
        {kSettings, u"gearshape"_s, true},
    };
    return pages[std::clamp(index, 0, 4)];
}

} // namespace

int SidebarPagesModel::rowCount(const QModelIndex& parent) const {
    // A flat list: rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : 5;
}

QVariant SidebarPagesModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const PageFacts& facts = page(index.row());
    switch (role) {
    case PageRole: return index.row();
    case TitleRole: return facts.title.text();
    case SymbolRole: return facts.symbol;
    case AvailableRole: return facts.available;
    // Only a page that cannot be opened explains itself; the others have an empty tooltip.
    case TooltipRole: return facts.available ? QString() : kNotAvailable.text();
    default: return {};
    }
}

QHash<int, QByteArray> SidebarPagesModel::roleNames() const {
    return {{PageRole, "page"}, {TitleRole, "title"}, {SymbolRole, "symbol"}, {AvailableRole, "available"},
            {TooltipRole, "tooltip"}};
}

bool SidebarPagesModel::isAvailable(int index) {
    // The range is tested before page() is asked, as clamping would otherwise turn 7 into Settings
    // and report it as available.
    return index >= 0 && index < 5 && page(index).available;
}

SidebarFiltersModel::SidebarFiltersModel(VirevidState& state, QObject* parent)
    : QAbstractListModel(parent), m_state(state) {
    connect(&state, &VirevidState::messageIndexCachesRefreshed, this, &SidebarFiltersModel::refresh);
    connect(&state, &VirevidState::selectedFilterChanged, this, &SidebarFiltersModel::refresh);
    // Fills m_counts before a view can ask for data; data() indexes it by row and relies on one
    // count for each filter.
    refresh();
}

int SidebarFiltersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(allMessageFilterOptions().size());
}

QVariant SidebarFiltersModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const MessageFilterOption filter = allMessageFilterOptions()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case FilterRole: return index.row();
    case TitleRole: return messageFilterOptionTitle(filter);
    case CountRole: return m_counts[static_cast<std::size_t>(index.row())];
    // m_selected is the numeric value of the selected filter, so this works only while the enum
    // values equal the positions in allMessageFilterOptions().
    case SelectedRole: return index.row() == m_selected;
    case IsMeetingRole: return filter == MessageFilterOption::meeting;
    default: return {};
    }
}

QHash<int, QByteArray> SidebarFiltersModel::roleNames() const {
    return {{FilterRole, "filter"}, {TitleRole, "title"}, {CountRole, "count"}, {SelectedRole, "isSelected"},
            {IsMeetingRole, "isMeeting"}};
}

// Runs once from the constructor, then on each refresh of the cached counts and each change of the
// selected filter. The rows themselves stay the same, so dataChanged is enough.
void SidebarFiltersModel::refresh() {
    const std::vector<MessageFilterOption>& filters = allMessageFilterOptions();
    std::vector<qint64> counts;
    counts.reserve(filters.size());
    for (const MessageFilterOption filter : filters)
        counts.push_back(m_state.cachedMessageCounts.value(filter, 0));
    // The new values are in place before any change is announced: a view
    // reads the row again inside the announcement.
    const bool first = m_counts.empty();
    const std::vector<qint64> previousCounts = std::exchange(m_counts, std::move(counts));
    const int previousSelected = std::exchange(m_selected, static_cast<int>(m_state.selectedFilter()));
    // On the first run there are no previous counts to compare with, and the loop below would read
    // past the end of an empty vector.
    if (first)
        return;
    for (std::size_t row = 0; row < m_counts.size(); ++row) {
        QList<int> roles;
        if (m_counts[row] != previousCounts[row])
            roles.append(CountRole);
        // True for the row that loses the selection and the one that gains it: going from 0 to 2
        // reports rows 0 and 2 but not row 1.
        if ((static_cast<int>(row) == m_selected) != (static_cast<int>(row) == previousSelected))
            roles.append(SelectedRole);
        if (!roles.isEmpty()) {
            const QModelIndex at = index(static_cast<int>(row));
            Q_EMIT dataChanged(at, at, roles);
        }
    }
}

SidebarViewModel::SidebarViewModel(VirevidState& state, MeetingManualStartModel* meetingManualStart, QObject* parent)
    : QObject(parent), m_state(state), m_pages(std::make_unique<SidebarPagesModel>()),
      m_filters(std::make_unique<SidebarFiltersModel>(state)), m_meetingManualStart(meetingManualStart) {}

SidebarViewModel::~SidebarViewModel() = default;

QString SidebarViewModel::historyTitle() {
    return kHistory.text();
}

QString SidebarViewModel::unavailablePageText() {
    return kNotAvailable.text();
}

// Takes a row number as FilterRole gives it; a number outside the list is ignored and the
// selection stays as it was.
void SidebarViewModel::selectFilter(int filter) {
    const std::vector<MessageFilterOption>& filters = allMessageFilterOptions();
    if (filter < 0 || filter >= static_cast<int>(filters.size()))
        return;
    m_state.setSelectedFilter(filters[static_cast<std::size_t>(filter)]);
}
