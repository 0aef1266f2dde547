#pragma once

#include "meeting/detection/MicProcessEvidence.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <functional>
#include <optional>

class AudioInputProcessSource;

// How a process is traced to an application: its parent, the application id
// of the running application with that pid, and that application's name.
// Each answers none when it cannot tell; an unset function answers none.
struct MicProcessResolvers {
    std::function<std::optional<qint32>(qint32 pid)> parentProcessID;
    std::function<std::optional<QString>(qint32 pid)> bundleIdentifierForPID;
    std::function<std::optional<QString>(qint32 pid)> localizedNameForPID;
};

// Attribution of the audio clients that record to the watched meeting hosts,
// for one evidence capture. No state; any thread.
namespace MicProcessListing {

struct HelperHost {
    QStringView localizedName;
    QStringView hostBundleID;
};

// Helper processes known only by their localized name. Their hosts have no
// Linux build, so the rule never decides here; it is kept so that a host id
// mapped later is attributed the same way.
inline constexpr std::array<HelperHost, 2> safariHelperHosts = {{
    {u"Safari Graphics and Media", u"com.apple.Safari"},
    {u"Safari Technology Preview Graphics and Media", u"com.apple.SafariTechnologyPreview"},
}};

// The device check's answer from the answers of the single devices (none for
// a device that could not be read): true when any device runs, false when
// there are no answers at all, none when every answer is unknown, else false.
std::optional<bool> combinedDeviceAnswer(const QList<std::optional<bool>>& answers);

// Which of `hosts` hold the microphone. The device check comes first: when no
// input device runs, no process list is read.
MicProcessEvidence micProcessEvidence(const QSet<QString>& hosts, qint32 ownPid,
                                      const std::optional<QString>& ownBundleID,
                                      const MicProcessResolvers& resolvers, AudioInputProcessSource& source);

// The watched host a recording process belongs to: by its own id, by its
// running application's id, by its first four ancestors, by an id prefix,
// or (a WebKit GPU process) by its localized name. This process and its own
// helpers are never attributed. An empty own id counts as none.
std::optional<QString> hostBundleID(const AudioProcessRecord& record, const QSet<QString>& hosts, qint32 ownPid,
                                    const std::optional<QString>& ownBundleID, const MicProcessResolvers& resolvers);

// The hosts h for which `bundleID` begins with h followed by ".", in
// ascending order.
QStringList hostsPrefixing(const QString& bundleID, const QSet<QString>& hosts);

} // namespace MicProcessListing
