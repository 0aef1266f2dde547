#include "meeting/detection/XcbMeetingWindowSource.h"

#include "meeting/detection/KnownCommunicationApps.h"
#include "platform/apps/ApplicationIdentifiers.h"
#include "platform/process/ProcessInstances.h"
#include "platform/windows/XcbClientWindows.h"

#include <QCoreApplication>
#include <QHash>
#include <QProcessEnvironment>

using namespace Qt::Literals::StringLiterals;

namespace {

std::optional<QString> nonEmptyName(std::optional<QString> text) {
    if (text && !text->isEmpty())
        return text;
    return std::nullopt;
}

bool isDesktopElement(const ClientWindow& window) {
    return window.type == ClientWindowType::desktop || window.type == ClientWindowType::dock;
}

} // namespace

XcbMeetingWindowSource::XcbMeetingWindowSource(const QString& displayName, bool waylandSession,
                                               MeetingProcessNaming naming)
    : m_windows(std::make_unique<XcbClientWindows>(displayName)), m_waylandSession(waylandSession),
      m_naming(std::move(naming)) {}

XcbMeetingWindowSource::~XcbMeetingWindowSource() = default;

bool XcbMeetingWindowSource::isWaylandSession(const QProcessEnvironment& environment) {
    return environment.value(u"XDG_SESSION_TYPE"_s) == u"wayland"_s ||
           !environment.value(u"WAYLAND_DISPLAY"_s).isEmpty();
}

std::optional<QString> XcbMeetingWindowSource::bundleIdentifierOf(qint32 processID) const {
    if (m_naming.bundleIdentifier)
        return nonEmptyName(m_naming.bundleIdentifier(processID));
    if (processID == QCoreApplication::applicationPid())
        return ApplicationIdentifiers::kOwn.toString();
    const std::optional<QString> executable = ProcessInstances::executableFileName(processID);
    if (!executable)
        return std::nullopt;
    return KnownCommunicationApps::applicationIDForExecutable(*executable);
}

std::optional<QString> XcbMeetingWindowSource::applicationNameOf(qint32 processID) const {
    if (m_naming.localizedName) {
        if (std::optional<QString> name = nonEmptyName(m_naming.localizedName(processID)))
            return name;
    }
    return nonEmptyName(ProcessInstances::executableFileName(processID));
}

MeetingWindowLists XcbMeetingWindowSource::readWindowLists(bool withAll) const {
    MeetingWindowLists lists;
    const std::optional<std::vector<ClientWindow>> windows = m_windows->clientWindows();
    if (!windows)
        return lists;
    // Most applications have several windows; each process is named once.
    QHash<qint32, std::optional<QString>> names;
    for (const ClientWindow& window : *windows) {
        if (isDesktopElement(window) || (!withAll && !window.isOnScreen))
            continue;
        MeetingWindowListEntry entry;
        if (window.owner.processID) {
            const qint32 processID = *window.owner.processID;
            auto named = names.constFind(processID);
            if (named == names.cend())
                named = names.insert(processID, applicationNameOf(processID));
            entry.ownerName = *named;
        }
        if (!entry.ownerName)
            entry.ownerName = nonEmptyName(window.owner.wmClassName());
        entry.title = window.title;
        entry.layer = window.type == ClientWindowType::normal ? 0 : 1;
        if (window.isOnScreen)
            lists.onScreen.push_back(entry);
        if (withAll)
            lists.all.push_back(std::move(entry));
    }
    return lists;
}

std::vector<MeetingWindowListEntry> XcbMeetingWindowSource::windowList(MeetingWindowScope scope) const {
    MeetingWindowLists lists = readWindowLists(scope == MeetingWindowScope::all);
    return scope == MeetingWindowScope::all ? std::move(lists.all) : std::move(lists.onScreen);
}

MeetingWindowLists XcbMeetingWindowSource::windowLists() const {
    return readWindowLists(true);
}

bool XcbMeetingWindowSource::titlesReadable() const {
    return !m_waylandSession && m_windows->canListClients();
}

std::optional<MeetingEvidenceApplication> XcbMeetingWindowSource::frontmostApplication() const {
    const std::optional<ClientWindowOwner> owner = m_windows->activeWindowOwner();
    if (!owner)
        return std::nullopt;
    MeetingEvidenceApplication application;
    if (owner->processID) {
        application.processID = *owner->processID;
        application.bundleIdentifier = bundleIdentifierOf(*owner->processID);
        application.localizedName = applicationNameOf(*owner->processID);
    }
    if (!application.localizedName)
        application.localizedName = nonEmptyName(owner->wmClassName());
    return application;
}
