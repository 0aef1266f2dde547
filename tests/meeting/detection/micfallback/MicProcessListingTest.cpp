// The attribution of recording audio clients to watched hosts, over a fake
// process tree and a fake sound server.

#include "meeting/detection/MicProcessListing.h"

#include "meeting/detection/AudioInputProcessSource.h"
#include "support/PrintTo.h"

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace mic_process_listing_test {

// Passed in as the caller's own pid, so the results don't depend on the process that runs the
// tests.
constexpr qint32 kOwnPid = 500;
const QString kOwnBundle = u"org.murmurscribe.Murmurscribe"_s;
const QString kListedChrome = u"com.google.Chrome"_s;
const QString kListedTeams = u"com.microsoft.teams2"_s;
const QString kListedSafari = u"com.apple.Safari"_s;

// Processes by pid: their parents, running applications and names, and the
// pids every resolver was asked about.
struct FakeProcessTree {
    // Child to parent, so one lookup is one step up the tree.
    QHash<qint32, qint32> parents;
    QHash<qint32, QString> bundles;
    QHash<qint32, QString> names;
    // Mutable because the tests hold the tree as const, and the lambdas made by the const
    // resolvers() still have to log their calls.
    mutable QList<qint32> bundleLookups;
    mutable QList<qint32> parentLookups;

    // The lambdas capture this, so the tree has to outlive the resolvers it hands out.
    MicProcessResolvers resolvers() const {
        MicProcessResolvers r;
        r.parentProcessID = [this](qint32 pid) -> std::optional<qint32> {
            // Logged before the answer is known, so a lookup that finds nothing is recorded too.
            parentLookups.append(pid);
            // QHash::value would give 0 for a missing pid, which would read as a real parent; null
            // says that there is none.
            if (!parents.contains(pid))
                return std::nullopt;
            return parents.value(pid);
        };
        r.bundleIdentifierForPID = [this](qint32 pid) -> std::optional<QString> {
            bundleLookups.append(pid);
            if (!bundles.contains(pid))
                return std::nullopt;
            return bundles.value(pid);
        };
        // Answers without logging, so the tests can't assert on name lookups.
        r.localizedNameForPID = [this](qint32 pid) -> std::optional<QString> {
            if (!names.contains(pid))
                return std::nullopt;
            return names.value(pid);
        };
        return r;
    }
};

// Teams at 100 with a helper two levels down (111) and a chain of four
// (124) and five (125) levels; this application at 500 with a child; Chrome
// at 400; a WebKit GPU process at 600.
FakeProcessTree sampleTree() {
    FakeProcessTree tree;
    // Pid 401 runs under this application's own id although its parent is Teams, which sets the
    // two rules against each other.
    tree.bundles = {{100, kListedTeams}, {kOwnPid, kOwnBundle}, {400, kListedChrome}, {401, kOwnBundle}};
    // This application is itself a child of Teams here. A walk from 510 that didn't stop at 500
    // would go on to 100 and wrongly credit Teams.
    tree.parents = {{110, 100}, {111, 110}, {121, 100}, {122, 121}, {123, 122}, {124, 123}, {125, 124},
                    {510, kOwnPid}, {kOwnPid, 100}, {401, 100}};
    tree.names = {{600, u"Safari Graphics and Media"_s}, {601, u"Mail Graphics and Media"_s}};
    return tree;
}

// A client whose input is known to be running. A pid of -1 means that the sound server gave none,
// and without a bundle the host has to be found through the process tree.
AudioProcessRecord recording(qint32 pid, std::optional<QString> bundle = std::nullopt) {
    return {pid, std::move(bundle), true};
}

// Gives back whatever the test has set; both answers start as null, which means unknown.
class FakeAudioInputProcessSource final : public AudioInputProcessSource {
public:
    std::optional<bool> running;
    std::optional<QList<AudioProcessRecord>> records;
    // Shows whether the process list was asked for at all, which the returned evidence alone
    // doesn't tell.
    int processCalls = 0;

    std::optional<bool> anyInputDeviceRunning() override { return running; }
    std::optional<QList<AudioProcessRecord>> processes() override {
        ++processCalls;
        return records;
    }
};

} // namespace mic_process_listing_test

using namespace mic_process_listing_test;

// The order of the rules matters: this application is ruled out before its reported id is matched,
// so pid 500 gives null even when it reports Chrome's id. After that a reported id is matched
// exactly, then by prefix, and the process tree helps where no id is reported.
TEST(MicProcessListing, attributesEachProcessByTheFirstRuleThatDecides) {
    struct Case {
        const char* name;
        AudioProcessRecord record;
        QSet<QString> hosts;
        std::optional<QString> expected;
    };
    const QSet<QString> chromeAndTeams{kListedChrome, kListedTeams};
    // For com.example.app.helper.gpu, com.example and com.example.app both match and the longer
    // wins; com.example.ap doesn't, as a dot has to follow the host. From 124 the walk goes 123,
    // 122, 121, 100 and finds Teams on its fourth step; from 125 the fourth step only reaches 121,
    // so the answer is null. The WebKit GPU id is the same for 600 and 601, so the localized name
    // decides, and Safari still has to be watched.
    const Case cases[] = {
        {"prefix rule", recording(300, u"com.google.Chrome.helper"_s), {kListedChrome}, kListedChrome},
        {"exact rule beats prefix", recording(300, u"com.google.Chrome.helper"_s),
         {kListedChrome, u"com.google.Chrome.helper"_s}, u"com.google.Chrome.helper"_s},
        {"longest prefix", recording(300, u"com.example.app.helper.gpu"_s),
         {u"com.example"_s, u"com.example.app"_s, u"com.example.ap"_s}, u"com.example.app"_s},
        {"a host without the dot is no prefix", recording(300, u"com.google.ChromeBeta"_s), {kListedChrome},
         std::nullopt},
        {"running application of the pid", recording(400), chromeAndTeams, kListedChrome},
        {"parent's parent", recording(111), chromeAndTeams, kListedTeams},
        {"four levels up", recording(124), chromeAndTeams, kListedTeams},
        {"five levels up", recording(125), chromeAndTeams, std::nullopt},
        {"this process", recording(kOwnPid, kListedChrome), chromeAndTeams, std::nullopt},
        {"this application's id, even watched", recording(300, kOwnBundle), {kOwnBundle, kListedTeams}, std::nullopt},
        {"this application's helper", recording(300, kOwnBundle + u".helper"_s),
         {u"org.murmurscribe"_s}, std::nullopt},
        {"a child of this process", recording(510), chromeAndTeams, std::nullopt},
        {"running as this application, under Teams", recording(401), chromeAndTeams, std::nullopt},
        {"no pid, own id", recording(-1, kListedChrome), chromeAndTeams, kListedChrome},
        {"no pid, no id", recording(-1), chromeAndTeams, std::nullopt},
        {"WebKit GPU of Safari", recording(600, u"com.apple.WebKit.GPU"_s), {kListedSafari}, kListedSafari},
        {"WebKit GPU, Safari not watched", recording(600, u"com.apple.WebKit.GPU"_s), chromeAndTeams,
         std::nullopt},
        {"WebKit GPU of another application", recording(601, u"com.apple.WebKit.GPU"_s), {kListedSafari},
         std::nullopt},
        {"empty id counts as none", recording(111, u""_s), chromeAndTeams, kListedTeams},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeProcessTree tree = sampleTree();
        EXPECT_EQ(MicProcessListing::hostBundleID(c.record, c.hosts, kOwnPid, kOwnBundle, tree.resolvers()),
                  c.expected);
    }
}

TEST(MicProcessListing, looksNothingUpForAProcessWithoutAPidAndToleratesMissingResolvers) {
    // Shared by the first two calls below, so its logs cover both.
    const FakeProcessTree tree = sampleTree();
    EXPECT_EQ(MicProcessListing::hostBundleID(recording(-1), {kListedTeams}, kOwnPid, kOwnBundle, tree.resolvers()),
              std::nullopt);
    // A null result alone could also come from lookups that failed; the empty logs show that none
    // were made.
    EXPECT_TRUE(tree.bundleLookups.isEmpty());
    EXPECT_TRUE(tree.parentLookups.isEmpty());

    // Pid 1 has no parent worth walking to.
    EXPECT_EQ(MicProcessListing::hostBundleID(recording(1), {kListedTeams}, kOwnPid, kOwnBundle, tree.resolvers()),
              std::nullopt);
    EXPECT_TRUE(tree.parentLookups.isEmpty());

    // The reported id settles this one without a resolver: it extends Chrome's id by ".helper".
    // The own bundle id is null too, so neither is needed for a match on the id.
    EXPECT_EQ(MicProcessListing::hostBundleID(recording(111, u"com.google.Chrome.helper"_s),
                                              {kListedChrome, kListedTeams},
                                              kOwnPid, std::nullopt, MicProcessResolvers{}),
              kListedChrome);
}

TEST(MicProcessListing, listsTheHostsAnIdExtendsInOrder) {
    // Two of the five qualify. com.goo is followed by a g and not a dot, the full id is equal and
    // so extends nothing, and the empty host is skipped.
    const QSet<QString> hosts{kListedChrome, u"com.google"_s, u"com.goo"_s, u"com.google.Chrome.helper"_s, u""_s};
    // Compared as a list, so the order counts: the shorter host comes first, although a QSet has
    // no order of its own.
    EXPECT_EQ(MicProcessListing::hostsPrefixing(u"com.google.Chrome.helper"_s, hosts),
              (QStringList{u"com.google"_s, kListedChrome}));
    EXPECT_TRUE(MicProcessListing::hostsPrefixing(kListedChrome, {kListedChrome}).isEmpty());
}

// One true outweighs everything else, and one false outweighs any number of unknowns. Null is left
// for a list in which no device answered; an empty list is false, as there is no device that could
// run.
TEST(MicProcessListing, combinesTheDeviceAnswers) {
    struct Case {
        QList<std::optional<bool>> answers;
        std::optional<bool> expected;
    };
    const Case cases[] = {
        {{}, false},
        {{std::nullopt}, std::nullopt},
        {{std::nullopt, std::nullopt}, std::nullopt},
        {{false}, false},
        {{std::nullopt, false}, false},
        {{std::nullopt, true}, true},
        {{false, true, std::nullopt}, true},
    };
    for (const Case& c : cases) {
        // Only the number of answers is traced, so rows of equal length share a label and have to
        // be told apart by the values in the failure message.
        SCOPED_TRACE(c.answers.size());
        EXPECT_EQ(MicProcessListing::combinedDeviceAnswer(c.answers), c.expected);
    }
}

TEST(MicProcessListing, turnsTheSoundServersAnswersIntoEvidence) {
    // Known not to record, unlike the next record, whose state couldn't be read. One idle client
    // is enough to make the list usable, while a list of unknowns alone counts as unavailable.
    const AudioProcessRecord idle{-1, std::nullopt, false};
    const AudioProcessRecord unknown{-1, std::nullopt, std::nullopt};
    struct Case {
        const char* name;
        std::optional<bool> running;
        // Null is a list that couldn't be read, as opposed to one that was read and is empty; both
        // end as unavailable.
        std::optional<QList<AudioProcessRecord>> records;
        MicProcessEvidence expected;
        // Whether the process list is expected to be fetched. Only a device answer of false spares
        // the call; an unknown one doesn't.
        bool listed;
    };
    // The device answer changes what an idle list means: with true it is a busy device without an
    // input process, with null just an enumeration that found no host. In "hosts found", 300 gives
    // Chrome by its id and 111 gives Teams through 110, while the unknown, the idle and this
    // application's own record add nothing. Clients that record without a watched host, such as
    // 510 and 125, still give an enumerated, empty snapshot and not a busy device.
    const Case cases[] = {
        {"no input device runs", false, QList<AudioProcessRecord>{recording(400)},
         MicProcessEvidence::available({{}, false}), false},
        {"device busy, nobody records", true, QList<AudioProcessRecord>{idle, idle},
         MicProcessEvidence::deviceBusyNoInputProcess(), true},
        {"list unreadable", true, std::nullopt, MicProcessEvidence::unavailable(), true},
        {"list empty", true, QList<AudioProcessRecord>{}, MicProcessEvidence::unavailable(), true},
        {"nobody tells", true, QList<AudioProcessRecord>{unknown, unknown}, MicProcessEvidence::unavailable(),
         true},
        {"nobody tells, device unknown", std::nullopt, QList<AudioProcessRecord>{unknown},
         MicProcessEvidence::unavailable(), true},
        {"device unknown, nobody records", std::nullopt, QList<AudioProcessRecord>{idle},
         MicProcessEvidence::available({{}, true}), true},
        {"hosts found", true,
         QList<AudioProcessRecord>{unknown, recording(300, u"com.google.Chrome.helper"_s), recording(111),
                                   recording(kOwnPid, kListedChrome), idle},
         MicProcessEvidence::available({{kListedChrome, kListedTeams}, true}), true},
        {"device unknown, a host records", std::nullopt, QList<AudioProcessRecord>{recording(400)},
         MicProcessEvidence::available({{kListedChrome}, true}), true},
        {"recording but no watched host", true, QList<AudioProcessRecord>{recording(510), recording(125)},
         MicProcessEvidence::available({{}, true}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FakeProcessTree tree = sampleTree();
        FakeAudioInputProcessSource source;
        source.running = c.running;
        source.records = c.records;
        const MicProcessEvidence evidence =
            MicProcessListing::micProcessEvidence({kListedChrome, kListedTeams}, kOwnPid, kOwnBundle,
                                                  tree.resolvers(), source);
        // Compared field by field, so a failure names the part that differs.
        EXPECT_EQ(evidence.kind, c.expected.kind);
        EXPECT_EQ(evidence.snapshot.hostsRunningInput, c.expected.snapshot.hostsRunningInput);
        EXPECT_EQ(evidence.snapshot.enumerated, c.expected.snapshot.enumerated);
        // Exactly one call where the list is needed, so a second enumeration would fail here as
        // well.
        EXPECT_EQ(source.processCalls, c.listed ? 1 : 0);
    }
}

TEST(MicProcessListing, resolvesOnlyTheProcessesThatRecord) {
    const FakeProcessTree tree = sampleTree();
    FakeAudioInputProcessSource source;
    source.running = true;
    // 400 and 124 would both resolve to an application in the tree, but neither is recording.
    source.records = QList<AudioProcessRecord>{{400, std::nullopt, false}, recording(111), {124, std::nullopt, false}};
    const MicProcessEvidence evidence =
        MicProcessListing::micProcessEvidence({kListedTeams}, kOwnPid, kOwnBundle, tree.resolvers(), source);
    EXPECT_EQ(evidence, MicProcessEvidence::available({{kListedTeams}, true}));
    // The walk from 111 asks about 110 and then 100, where Teams is found and it ends. Neither 400
    // nor 124 appears, so clients that don't record cost no lookups.
    EXPECT_EQ(tree.bundleLookups, (QList<qint32>{111, 110, 100}));
}
