/*
 * Works out which watched hosts are recording, from a device check and a list of audio clients.
 * `micProcessEvidence` first settles whether the list can be read and believed, then passes each
 * recording client to `hostBundleID`. That runs a chain of rules from exact to loose, each
 * returning a `HostDecision`, and the first decided one wins. Nothing is kept between calls; the
 * source and the resolvers supply all outside knowledge.
 */
#include "meeting/detection/MicProcessListing.h"

#include "meeting/detection/AudioInputProcessSource.h"

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

// The walk stops after this many ancestors, so a deep process tree costs a
// bounded number of look-ups.
constexpr int kMaxParentLevels = 4;

// Empty ids are turned into none before any rule sees them. An empty own id would otherwise make
// the helper test in `prefixDecision` match any candidate that begins with a dot.
std::optional<QString> nonEmptyBundle(std::optional<QString> value) {
    if (value && value->isEmpty())
        return std::nullopt;
    return value;
}

std::optional<QString> resolvedBundle(const MicProcessResolvers& resolvers, qint32 pid) {
    if (!resolvers.bundleIdentifierForPID)
        return std::nullopt;
    return nonEmptyBundle(resolvers.bundleIdentifierForPID(pid));
}

// A decision of one rule: no decision yet, or a final answer (a host or no host).
struct HostDecision {
    // Kept apart from `host` because "decided, no host" ends the search, while "not decided" lets
    // the next rule try.
    bool decided = false;
    std::optional<QString> host;
};

HostDecision hostDecided(std::optional<QString> host) { return {true, std::move(host)}; }

// The exact rules: an id equal to this application's own ends the search
// without a host; a watched one is the answer.
HostDecision exactDecision(const std::optional<QString>& bundle, const QSet<QString>& hosts,
                       const std::optional<QString>& ownBundleID) {
    if (!bundle)
        return {};
    if (ownBundleID && *bundle == *ownBundleID)
        return hostDecided(std::nullopt);
    if (hosts.contains(*bundle))
        return hostDecided(*bundle);
    return {};
}

HostDecision parentWalkDecision(qint32 pid, const QSet<QString>& hosts, const std::optional<QString>& ownBundleID,
                            const MicProcessResolvers& resolvers) {
    // Pids below 2 are not walked: -1 stands for a pid that was not read, and process 1 is the
    // root of the tree.
    if (pid < 2 || !resolvers.parentProcessID)
        return {};
    qint32 current = pid;
    for (int level = 0; level < kMaxParentLevels; ++level) {
        const std::optional<qint32> parent = resolvers.parentProcessID(current);
        if (!parent)
            break;
        // The nearest ancestor with an answer wins. For a chain 500, 400, 300, 200, 100, 50
        // starting at 500, the walk tests 400, 300, 200 and 100 and never reaches 50. Meeting this
        // application on the way ends the search without a host.
        if (const HostDecision d = exactDecision(resolvedBundle(resolvers, *parent), hosts, ownBundleID); d.decided)
            return d;
        current = *parent;
        if (current < 2)
            break;
    }
    return {};
}

HostDecision prefixDecision(const std::optional<QString>& candidate, const QSet<QString>& hosts,
                        const std::optional<QString>& ownBundleID) {
    if (!candidate)
        return {};
    // The added dot keeps a neighbour apart from a helper: with own id "org.example.app",
    // "org.example.app.helper" is ruled out but "org.example.app2" is not.
    if (ownBundleID && candidate->startsWith(*ownBundleID + u'.'))
        return hostDecided(std::nullopt);
    const QStringList matches = MicProcessListing::hostsPrefixing(*candidate, hosts);
    if (matches.isEmpty())
        return {};
    // Ascending order makes the pick among equally long matches the same on
    // every run.
    const auto longest = std::max_element(matches.cbegin(), matches.cend(), [](const QString& a, const QString& b) {
        // The longest match is the most specific host: "org.a.b.helper" with hosts "org.a" and
        // "org.a.b" goes to "org.a.b".
        return a.size() < b.size();
    });
    return hostDecided(*longest);
}

} // namespace

namespace MicProcessListing {

std::optional<bool> combinedDeviceAnswer(const QList<std::optional<bool>>& answers) {
    if (answers.isEmpty())
        return false;
    bool anyKnown = false;
    for (const std::optional<bool>& answer : answers) {
        // One running device settles the answer whatever the others say. Otherwise a single known
        // answer is enough for false: {none, false} gives false, {none, none} gives none.
        if (answer && *answer)
            return true;
        anyKnown = anyKnown || answer.has_value();
    }
    if (!anyKnown)
        return std::nullopt;
    return false;
}

MicProcessEvidence micProcessEvidence(const QSet<QString>& hosts, qint32 ownPid,
                                      const std::optional<QString>& ownBundleID,
                                      const MicProcessResolvers& resolvers, AudioInputProcessSource& source) {
    const std::optional<bool> running = source.anyInputDeviceRunning();
    // Only a known false stops here. An unknown answer compares unequal to false and goes on to
    // the process list, just as true does.
    if (running == false)
        return MicProcessEvidence::available({{}, false});

    const std::optional<QList<AudioProcessRecord>> records = source.processes();
    if (!records || records->isEmpty())
        return MicProcessEvidence::unavailable();

    const bool anyKnown = std::any_of(records->cbegin(), records->cend(),
                                      [](const AudioProcessRecord& r) { return r.isRunningInput.has_value(); });
    if (!anyKnown)
        return MicProcessEvidence::unavailable();

    const bool anyRunningInput = std::any_of(records->cbegin(), records->cend(),
                                             [](const AudioProcessRecord& r) { return r.isRunningInput == true; });
    // A contradiction needs a known busy device. When the device answer is unknown and no client
    // records, the result is `available` with an empty host set and `enumerated` true.
    if (running == true && !anyRunningInput)
        return MicProcessEvidence::deviceBusyNoInputProcess();

    MicProcessSnapshot snapshot{{}, true};
    for (const AudioProcessRecord& record : *records) {
        // A client whose input state is unknown is skipped like one that does not record.
        if (record.isRunningInput != true)
            continue;
        if (std::optional<QString> host = hostBundleID(record, hosts, ownPid, ownBundleID, resolvers))
            snapshot.hostsRunningInput.insert(*host);
    }
    return MicProcessEvidence::available(std::move(snapshot));
}

std::optional<QString> hostBundleID(const AudioProcessRecord& record, const QSet<QString>& hosts, qint32 ownPid,
                                    const std::optional<QString>& ownBundleID, const MicProcessResolvers& resolvers) {
    const std::optional<QString> own = nonEmptyBundle(ownBundleID);
    // Compared by pid before any id is looked up, so this process is excluded even when it has no
    // application id.
    if (record.pid == ownPid)
        return std::nullopt;

    const std::optional<QString> recordBundle = nonEmptyBundle(record.bundleID);
    const std::optional<QString> appBundle =
        record.pid >= 1 ? resolvedBundle(resolvers, record.pid) : std::optional<QString>();

    // The client's own id is consulted before the one resolved from its pid, and both before the
    // looser rules. If the first names a watched host, the second cannot overrule it, even with
    // this application's id.
    for (const HostDecision& d : {exactDecision(recordBundle, hosts, own), exactDecision(appBundle, hosts, own)}) {
        if (d.decided)
            return d.host;
    }
    // The walk precedes the prefix rules, so an ancestor that is exactly a watched host outranks a
    // match by name alone.
    if (const HostDecision d = parentWalkDecision(record.pid, hosts, own, resolvers); d.decided)
        return d.host;
    if (const HostDecision d = prefixDecision(recordBundle, hosts, own); d.decided)
        return d.host;
    if (const HostDecision d = prefixDecision(appBundle, hosts, own); d.decided)
        return d.host;

    // The shared id does not tell which application the process serves, so the localized name has
    // to, and the host it points to must still be watched.
    if (recordBundle == u"com.apple.WebKit.GPU"_s && record.pid >= 1 && resolvers.localizedNameForPID) {
        if (const std::optional<QString> name = resolvers.localizedNameForPID(record.pid)) {
            for (const HelperHost& row : safariHelperHosts) {
                if (row.localizedName == *name && hosts.contains(row.hostBundleID.toString()))
                    return row.hostBundleID.toString();
            }
        }
    }
    return std::nullopt;
}

QStringList hostsPrefixing(const QString& bundleID, const QSet<QString>& hosts) {
    QStringList matches;
    for (const QString& host : hosts) {
        // The strict size comparison also guards `at`: for a `bundleID` equal to `host`, the index
        // would lie one past its last character.
        if (bundleID.size() > host.size() && bundleID.startsWith(host) && bundleID.at(host.size()) == u'.')
            matches.append(host);
    }
    matches.sort();
    return matches;
}

} // namespace MicProcessListing
