// The microphone dropdown and its row over a private PulseAudio daemon.
#include "ui/sidebar/StyledMicrophoneDropdownViewModel.h"

#include "DeviceBench.h"
#include "RegistryHarness.h"
#include "support/PrintTo.h"
#include "support/SpinUntil.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Drives the microphone dropdown through its row, with a real device manager listing sources that
// the bench loads into and unloads from a PulseAudio daemon. The fixture starts with one source,
// "desk", and each test changes the sources, then toggles or picks and compares the rows, the
// checked row and the stored id. The manager's background jobs land in a queue instead of running,
// so a test decides when one runs. A model tester watches the entries throughout and aborts on a
// broken model signal.
class MicrophoneDropdownOnDaemon : public testing::Test, protected RegistryHarness {
protected:
    MicrophoneDropdownOnDaemon() {
        bench.add(DeviceBench::Kind::sineSource, u"desk"_s);
        manager = makeManager(bench.devices(), [this](std::function<void()> job) { queued.push_back(job); });
        row = std::make_unique<StyledMicrophonePickerRowViewModel>(*manager);
        tester = std::make_unique<QAbstractItemModelTester>(dropdown().entries(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
    }
    StyledMicrophoneDropdownViewModel& dropdown() { return *row->dropdown(); }
    // A "|" marks the row with a divider above it, so one list checks both order and grouping:
    // "automatic", "|desk" means the line sits between the two.
    QStringList rowIds() {
        QStringList ids;
        for (const DropdownRow& entry : dropdown().entries()->rows())
            ids.append(entry.dividerAbove ? u"|"_s + entry.rowId : entry.rowId);
        return ids;
    }
    // Asks the model through its role, as a view would; -1 means no row is selected.
    int checkedRow() {
        const DropdownRowListModel& rows = *dropdown().entries();
        for (int at = 0; at < rows.count(); ++at) {
            if (rows.data(rows.index(at), DropdownRowListModel::SelectedRole).toBool())
                return at;
        }
        return -1;
    }

    // Members are destroyed in reverse order: the tester goes before the row that owns its model,
    // the row before the manager it refers to, and the manager before the queue and the bench it
    // uses.
    PulseDeviceBench bench;
    std::vector<std::function<void()>> queued;
    std::unique_ptr<MicrophoneManager> manager;
    std::unique_ptr<StyledMicrophonePickerRowViewModel> row;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

} // namespace

TEST_F(MicrophoneDropdownOnDaemon, aSourceLoadedWhileClosedShowsOnTheNextOpening) {
    EXPECT_EQ(rowIds(), (QStringList{u"automatic"_s, u"|desk"_s}));
    EXPECT_EQ(checkedRow(), 0);
    EXPECT_EQ(dropdown().currentDeviceName(), AudioInputDevice::automatic().name);

    bench.add(DeviceBench::Kind::nullSource, u"headset"_s);
    dropdown().toggleExpanded();
    EXPECT_TRUE(dropdown().isExpanded());
    EXPECT_EQ(rowIds(), (QStringList{u"automatic"_s, u"|desk"_s, u"headset"_s}));

    // Closing lists again too.
    bench.remove(u"desk"_s);
    dropdown().toggleExpanded();
    EXPECT_FALSE(dropdown().isExpanded());
    EXPECT_EQ(rowIds(), (QStringList{u"automatic"_s, u"|headset"_s}));
}

TEST_F(MicrophoneDropdownOnDaemon, theChosenSourceUnloadedShowsTheWarningAndBackHidesIt) {
    QSignalSpy warning(row.get(), &StyledMicrophonePickerRowViewModel::showsWarningChanged);
    dropdown().toggleExpanded();
    // Row 0 is "automatic", so 1 is "desk".
    dropdown().pick(1);
    EXPECT_EQ(settings.stringValue(u"selectedMicrophoneId"_s), u"desk"_s);
    EXPECT_FALSE(dropdown().isExpanded());
    EXPECT_EQ(checkedRow(), 1);
    EXPECT_NE(dropdown().currentDeviceName(), AudioInputDevice::automatic().name);
    EXPECT_FALSE(row->showsWarning());

    bench.remove(u"desk"_s);
    dropdown().toggleExpanded();
    EXPECT_TRUE(row->showsWarning());
    EXPECT_EQ(dropdown().currentDeviceName(), AudioInputDevice::automatic().name);
    // Automatic is shown as the current name but is not checked, because the stored choice is
    // still "desk".
    EXPECT_EQ(checkedRow(), -1);
    EXPECT_EQ(manager->selectedDeviceId(), u"desk"_s);

    bench.add(DeviceBench::Kind::sineSource, u"desk"_s);
    // The dropdown is open here, so this closes it, and the listing on closing finds "desk" again.
    dropdown().toggleExpanded();
    EXPECT_FALSE(row->showsWarning());
    EXPECT_EQ(checkedRow(), 1);
    // One change when the warning appears and one when it goes.
    EXPECT_EQ(warning.count(), 2);
}

TEST_F(MicrophoneDropdownOnDaemon, twoSourcesOfOneNameAreTwoRowsToldApartById) {
    bench.daemon().loadModule(u"module-null-source"_s,
                              {u"source_name=left"_s, u"description=Twin"_s});
    bench.daemon().loadModule(u"module-null-source"_s,
                              {u"source_name=right"_s, u"description=Twin"_s});
    // These modules are loaded directly on the daemon, so wait until the snapshot holds "desk" and
    // both twins.
    ASSERT_TRUE(spinUntil([&] { return bench.devices().snapshot().sources.size() >= 3; }));
    dropdown().toggleExpanded();
    ASSERT_EQ(rowIds(), (QStringList{u"automatic"_s, u"|desk"_s, u"left"_s, u"right"_s}));
    EXPECT_EQ(dropdown().entries()->rows()[2].name, dropdown().entries()->rows()[3].name);
    dropdown().pick(3);
    EXPECT_EQ(checkedRow(), 3);
    EXPECT_EQ(manager->selectedDeviceId(), u"right"_s);

    dropdown().toggleExpanded();
    dropdown().pick(0);
    EXPECT_EQ(settings.stringValue(u"selectedMicrophoneId"_s), u"automatic"_s);
    EXPECT_EQ(checkedRow(), 0);
}

// A background listing started before a click gives way to the click's own.
TEST_F(MicrophoneDropdownOnDaemon, comingOnScreenRefreshesInTheBackgroundAndAClickWins) {
    row->appeared();
    ASSERT_EQ(queued.size(), 1u);
    dropdown().toggleExpanded();
    // Run only after the click has listed, so the older job finishes last.
    queued.front()();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(rowIds(), (QStringList{u"automatic"_s, u"|desk"_s}));
}
