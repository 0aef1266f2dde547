/*
 * Feeds the sidebar from two sources it does not own: the page shown, reached through the
 * selection callbacks, and the history filter, held by the shared state. Clicks write to those
 * sources, and the rows and the highlight follow when the filter's signal or the owner's call to
 * `selectedItemChanged` leads back to `refreshSelection`. Both list models keep a snapshot per
 * row, swap in the new one and announce just the roles that differ. Integers coming from outside
 * are range-checked before they become a destination or a filter.
 */
#include "ui/sidebar/SidebarViewModel.h"

#include "platform/dialogs/DialogService.h"
#include "state/VirevidState.h"
#include "state/library/LibraryState.h"
#include "ui/sidebar/SidebarTexts.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>

#include <utility>

using namespace Qt::Literals::StringLiterals;

namespace {

// The number is a position in `allNavigationItems()`. Negative values are refused before the cast
// to an unsigned index, which would turn -1 into a huge one.
std::optional<NavigationItem> itemAt(int row) {
    const std::vector<NavigationItem>& items = allNavigationItems();
    if (row < 0 || row >= static_cast<int>(items.size()))
        return std::nullopt;
    return items[static_cast<std::size_t>(row)];
}

// Looks the filter up by position, while `FilterRole` hands out the enumerator's own value. A
// value from that role comes back as the same filter only while the enumerators are numbered in
// the order of `allMessageFilterOptions()`.
std::optional<MessageFilterOption> filterAt(int raw) {
    const std::vector<MessageFilterOption>& filters = allMessageFilterOptions();
    if (raw < 0 || raw >= static_cast<int>(filters.size()))
        return std::nullopt;
    return filters[static_cast<std::size_t>(raw)];
}

} // namespace

int SidebarNavigationModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(allNavigationItems().size());
}

QVariant SidebarNavigationModel::data(const QModelIndex& index, int role) const {
    // Refuses an invalid index, one of another model and a row past the end, so the unchecked
    // vector accesses below stay in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const NavigationItem item = allNavigationItems()[static_cast<std::size_t>(index.row())];
    const Flags& flags = m_flags[static_cast<std::size_t>(index.row())];
    switch (role) {
    case ItemRole: return static_cast<int>(item);
    case RawValueRole: return navigationItemRawValue(item);
    case TitleRole: return navigationItemTitle(item);
    case SymbolRole: return navigationItemIcon(item);
    case IsBetaRole: return navigationItemIsBeta(item);
    case HasChevronRole: return item == NavigationItem::home;
    case IsAvailableRole: return isAvailable(item);
    case TooltipRole: return isAvailable(item) ? QString() : SidebarTexts::kPageUnavailable.text();
    case IsSelectedRole: return flags.isSelected;
    case HasExpandedChildrenRole: return flags.hasExpandedChildren;
    case IsCurrentRole: return flags.isCurrent;
    default: return {};
    }
}

QHash<int, QByteArray> SidebarNavigationModel::roleNames() const {
    return {{ItemRole, "item"},
            {RawValueRole, "rawValue"},
            {TitleRole, "title"},
            {SymbolRole, "symbol"},
            {IsBetaRole, "isBeta"},
            {HasChevronRole, "hasChevron"},
            {IsAvailableRole, "isAvailable"},
            {TooltipRole, "tooltip"},
            {IsSelectedRole, "isSelected"},
            {HasExpandedChildrenRole, "hasExpandedChildren"},
            {IsCurrentRole, "isCurrent"}};
}

bool SidebarNavigationModel::isAvailable(NavigationItem) {
    // Every destination has its page.
    return true;
}

// Rebuilds the flags of all rows and compares them with the old ones, so calling it again with the
// same arguments announces nothing.
void SidebarNavigationModel::update(NavigationItem current, MessageFilterOption filter) {
    const std::vector<NavigationItem>& items = allNavigationItems();
    std::vector<Flags> flags;
    flags.reserve(items.size());
    for (const NavigationItem item : items) {
        const bool isCurrent = item == current;
        const bool isHome = item == NavigationItem::home;
        // With Home shown and the filter on meeting, Home gets isSelected false but
        // hasExpandedChildren and isCurrent true: its categories stay open while one of them
        // carries the selection. With the filter on all, the three are true.
        flags.push_back({isCurrent && (!isHome || filter == MessageFilterOption::all), isCurrent && isHome,
                         isCurrent});
    }
    // Old and new flags can be compared row by row because `m_flags` starts with one entry per
    // destination and is replaced here by a vector of that same length.
    const std::vector<Flags> previous = std::exchange(m_flags, std::move(flags));
    for (std::size_t row = 0; row < m_flags.size(); ++row) {
        QList<int> roles;
        if (m_flags[row].isSelected != previous[row].isSelected)
            roles.append(IsSelectedRole);
        if (m_flags[row].hasExpandedChildren != previous[row].hasExpandedChildren)
            roles.append(HasExpandedChildrenRole);
        if (m_flags[row].isCurrent != previous[row].isCurrent)
            roles.append(IsCurrentRole);
        if (!roles.isEmpty()) {
            const QModelIndex at = index(static_cast<int>(row));
            Q_EMIT dataChanged(at, at, roles);
        }
    }
}

HistoryFilterListModel::HistoryFilterListModel(VirevidState& state, QObject* parent)
    : QAbstractListModel(parent), m_state(state) {
    // Either signal leads to the same full comparison, so it does not matter which of counts and
    // filter changed, or whether both did.
    connect(&state, &VirevidState::messageIndexCachesRefreshed, this, &HistoryFilterListModel::refresh);
    connect(&state, &VirevidState::selectedFilterChanged, this, &HistoryFilterListModel::refresh);
    // Fills `m_counts`, which `data` indexes by row without a check of its own; until this has run
    // the vector is empty although `rowCount` already reports the categories.
    refresh();
}

const std::vector<MessageFilterOption>& HistoryFilterListModel::options() {
    // This order is the row order, and `m_counts` is filled in step with it. It leaves out all, so
    // a row number here is not a filter's number: fnQuick is row 0.
    static const std::vector<MessageFilterOption> shown{MessageFilterOption::fnQuick, MessageFilterOption::recorded,
                                                        MessageFilterOption::imported, MessageFilterOption::meeting};
    return shown;
}

QString HistoryFilterListModel::symbol(MessageFilterOption filter) {
    switch (filter) {
    case MessageFilterOption::all: return u"tray.full.fill"_s;
    case MessageFilterOption::fnQuick: return u"bolt.fill"_s;
    case MessageFilterOption::recorded: return u"mic.fill"_s;
    case MessageFilterOption::imported: return u"square.and.arrow.down.fill"_s;
    case MessageFilterOption::meeting: return u"video.fill"_s;
    }
    return {};
}

int HistoryFilterListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(options().size());
}

QVariant HistoryFilterListModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const MessageFilterOption filter = options()[row];
    const qint64 count = m_counts[row];
    switch (role) {
    case FilterRole: return static_cast<int>(filter);
    case TitleRole: return messageFilterOptionTitle(filter);
    case SymbolRole: return symbol(filter);
    case CountRole: return count;
    case CountTextRole: return SidebarTexts::kCount.text().arg(count);
    case ShowsCountRole: return count >= 1;
    case IsSelectedRole: return filter == m_selected;
    case IsMeetingRole: return filter == MessageFilterOption::meeting;
    default: return {};
    }
}

QHash<int, QByteArray> HistoryFilterListModel::roleNames() const {
    return {{FilterRole, "filter"},         {TitleRole, "title"},           {SymbolRole, "symbol"},
            {CountRole, "count"},           {CountTextRole, "countText"},   {ShowsCountRole, "showsCount"},
            {IsSelectedRole, "isSelected"}, {IsMeetingRole, "isMeeting"}};
}

// Takes counts and filter from the state together; a category without a cached count is taken as
// 0.
void HistoryFilterListModel::refresh() {
    std::vector<qint64> counts;
    counts.reserve(options().size());
    for (const MessageFilterOption filter : options())
        counts.push_back(m_state.cachedMessageCounts.value(filter, 0));
    // The new values are in place before any change is announced: a view
    // reads the row again inside the announcement.
    const bool first = m_counts.empty();
    // On the first run the old vector is empty, which is why the function returns before the loop
    // below would index into it.
    const std::vector<qint64> previousCounts = std::exchange(m_counts, std::move(counts));
    const MessageFilterOption previousSelected = std::exchange(m_selected, m_state.selectedFilter());
    if (first)
        return;
    for (std::size_t row = 0; row < m_counts.size(); ++row) {
        const MessageFilterOption filter = options()[row];
        QList<int> roles;
        if (m_counts[row] != previousCounts[row]) {
            roles.append({CountRole, CountTextRole});
            // Going from 3 to 5 notes changes the number and its text only; going from 0 to 1, or
            // back to 0, also switches whether the count is shown.
            if ((m_counts[row] >= 1) != (previousCounts[row] >= 1))
                roles.append(ShowsCountRole);
        }
        // Compares each row's selected state before and after. From recorded to meeting two rows
        // announce a change; from all to recorded only one does, since all has no row here.
        if ((filter == m_selected) != (filter == previousSelected))
            roles.append(IsSelectedRole);
        if (!roles.isEmpty()) {
            const QModelIndex at = index(static_cast<int>(row));
            Q_EMIT dataChanged(at, at, roles);
        }
    }
}

// `m_filters` is built from `m_services.state`, so `m_services` has to stay declared before it.
// The selection's `read` must already be callable, because the constructor uses it at once.
SidebarViewModel::SidebarViewModel(Services services, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_navigation(std::make_unique<SidebarNavigationModel>()),
      m_filters(std::make_unique<HistoryFilterListModel>(m_services.state)) {
    // The filter list connected itself to this signal earlier, while being constructed, so its
    // rows are up to date by the time this slot runs.
    connect(&m_services.state, &VirevidState::selectedFilterChanged, this, &SidebarViewModel::refreshSelection);
    refreshSelection();
}

SidebarViewModel::~SidebarViewModel() = default;

QString SidebarViewModel::appName() {
    return SidebarTexts::kAppName.text();
}

QString SidebarViewModel::appIconSource() const {
    const QString& path = m_services.about.appIconPath;
    return path.isEmpty() ? QString() : QUrl::fromLocalFile(path).toString();
}

bool SidebarViewModel::showsVersionLink() const {
    // Both parts are required, so the text never shows an empty version or empty brackets.
    return !m_services.about.shortVersion.isEmpty() && !m_services.about.buildNumber.isEmpty();
}

QString SidebarViewModel::versionText() const {
    if (!showsVersionLink())
        return {};
    // Both values go in through one call, which replaces the placeholders in a single pass: a
    // percent sign inside the version is not taken for the second one. With the English text, 1.4
    // and 27 give "v1.4 (27)".
    return SidebarTexts::kVersion.text().arg(m_services.about.shortVersion, m_services.about.buildNumber);
}

QString SidebarViewModel::betaText() {
    return SidebarTexts::kBeta.text();
}

QString SidebarViewModel::showInFolderText() {
    return SidebarTexts::kShowInFolder.text();
}

QString SidebarViewModel::deleteAllText() {
    return SidebarTexts::kDeleteAll.text();
}

QString SidebarViewModel::unavailablePageText() {
    return SidebarTexts::kPageUnavailable.text();
}

// Asks the sources directly instead of the stored highlight. The rule for Home is the same as in
// `SidebarNavigationModel::update` and `refreshSelection`, so the three have to change together.
bool SidebarViewModel::isItemSelected(NavigationItem item) const {
    if (item != m_services.selection.read())
        return false;
    return item != NavigationItem::home || m_services.state.selectedFilter() == MessageFilterOption::all;
}

void SidebarViewModel::selectedItemChanged() {
    refreshSelection();
}

void SidebarViewModel::refreshSelection() {
    const NavigationItem current = m_services.selection.read();
    const MessageFilterOption filter = m_services.state.selectedFilter();
    // The rows are updated before the early return below, which concerns only the two properties.
    // From recorded to meeting the highlight stays -1 and the history stays open, so
    // `selectionChanged` is not emitted.
    m_navigation->update(current, filter);
    const bool expanded = current == NavigationItem::home;
    // The first destination in order that is selected; Home under a
    // category has none, the category's row shows the choice instead.
    const bool homeUnderCategory = expanded && filter != MessageFilterOption::all;
    // Uses the enumerator's value as a row number, which holds as long as the destinations are
    // numbered in the order of `allNavigationItems()`.
    const int highlighted = homeUnderCategory ? -1 : static_cast<int>(current);
    if (highlighted == m_highlightedIndex && expanded == m_isHistoryExpanded)
        return;
    m_highlightedIndex = highlighted;
    m_isHistoryExpanded = expanded;
    Q_EMIT selectionChanged();
}

void SidebarViewModel::selectItem(int row) {
    const std::optional<NavigationItem> item = itemAt(row);
    if (!item || !SidebarNavigationModel::isAvailable(*item))
        return;
    // Page and filter are handled separately. With Home shown under meeting, the page is not
    // written again but the filter still goes back to all; a click on another destination leaves
    // the filter as it is.
    if (m_services.selection.read() != *item)
        m_services.selection.write(*item);
    if (*item == NavigationItem::home && m_services.state.selectedFilter() != MessageFilterOption::all)
        m_services.state.setSelectedFilter(MessageFilterOption::all);
}

void SidebarViewModel::selectFilter(int raw) {
    const std::optional<MessageFilterOption> filter = filterAt(raw);
    if (!filter || *filter == m_services.state.selectedFilter())
        return;
    // Only the filter is set, not the page; the resulting signal refreshes the category rows and
    // the highlight.
    m_services.state.setSelectedFilter(*filter);
}

void SidebarViewModel::revealFolder(int raw) {
    if (const std::optional<MessageFilterOption> filter = filterAt(raw))
        m_services.state.library().revealStorageFolder(*filter);
}

void SidebarViewModel::confirmDeleteAll(int raw) {
    const std::optional<MessageFilterOption> filter = filterAt(raw);
    // All is refused as well as an unknown number, so this path cannot empty the whole history at
    // once.
    if (!filter || *filter == MessageFilterOption::all)
        return;
    AlertSpec alert;
    alert.title = SidebarTexts::kDeleteAllTitle.text();
    alert.message = SidebarTexts::kDeleteAllMessage.text();
    // The confirming button first, then the cancel button, which Escape
    // presses and which is the default: Return never deletes unasked.
    alert.buttons = {SidebarTexts::kDelete.text(), SidebarTexts::kCancel.text()};
    alert.style = AlertSpec::Style::warning;
    // These positions refer to the button list above, and the callback tests for the same 0.
    // Reordering the buttons means changing all three places.
    alert.destructiveButtonIndex = 0;
    alert.escapeButtonIndex = 1;
    // The answer may come after the sidebar is destroyed; the guarded pointer is null by then and
    // the callback does nothing. The category is captured by value, so a filter chosen meanwhile
    // does not change what is deleted.
    const QPointer<SidebarViewModel> self(this);
    const MessageFilterOption pending = *filter;
    m_services.dialogs.showAlert(alert, [self, pending](int button) {
        if (!self || button != 0)
            return;
        // Left to run: it never throws, and the sidebar may be gone before its save answers.
        self->m_services.state.library().deleteMessagesForFilter(pending);
    });
}

void SidebarViewModel::openChangelog() {
    const QUrl url(m_services.about.changelogAddress, QUrl::StrictMode);
    // Strict parsing rejects a malformed address instead of repairing it. An empty address is
    // invalid and one without a scheme is relative, so neither is opened, and nothing happens
    // either when no opener was supplied.
    if (!url.isValid() || url.isRelative() || !m_services.about.openWebPage)
        return;
    m_services.about.openWebPage(url);
}
