/*
 * Builds the rows of the speaker count choice, serves them as a flat Qt list model and passes a
 * pick on to a callback. One free function makes the rows, both at construction and when isMeeting
 * changes. Row count and ids are the same for both values and only titles differ, so the model
 * announces changed data instead of a reset. SpeakerRerunMenu owns such a model and adds the
 * link's texts and disabled state.
 */
#include "ui/speakerview/SpeakerCountMenuItems.h"

#include "ui/detail/DetailMenuTexts.h"
#include "ui/speakerview/SpeakerCountMenuTexts.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kFewestSpeakerCount = 2;
constexpr int kMostSpeakerCount = 8;

} // namespace

QList<SpeakerCountMenuItem> speakerCountMenuItems(bool isMeeting) {
    using namespace SpeakerCountMenuTexts;
    QList<SpeakerCountMenuItem> items{
        {false, u"speaker-rerun-auto"_s, (isMeeting ? kCountRemoteAuto : kCountAuto).text(), std::nullopt},
        {true, u"divider-speaker-counts"_s, QString(), std::nullopt},
    };
    // The automatic entry is row 0 and the divider row 1, so row n holds count n, up to row 8.
    for (int count = kFewestSpeakerCount; count <= kMostSpeakerCount; ++count)
        items.append({false, u"speaker-rerun-"_s + QString::number(count),
                      (isMeeting ? kCountRemoteN : kCountN).text().arg(count), count});
    return items;
}

SpeakerCountMenuItems::SpeakerCountMenuItems(bool isMeeting, Run run, QObject* parent)
    : QAbstractListModel(parent), m_isMeeting(isMeeting), m_run(std::move(run)),
      m_items(speakerCountMenuItems(isMeeting)) {}

void SpeakerCountMenuItems::setIsMeeting(bool isMeeting) {
    if (isMeeting == m_isMeeting)
        return;
    m_isMeeting = isMeeting;
    // Replaced before the signal, since views may read the new titles back while it is delivered.
    m_items = speakerCountMenuItems(isMeeting);
    // The same rows, other titles.
    Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1), {TitleRole});
    Q_EMIT isMeetingChanged();
}

int SpeakerCountMenuItems::rowCount(const QModelIndex& parent) const {
    // A valid parent is a row of this flat list, and rows have no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant SpeakerCountMenuItems::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const SpeakerCountMenuItem& item = m_items.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole:
        return item.title;
    case IsDividerRole:
        return item.isDivider;
    case CountRole:
        // The automatic entry and the divider both give an invalid QVariant; IsDividerRole tells
        // them apart.
        return item.count ? QVariant(*item.count) : QVariant();
    case ItemIdRole:
        return item.id;
    default:
        return {};
    }
}

QHash<int, QByteArray> SpeakerCountMenuItems::roleNames() const {
    return {{TitleRole, "title"}, {IsDividerRole, "isDivider"}, {CountRole, "count"}, {ItemIdRole, "itemId"}};
}

// A row out of range gives an empty title, just as the divider does.
QString SpeakerCountMenuItems::titleAt(int row) const {
    return row >= 0 && row < m_items.size() ? m_items.at(row).title : QString();
}

bool SpeakerCountMenuItems::isDividerAt(int row) const {
    return row >= 0 && row < m_items.size() && m_items.at(row).isDivider;
}

QString SpeakerCountMenuItems::itemIdAt(int row) const {
    return row >= 0 && row < m_items.size() ? m_items.at(row).id : QString();
}

void SpeakerCountMenuItems::choose(int row) {
    // Calling an empty std::function would throw, hence the check of m_run.
    if (row < 0 || row >= m_items.size() || m_items.at(row).isDivider || !m_run)
        return;
    // Row 0 passes an empty optional, row 4 passes 4.
    m_run(m_items.at(row).count);
}

SpeakerRerunMenu::SpeakerRerunMenu(bool isMeeting, bool isDisabled, SpeakerCountMenuItems::Run run, QObject* parent)
    : QObject(parent), m_items(isMeeting, std::move(run)), m_isDisabled(isDisabled) {}

void SpeakerRerunMenu::setIsDisabled(bool isDisabled) {
    // An unchanged value emits nothing, so bindings are not evaluated again.
    if (isDisabled == m_isDisabled)
        return;
    m_isDisabled = isDisabled;
    Q_EMIT isDisabledChanged();
}

QString SpeakerRerunMenu::label() const {
    return SpeakerCountMenuTexts::kInaccurate.text();
}

QString SpeakerRerunMenu::help() const {
    return DetailMenuTexts::kRerunSpeakers.text();
}
