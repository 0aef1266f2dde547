// The stored meeting recording settings: what a fresh installation gets,
// how stored and mistyped values read, how every assignment is published
// and stored, and which detection intervals are usable.
#include "meeting/settings/StoredMeetingRecordingSettings.h"

#include "fakes/platform/FakeSettingsStore.h"
#include "support/PrintTo.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QStringList>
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
    };
    return settings;
}

// One spy on the NOTIFY signal of every property, so a test sees both the
// signal it expects and any it does not.
class NotifySpies {
public:
    explicit NotifySpies(StoredMeetingRecordingSettings& settings) {
        const QMetaObject* meta = settings.metaObject();
        for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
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
    const StoredMeetingRecordingSettings settings(store);
    for (const BoolSetting& setting : boolSettings())
        EXPECT_EQ((settings.*setting.read)(), setting.freshValue) << setting.property;
    EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::askFirst);
    EXPECT_EQ(settings.recordingModeRawText(), u"askFirst"_s);
    EXPECT_EQ(settings.detectionInterval(), 2.0);
    // Loading stores nothing, not even the defaults it derived.
    EXPECT_TRUE(store.writes().isEmpty());
    EXPECT_TRUE(store.values().isEmpty());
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
        FakeSettingsStore store;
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
        FakeSettingsStore store;
        const auto seed = [&](const QString& key, const QVariant& value) {
            store.seed(key, asText ? QVariant(value.toString()) : value);
        };
        seed(kOnboardingKey, false);
        for (const BoolSetting& setting : boolSettings())
            seed(setting.key, !setting.freshValue);
        seed(kModeKey, u"manual"_s);
        seed(kIntervalKey, 0.75);

        const StoredMeetingRecordingSettings settings(store);
        for (const BoolSetting& setting : boolSettings())
            EXPECT_EQ((settings.*setting.read)(), !setting.freshValue) << setting.property << " text=" << asText;
        EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::manual);
        EXPECT_EQ(settings.detectionInterval(), 0.75);
        EXPECT_TRUE(store.writes().isEmpty());
    }
}

TEST(StoredMeetingRecordingSettings, everyRawModeReadsAsItsMode) {
    for (MeetingRecordingMode mode :
         {MeetingRecordingMode::askFirst, MeetingRecordingMode::automatic, MeetingRecordingMode::manual}) {
        FakeSettingsStore store;
        store.seed(kModeKey, rawText(mode));
        const StoredMeetingRecordingSettings settings(store);
        EXPECT_EQ(settings.recordingMode(), mode) << rawText(mode).toStdString();
        EXPECT_EQ(meetingRecordingModeFromRaw(rawText(mode)), mode);
    }
}

// A value that does not read as its type is absent: the default applies and
// the stored value is left as it is.
TEST(StoredMeetingRecordingSettings, mistypedValuesFallBackToTheDefaults) {
    FakeSettingsStore store;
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
    store.seed(kIntervalKey, u"fast"_s);
    const QMap<QString, QVariant> before = store.values();

    const StoredMeetingRecordingSettings settings(store);
    for (const BoolSetting& setting : boolSettings())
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
        FakeSettingsStore store;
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
        FakeSettingsStore store;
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
    FakeSettingsStore store;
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
    FakeSettingsStore store;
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
    FakeSettingsStore store;
    StoredMeetingRecordingSettings settings(store);
    NotifySpies spies(settings);

    settings.setRecordingMode(MeetingRecordingMode::automatic);
    EXPECT_EQ(settings.recordingMode(), MeetingRecordingMode::automatic);
    EXPECT_EQ(spies.fired(), QStringList{u"recordingMode"_s});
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
    EXPECT_EQ(spies.fired(), QStringList{u"recordingMode"_s});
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
    FakeSettingsStore store;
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
        FakeSettingsStore store;
        store.seed(kIntervalKey, value);
        const StoredMeetingRecordingSettings settings(store);
        EXPECT_EQ(settings.detectionInterval(), 2.0) << value.toString().toStdString();
        EXPECT_TRUE(store.writes().isEmpty());
    }

    // Any positive, finite number is the user's.
    for (const QVariant& value : {QVariant(0.001), QVariant(u"30"_s), QVariant(3600)}) {
        FakeSettingsStore store;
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
        FakeSettingsStore store;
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

} // namespace
