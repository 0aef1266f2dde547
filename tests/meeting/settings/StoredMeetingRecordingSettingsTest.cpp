// The stored meeting recording settings: what a fresh installation gets,
// how stored and mistyped values read (also from a real INI file), the
// one-time reset of an old automatic mode, how every assignment is published
// and stored, the end of the onboarding, and which detection intervals are
// usable.
#include "meeting/settings/StoredMeetingRecordingSettings.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "platform/settings/QSettingsStore.h"
#include "support/LogCapture.h"
#include "support/PrintTo.h"
#include "support/TempDir.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStringList>
#include <QFile>
#include <QVariant>

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kEnabledKey = u"meetingRecording.isEnabled"_s;
const QString kModeKey = u"meetingRecording.recordingMode"_s;
const QString kIntervalKey = u"meetingRecording.detectionInterval"_s;
const QString kOnboardingKey = u"hasCompletedOnboarding"_s;
const QString kMeetingOnboardingKey = u"meetingRecording.hasCompletedOnboarding"_s;
const QString kReoptInKey = u"meetingAutoRecordReoptIn_1_5_7"_s;
const QString kLegacyResetLine =
    u"[MeetingSettings] Legacy automatic mode found — resetting to askFirst (MQ-100 re-opt-in)"_s;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The Boolean settings with their keys and the values of a fresh
// installation (`isEnabled` as it is before the general onboarding).
struct BoolSetting {
    const char* property;
    QString key;
    bool freshValue;
    bool (StoredMeetingRecordingSettings::*read)() const;
};

const std::vector<BoolSetting>& boolSettings() {
    static const std::vector<BoolSetting> settings = {
        {"isEnabled", kEnabledKey, true, &StoredMeetingRecordingSettings::isEnabled},
        {"detectZoom", u"meetingRecording.detectZoom"_s, true, &StoredMeetingRecordingSettings::detectZoom},
        {"detectTeams", u"meetingRecording.detectTeams"_s, true, &StoredMeetingRecordingSettings::detectTeams},
        {"detectGoogleMeet", u"meetingRecording.detectGoogleMeet"_s, true,
         &StoredMeetingRecordingSettings::detectGoogleMeet},
        {"detectGenericMicUsage", u"meetingRecording.detectGenericMicUsage"_s, false,
         &StoredMeetingRecordingSettings::detectGenericMicUsage},
        {"detectAnyMicUsage", u"meetingRecording.detectAnyMicUsage"_s, false,
         &StoredMeetingRecordingSettings::detectAnyMicUsage},
        {"detectVideoSites", u"meetingRecording.detectVideoSites"_s, false,
         &StoredMeetingRecordingSettings::detectVideoSites},
        {"showLiveTranscriptPanel", u"meetingRecording.showLiveTranscriptPanel"_s, true,
         &StoredMeetingRecordingSettings::showLiveTranscriptPanel},
        {"hideRecordingIndicator", u"meetingRecording.hideRecordingIndicator"_s, false,
         &StoredMeetingRecordingSettings::hideRecordingIndicator},
        {"hasCompletedOnboarding", kMeetingOnboardingKey, false,
         &StoredMeetingRecordingSettings::hasCompletedOnboarding},
    };
    return settings;
}

// The two Boolean settings that are read and never stored.
const std::vector<BoolSetting>& readOnlySettings() {
    static const std::vector<BoolSetting> settings = {
        {"includeMicrophone", u"meetingRecording.includeMicrophone"_s, true,
         &StoredMeetingRecordingSettings::includeMicrophone},
        {"autoDiarizeMeetings", u"meetingRecording.autoDiarizeMeetings"_s, false,
         &StoredMeetingRecordingSettings::autoDiarizeMeetings},
    };
    return settings;
}

// A store of an installation whose old automatic mode was already reset, so
// a load writes nothing at all.
FakeSettingsStore migratedStore() {
    FakeSettingsStore store;
    store.seed(kReoptInKey, true);
    return store;
}

// One spy on the NOTIFY signal of every property, so a test sees both the
// signal it expects and any it does not.
class NotifySpies {
public:
    explicit NotifySpies(StoredMeetingRecordingSettings& settings) {
        const QMetaObject* meta = settings.metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (!property.hasNotifySignal())
                continue;
            m_names.append(QString::fromLatin1(property.name()));
            m_spies.push_back(std::make_unique<QSignalSpy>(&settings, property.notifySignal()));
        }
    }
    // The properties whose signal fired, once per emission.
    QStringList fired() const {
        QStringList names;
        for (std::size_t i = 0; i < m_spies.size(); ++i) {
            for (qsizetype n = 0; n < m_spies[i]->count(); ++n)
                names.append(m_names.at(static_cast<qsizetype>(i)));
        }
        return names;
    }
    void clear() {
        for (const auto& spy : m_spies)
            spy->clear();
    }

private:
    QStringList m_names;
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};

bool writeProperty(StoredMeetingRecordingSettings& settings, const char* name, const QVariant& value) {
    return settings.setProperty(name, value);
}

TEST(StoredMeetingRecordingSettings, freshInstallationHasTheDefaults) {
    FakeSettingsStore store;
    LogCapture log;
    const StoredMeetingRecordingSettings settings(store);
    for (const BoolSetting& setting : boolSettings())
        EXPECT_EQ((settings.*setting.read)(), setting.freshValue) << setting.property;
    for (const BoolSetting& setting : readOnlySettings())
        EXPECT_EQ((settings.*setting.read)(), setting.freshValue) << setting.property;
    EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::askFirst);
    EXPECT_EQ(settings.recordingModeRawText(), u"askFirst"_s);
    EXPECT_FALSE(settings.isAutomaticMode());
    EXPECT_EQ(settings.detectionInterval(), 2.0);
    // Loading stores none of the defaults it derived, only that there is no
    // old automatic mode left to reset.
    EXPECT_EQ(store.writes(), QStringList{kReoptInKey});
    EXPECT_EQ(store.values(), (QMap<QString, QVariant>{{kReoptInKey, true}}));
    EXPECT_EQ(store.values().value(kReoptInKey).typeId(), QMetaType::Bool);
    EXPECT_FALSE(log.contains(kLegacyResetLine));
}

// Meeting recording starts on for a user new to the program and off for one
// who finished the general onboarding before it existed; a flag that is no
// Boolean counts as not finished.
TEST(StoredMeetingRecordingSettings, unstoredEnabledFollowsTheGeneralOnboarding) {
    struct Case {
        QVariant onboarding;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {QVariant(), true},
        {QVariant(false), true},
        {QVariant(true), false},
        // As the INI file hands it back.
        {QVariant(u"true"_s), false},
        {QVariant(u"maybe"_s), true},
        {QVariant(QStringList{u"a"_s, u"b"_s}), true},
    };
    for (const Case& c : cases) {
        FakeSettingsStore store = migratedStore();
        if (c.onboarding.isValid())
            store.seed(kOnboardingKey, c.onboarding);
        const StoredMeetingRecordingSettings settings(store);
        EXPECT_EQ(settings.isEnabled(), c.enabled) << c.onboarding.toString().toStdString();
        EXPECT_TRUE(store.writes().isEmpty());
    }
}

// Settings that could not be read are not the user's: nothing is switched
// on that the user may have switched off. A choice made in this run holds.
TEST(StoredMeetingRecordingSettings, unreadStoreDoesNotSwitchMeetingRecordingOn) {
    for (SettingsStore::ReadState state : {SettingsStore::ReadState::unreadable, SettingsStore::ReadState::garbled}) {
        FakeSettingsStore store;
        store.setReadState(state);
        StoredMeetingRecordingSettings settings(store);
        EXPECT_FALSE(settings.isEnabled());
        EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::askFirst);

        settings.setIsEnabled(true);
        EXPECT_TRUE(settings.isEnabled());
        EXPECT_TRUE(StoredMeetingRecordingSettings(store).isEnabled());
    }
}

TEST(StoredMeetingRecordingSettings, storedValuesWin) {
    // As the in-memory store holds them, and as the INI file hands them back.
    for (bool asText : {false, true}) {
        FakeSettingsStore store = migratedStore();
        const auto seed = [&](const QString& key, const QVariant& value) {
            store.seed(key, asText ? QVariant(value.toString()) : value);
        };
        seed(kOnboardingKey, false);
        for (const BoolSetting& setting : boolSettings())
            seed(setting.key, !setting.freshValue);
        for (const BoolSetting& setting : readOnlySettings())
            seed(setting.key, !setting.freshValue);
        seed(kModeKey, u"manual"_s);
        seed(kIntervalKey, 0.75);

        const StoredMeetingRecordingSettings settings(store);
        for (const BoolSetting& setting : boolSettings())
            EXPECT_EQ((settings.*setting.read)(), !setting.freshValue) << setting.property << " text=" << asText;
        for (const BoolSetting& setting : readOnlySettings())
            EXPECT_EQ((settings.*setting.read)(), !setting.freshValue) << setting.property << " text=" << asText;
        EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::manual);
        EXPECT_EQ(settings.detectionInterval(), 0.75);
        EXPECT_TRUE(store.writes().isEmpty());
    }
}

TEST(StoredMeetingRecordingSettings, everyRawModeReadsAsItsMode) {
    for (MeetingRecordingMode mode :
         {MeetingRecordingMode::askFirst, MeetingRecordingMode::automatic, MeetingRecordingMode::manual}) {
        FakeSettingsStore store = migratedStore();
        store.seed(kModeKey, rawText(mode));
        const StoredMeetingRecordingSettings settings(store);
        EXPECT_EQ(settings.recordingMode(), mode) << rawText(mode).toStdString();
        EXPECT_EQ(settings.isAutomaticMode(), mode == MeetingRecordingMode::automatic);
        EXPECT_EQ(meetingRecordingModeFromRaw(rawText(mode)), mode);
    }
}

// A value that does not read as its type is absent: the default applies and
// the stored value is left as it is.
TEST(StoredMeetingRecordingSettings, mistypedValuesFallBackToTheDefaults) {
    FakeSettingsStore store = migratedStore();
    const QVariant list(QStringList{u"true"_s, u"false"_s});
    store.seed(kEnabledKey, u"maybe"_s);
    store.seed(u"meetingRecording.detectZoom"_s, list);
    store.seed(u"meetingRecording.detectTeams"_s, u"no"_s);
    store.seed(u"meetingRecording.detectGoogleMeet"_s, u""_s);
    store.seed(u"meetingRecording.detectGenericMicUsage"_s, u"yes"_s);
    store.seed(u"meetingRecording.detectAnyMicUsage"_s, u"on"_s);
    store.seed(u"meetingRecording.detectVideoSites"_s, list);
    store.seed(u"meetingRecording.showLiveTranscriptPanel"_s, u"off"_s);
    store.seed(u"meetingRecording.hideRecordingIndicator"_s, u"maybe"_s);
    store.seed(u"meetingRecording.includeMicrophone"_s, u"never"_s);
    store.seed(u"meetingRecording.autoDiarizeMeetings"_s, list);
    store.seed(kMeetingOnboardingKey, u"done"_s);
    store.seed(kIntervalKey, u"fast"_s);
    const QMap<QString, QVariant> before = store.values();

    const StoredMeetingRecordingSettings settings(store);
    for (const BoolSetting& setting : boolSettings())
        EXPECT_EQ((settings.*setting.read)(), setting.freshValue) << setting.property;
    for (const BoolSetting& setting : readOnlySettings())
        EXPECT_EQ((settings.*setting.read)(), setting.freshValue) << setting.property;
    EXPECT_EQ(settings.detectionInterval(), 2.0);
    EXPECT_EQ(store.values(), before);
    EXPECT_TRUE(store.writes().isEmpty());
}

// Only the exact raw texts name a mode; the stored text is not rewritten.
TEST(StoredMeetingRecordingSettings, modeThatIsNoRawValueIsAskFirst) {
    const std::vector<QVariant> stored = {
        QVariant(u"Automatic"_s), QVariant(u"MANUAL"_s), QVariant(u" automatic"_s), QVariant(u""_s),
        QVariant(u"record"_s), QVariant(true), QVariant(2), QVariant(QStringList{u"automatic"_s, u"manual"_s}),
    };
    for (const QVariant& value : stored) {
        FakeSettingsStore store = migratedStore();
        store.seed(kModeKey, value);
        const StoredMeetingRecordingSettings settings(store);
        EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::askFirst) << value.toString().toStdString();
        EXPECT_EQ(store.values().value(kModeKey), value);
        EXPECT_TRUE(store.writes().isEmpty());
    }
}

// Each Boolean setting, through its property as a page binds it: a change
// fires that property's signal alone and stores a Boolean; the same value
// again fires nothing and is stored again.
TEST(StoredMeetingRecordingSettings, everyBooleanAssignmentNotifiesOnChangeAndStores) {
    for (const BoolSetting& setting : boolSettings()) {
        SCOPED_TRACE(setting.property);
        FakeSettingsStore store = migratedStore();
        StoredMeetingRecordingSettings settings(store);
        NotifySpies spies(settings);
        const bool changed = !setting.freshValue;

        ASSERT_TRUE(writeProperty(settings, setting.property, changed));
        EXPECT_EQ((settings.*setting.read)(), changed);
        EXPECT_EQ(spies.fired(), QStringList{QString::fromLatin1(setting.property)});
        EXPECT_EQ(store.writes(), QStringList{setting.key});
        EXPECT_EQ(store.values().value(setting.key), QVariant(changed));
        EXPECT_EQ(store.values().value(setting.key).typeId(), QMetaType::Bool);

        spies.clear();
        ASSERT_TRUE(writeProperty(settings, setting.property, changed));
        EXPECT_TRUE(spies.fired().isEmpty());
        EXPECT_EQ(store.writes(), (QStringList{setting.key, setting.key}));

        // The stored choice is what the next start reads.
        EXPECT_EQ((StoredMeetingRecordingSettings(store).*setting.read)(), changed);
    }
}

// Observers of the abstract settings (the coordinator, the detector) hear of
// `isEnabled` through the base's signal, which is also the property's.
TEST(StoredMeetingRecordingSettings, enabledIsPublishedThroughTheBaseSignal) {
    FakeSettingsStore store = migratedStore();
    StoredMeetingRecordingSettings settings(store);
    MeetingRecordingSettings& base = settings;
    QSignalSpy changed(&base, &MeetingRecordingSettings::isEnabledChanged);

    const QMetaProperty property = settings.metaObject()->property(settings.metaObject()->indexOfProperty("isEnabled"));
    EXPECT_EQ(property.notifySignal(), QMetaMethod::fromSignal(&MeetingRecordingSettings::isEnabledChanged));

    settings.setIsEnabled(false);
    settings.setIsEnabled(false);
    settings.setIsEnabled(true);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_TRUE(base.isEnabled());
}

// A derived default becomes a stored choice when it is assigned unchanged.
TEST(StoredMeetingRecordingSettings, assigningTheDerivedDefaultStoresIt) {
    FakeSettingsStore store = migratedStore();
    store.seed(kOnboardingKey, true);
    StoredMeetingRecordingSettings settings(store);
    QSignalSpy changed(&settings, &MeetingRecordingSettings::isEnabledChanged);
    settings.setIsEnabled(settings.isEnabled());
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(store.values().value(kEnabledKey), QVariant(false));

    // Now stored, it no longer follows the onboarding flag.
    store.seed(kOnboardingKey, false);
    EXPECT_FALSE(StoredMeetingRecordingSettings(store).isEnabled());
}

TEST(StoredMeetingRecordingSettings, modeAssignmentStoresTheRawText) {
    FakeSettingsStore store = migratedStore();
    StoredMeetingRecordingSettings settings(store);
    NotifySpies spies(settings);

    settings.setRecordingMode(MeetingRecordingMode::automatic);
    EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::automatic);
    EXPECT_TRUE(settings.isAutomaticMode());
    // `isAutomaticMode` follows the mode's own signal.
    EXPECT_EQ(spies.fired(), (QStringList{u"recordingMode"_s, u"isAutomaticMode"_s}));
    EXPECT_EQ(store.values().value(kModeKey), QVariant(u"automatic"_s));
    EXPECT_EQ(store.values().value(kModeKey).typeId(), QMetaType::QString);

    spies.clear();
    settings.setRecordingMode(MeetingRecordingMode::automatic);
    EXPECT_TRUE(spies.fired().isEmpty());
    EXPECT_EQ(store.writes(), (QStringList{kModeKey, kModeKey}));

    // The page binds the raw text.
    ASSERT_TRUE(writeProperty(settings, "recordingMode", u"manual"_s));
    EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::manual);
    EXPECT_EQ(settings.property("recordingMode"), QVariant(u"manual"_s));
    EXPECT_FALSE(settings.isAutomaticMode());
    EXPECT_EQ(spies.fired(), (QStringList{u"recordingMode"_s, u"isAutomaticMode"_s}));
    EXPECT_EQ(StoredMeetingRecordingSettings(store).recordingMode(), MeetingRecordingMode::manual);

    // A text that names no mode changes nothing and stores nothing.
    spies.clear();
    store.clearLog();
    settings.setRecordingModeRawText(u"Automatic"_s);
    EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::manual);
    EXPECT_TRUE(spies.fired().isEmpty());
    EXPECT_TRUE(store.writes().isEmpty());
}

TEST(StoredMeetingRecordingSettings, intervalAssignmentNotifiesOnChangeAndStoresADouble) {
    FakeSettingsStore store = migratedStore();
    StoredMeetingRecordingSettings settings(store);
    NotifySpies spies(settings);

    ASSERT_TRUE(writeProperty(settings, "detectionInterval", 0.5));
    EXPECT_EQ(settings.detectionInterval(), 0.5);
    EXPECT_EQ(spies.fired(), QStringList{u"detectionInterval"_s});
    EXPECT_EQ(store.values().value(kIntervalKey), QVariant(0.5));
    EXPECT_EQ(store.values().value(kIntervalKey).typeId(), QMetaType::Double);

    spies.clear();
    settings.setDetectionInterval(0.5);
    EXPECT_TRUE(spies.fired().isEmpty());
    EXPECT_EQ(store.writes(), (QStringList{kIntervalKey, kIntervalKey}));
    EXPECT_EQ(StoredMeetingRecordingSettings(store).detectionInterval(), 0.5);
}

// The detector's timers need a period: a stored interval that is not a
// positive, finite number of seconds reads as the default, and is left
// stored as it is until the next assignment.
TEST(StoredMeetingRecordingSettings, unusableStoredIntervalReadsAsTheDefault) {
    const std::vector<QVariant> unusable = {
        QVariant(0.0), QVariant(-0.0), QVariant(-1.5), QVariant(kNaN), QVariant(kInfinity), QVariant(-kInfinity),
        QVariant(0), QVariant(-3), QVariant(false),
        // As the INI file hands them back.
        QVariant(u"0"_s), QVariant(u"-2"_s), QVariant(u"nan"_s), QVariant(u"inf"_s), QVariant(u"1e999"_s),
    };
    for (const QVariant& value : unusable) {
        FakeSettingsStore store = migratedStore();
        store.seed(kIntervalKey, value);
        const StoredMeetingRecordingSettings settings(store);
        EXPECT_EQ(settings.detectionInterval(), 2.0) << value.toString().toStdString();
        EXPECT_TRUE(store.writes().isEmpty());
    }

    // Any positive, finite number is the user's.
    for (const QVariant& value : {QVariant(0.001), QVariant(u"30"_s), QVariant(3600)}) {
        FakeSettingsStore store = migratedStore();
        store.seed(kIntervalKey, value);
        EXPECT_EQ(StoredMeetingRecordingSettings(store).detectionInterval(), value.toDouble())
            << value.toString().toStdString();
    }
}

// The same rule for an assignment: the default is what is used, published
// and stored.
TEST(StoredMeetingRecordingSettings, unusableAssignedIntervalBecomesTheDefault) {
    for (double seconds : {0.0, -1.0, kNaN, kInfinity, -kInfinity}) {
        SCOPED_TRACE(seconds);
        FakeSettingsStore store = migratedStore();
        store.seed(kIntervalKey, 5.0);
        StoredMeetingRecordingSettings settings(store);
        NotifySpies spies(settings);

        settings.setDetectionInterval(seconds);
        EXPECT_EQ(settings.detectionInterval(), 2.0);
        EXPECT_EQ(spies.fired(), QStringList{u"detectionInterval"_s});
        EXPECT_EQ(store.values().value(kIntervalKey), QVariant(2.0));

        spies.clear();
        settings.setDetectionInterval(seconds);
        EXPECT_TRUE(spies.fired().isEmpty());
    }
}

// The two settings the program only reads cannot be assigned through their
// properties, so no page stores them.
TEST(StoredMeetingRecordingSettings, readOnlySettingsAreNeverStored) {
    for (const BoolSetting& setting : readOnlySettings()) {
        SCOPED_TRACE(setting.property);
        FakeSettingsStore store = migratedStore();
        StoredMeetingRecordingSettings settings(store);
        const QMetaObject* meta = settings.metaObject();
        EXPECT_FALSE(meta->property(meta->indexOfProperty(setting.property)).isWritable());
        EXPECT_FALSE(writeProperty(settings, setting.property, !setting.freshValue));
        EXPECT_EQ((settings.*setting.read)(), setting.freshValue);
        EXPECT_TRUE(store.writes().isEmpty());
    }
}

// --- Over a real INI file ------------------------------------------------------------------

void writeSettingsFile(const QString& path, const QByteArray& body) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(body), body.size());
}

// Every key the settings read, in the file's spelling.
const QStringList& everyLoadedKey() {
    static const QStringList keys = [] {
        QStringList names = {kOnboardingKey, kReoptInKey, kModeKey, kIntervalKey};
        for (const BoolSetting& setting : boolSettings())
            names.append(setting.key);
        for (const BoolSetting& setting : readOnlySettings())
            names.append(setting.key);
        return names;
    }();
    return keys;
}

// A hand-edited file holds each key in a form that reads as none of the
// types: a word, a list, bytes, an empty value, no value. Every setting then
// has its default, and the file keeps what it held, but for the reset flag,
// which was not set and now is.
TEST(StoredMeetingRecordingSettings, wrongTypesInAnIniFileReadAsTheDefaults) {
    const std::vector<QByteArray> forms = {"maybe", "on, off", "@ByteArray(yes)", "", "@Invalid()", "\"1.5 s\""};
    for (const QByteArray& form : forms) {
        SCOPED_TRACE(form.toStdString());
        TempDir folder;
        const QString path = folder.file(u"Murmurscribe.conf"_s);
        QByteArray body = "[General]\n";
        for (const QString& key : everyLoadedKey())
            body += key.toUtf8() + '=' + form + '\n';
        writeSettingsFile(path, body);

        QSettingsStore store(path);
        ASSERT_EQ(store.readState(), SettingsStore::ReadState::read);
        QMap<QString, QVariant> before;
        for (const QString& key : everyLoadedKey()) {
            ASSERT_TRUE(store.contains(key)) << key.toStdString();
            before.insert(key, store.value(key));
        }
        LogCapture log;
        {
            const StoredMeetingRecordingSettings settings(store);
            for (const BoolSetting& setting : boolSettings())
                EXPECT_EQ((settings.*setting.read)(), setting.freshValue) << setting.property;
            for (const BoolSetting& setting : readOnlySettings())
                EXPECT_EQ((settings.*setting.read)(), setting.freshValue) << setting.property;
            EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::askFirst);
            EXPECT_EQ(settings.detectionInterval(), 2.0);
        }
        EXPECT_FALSE(log.contains(kLegacyResetLine));
        ASSERT_TRUE(store.sync());

        const QSettingsStore reopened(path);
        EXPECT_EQ(reopened.boolValue(kReoptInKey), true);
        for (const QString& key : everyLoadedKey()) {
            if (key != kReoptInKey) {
                EXPECT_EQ(reopened.value(key), before.value(key)) << key.toStdString();
            }
        }
    }
}

// The same file with every value in its right form: each is the user's.
TEST(StoredMeetingRecordingSettings, rightTypesInAnIniFileAreTheUsersChoices) {
    TempDir folder;
    const QString path = folder.file(u"Murmurscribe.conf"_s);
    QByteArray body = "[General]\nhasCompletedOnboarding=false\nmeetingAutoRecordReoptIn_1_5_7=true\n"
                      "meetingRecording.recordingMode=automatic\nmeetingRecording.detectionInterval=0.5\n";
    for (const BoolSetting& setting : boolSettings())
        body += setting.key.toUtf8() + '=' + (setting.freshValue ? "false" : "true") + '\n';
    for (const BoolSetting& setting : readOnlySettings())
        body += setting.key.toUtf8() + '=' + (setting.freshValue ? "0" : "1") + '\n';
    writeSettingsFile(path, body);

    QSettingsStore store(path);
    const StoredMeetingRecordingSettings settings(store);
    for (const BoolSetting& setting : boolSettings())
        EXPECT_EQ((settings.*setting.read)(), !setting.freshValue) << setting.property;
    for (const BoolSetting& setting : readOnlySettings())
        EXPECT_EQ((settings.*setting.read)(), !setting.freshValue) << setting.property;
    EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::automatic);
    EXPECT_TRUE(settings.isAutomaticMode());
    EXPECT_EQ(settings.detectionInterval(), 0.5);
}

// --- The reset of an old automatic mode ------------------------------------------------------

// The reset runs while the flag does not read as true, and changes only a
// stored automatic mode; the flag is stored first.
TEST(StoredMeetingRecordingSettings, oldAutomaticModeIsResetUntilTheFlagIsSet) {
    struct Case {
        QVariant mode;
        QVariant flag;
        MeetingRecordingMode expected;
        bool resets;
    };
    const QVariant none;
    const std::vector<Case> cases = {
        {QVariant(u"automatic"_s), none, MeetingRecordingMode::askFirst, true},
        {QVariant(u"automatic"_s), QVariant(false), MeetingRecordingMode::askFirst, true},
        {QVariant(u"automatic"_s), QVariant(u"false"_s), MeetingRecordingMode::askFirst, true},
        {QVariant(u"automatic"_s), QVariant(u"maybe"_s), MeetingRecordingMode::askFirst, true},
        {QVariant(u"automatic"_s), QVariant(true), MeetingRecordingMode::automatic, false},
        // As the INI file hands it back.
        {QVariant(u"automatic"_s), QVariant(u"true"_s), MeetingRecordingMode::automatic, false},
        {QVariant(u"manual"_s), none, MeetingRecordingMode::manual, false},
        {QVariant(u"askFirst"_s), none, MeetingRecordingMode::askFirst, false},
        {none, none, MeetingRecordingMode::askFirst, false},
        // No raw value: read as ask-first, and left as it is.
        {QVariant(u"Automatic"_s), none, MeetingRecordingMode::askFirst, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("mode=" + c.mode.toString().toStdString() + " flag=" + c.flag.toString().toStdString());
        FakeSettingsStore store;
        if (c.mode.isValid())
            store.seed(kModeKey, c.mode);
        if (c.flag.isValid())
            store.seed(kReoptInKey, c.flag);
        const bool flagWasSet = store.boolValue(kReoptInKey) == true;
        LogCapture log;

        const StoredMeetingRecordingSettings settings(store);
        EXPECT_EQ(settings.recordingMode(), c.expected);
        EXPECT_EQ(log.count(kLegacyResetLine), c.resets ? 1 : 0);
        QStringList writes;
        if (!flagWasSet)
            writes.append(kReoptInKey);
        if (c.resets)
            writes.append(kModeKey);
        EXPECT_EQ(store.writes(), writes);
        EXPECT_EQ(store.boolValue(kReoptInKey), true);
        EXPECT_EQ(store.values().value(kModeKey), c.resets ? QVariant(u"askFirst"_s) : c.mode);
    }
}

// A user who chooses automatic recording after the reset keeps it across
// restarts, through the real file.
TEST(StoredMeetingRecordingSettings, oldAutomaticModeIsResetOncePerInstallation) {
    TempDir folder;
    const QString path = folder.file(u"Murmurscribe.conf"_s);
    writeSettingsFile(path, "[General]\nmeetingRecording.recordingMode=automatic\n");
    LogCapture log;
    {
        QSettingsStore store(path);
        StoredMeetingRecordingSettings settings(store);
        EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::askFirst);
        ASSERT_TRUE(store.sync());
        EXPECT_EQ(QSettingsStore(path).stringValue(kModeKey), u"askFirst"_s);

        settings.setRecordingMode(MeetingRecordingMode::automatic);
        ASSERT_TRUE(store.sync());
    }
    for (int restart = 0; restart < 2; ++restart) {
        QSettingsStore store(path);
        const StoredMeetingRecordingSettings settings(store);
        EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::automatic) << "restart " << restart;
    }
    EXPECT_EQ(log.count(kLegacyResetLine), 1);
    EXPECT_EQ(QSettingsStore(path).stringValue(kModeKey), u"automatic"_s);
}

// --- The end of the onboarding ---------------------------------------------------------------

// `isEnabled` as the user saw it becomes a stored Boolean unless one is
// stored already; the meeting onboarding is then marked done. A later
// change of the general flag no longer moves `isEnabled`.
TEST(StoredMeetingRecordingSettings, completingOnboardingStoresTheDerivedEnabledValue) {
    struct Case {
        QVariant generalOnboarding;
        QVariant storedEnabled;
        bool enabled;
        bool storesEnabled;
    };
    const QVariant none;
    const std::vector<Case> cases = {
        {QVariant(true), none, false, true},
        {none, none, true, true},
        {QVariant(false), none, true, true},
        // A value that is no Boolean is nothing stored, as at load.
        {QVariant(true), QVariant(u"maybe"_s), false, true},
        {QVariant(true), QVariant(true), true, false},
        {QVariant(false), QVariant(u"false"_s), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("general=" + c.generalOnboarding.toString().toStdString() +
                     " stored=" + c.storedEnabled.toString().toStdString());
        FakeSettingsStore store = migratedStore();
        if (c.generalOnboarding.isValid())
            store.seed(kOnboardingKey, c.generalOnboarding);
        if (c.storedEnabled.isValid())
            store.seed(kEnabledKey, c.storedEnabled);
        StoredMeetingRecordingSettings settings(store);
        ASSERT_EQ(settings.isEnabled(), c.enabled);
        ASSERT_FALSE(settings.hasCompletedOnboarding());
        NotifySpies spies(settings);

        settings.completeOnboarding();
        EXPECT_EQ(settings.isEnabled(), c.enabled);
        EXPECT_TRUE(settings.hasCompletedOnboarding());
        EXPECT_EQ(spies.fired(), QStringList{u"hasCompletedOnboarding"_s});
        EXPECT_EQ(store.writes(), c.storesEnabled ? (QStringList{kEnabledKey, kMeetingOnboardingKey})
                                                  : QStringList{kMeetingOnboardingKey});
        if (c.storesEnabled) {
            EXPECT_EQ(store.values().value(kEnabledKey), QVariant(c.enabled));
            EXPECT_EQ(store.values().value(kEnabledKey).typeId(), QMetaType::Bool);
        } else {
            EXPECT_EQ(store.values().value(kEnabledKey), c.storedEnabled);
        }
        EXPECT_EQ(store.values().value(kMeetingOnboardingKey), QVariant(true));

        // Again: nothing changes, the flag is stored once more.
        spies.clear();
        store.clearLog();
        settings.completeOnboarding();
        EXPECT_TRUE(spies.fired().isEmpty());
        EXPECT_EQ(store.writes(), QStringList{kMeetingOnboardingKey});

        store.seed(kOnboardingKey, !store.boolValue(kOnboardingKey).value_or(false));
        const StoredMeetingRecordingSettings restarted(store);
        EXPECT_EQ(restarted.isEnabled(), c.enabled);
        EXPECT_TRUE(restarted.hasCompletedOnboarding());
    }
}

} // namespace
