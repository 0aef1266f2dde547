// The status item as a StatusNotifierItem desktop sees it: the item runs in
// a program of its own on a private X server and session bus, where this
// test serves the StatusNotifierWatcher and plays the host that shows the
// item and its dbusmenu.
#include "support/FakeStatusNotifierPanel.h"
#include "support/HangBound.h"
#include "support/PrintTo.h"
#include "support/PrivateDBus.h"
#include "support/PrivateDesktopSession.h"
#include "support/PrivateXvfb.h"
#include "support/RequiredTools.h"
#include "support/SpinUntil.h"

#include <QColor>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QStringList>

#include <csignal>
#include <memory>
#include <vector>

#include <sys/prctl.h>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// One rendering of a StatusNotifierItem pixmap: ARGB32 in network order.
struct ItemPixmap {
    int width = 0;
    int height = 0;
    // Four bytes for each pixel, alpha first, then red, green and blue, row after row without
    // padding.
    QByteArray bytes;

    // The point must lie inside the image. For (18, 18) at a width of 36 the offset is (18 * 36 +
    // 18) * 4 = 2664: alpha is there, and red, green and blue are the three bytes after it.
    QColor pixel(int x, int y) const {
        const qsizetype at = (static_cast<qsizetype>(y) * width + x) * 4;
        // QByteArray holds plain chars, which may be signed; without the casts a value above 127
        // could reach QColor as a negative number. QColor takes alpha last, although it comes
        // first in the bytes.
        return QColor(static_cast<uchar>(bytes[at + 1]), static_cast<uchar>(bytes[at + 2]),
                      static_cast<uchar>(bytes[at + 3]), static_cast<uchar>(bytes[at]));
    }
};

// Reads an array of structures, each with a width, a height and the bytes. A QDBusArgument is a
// cursor that each read moves on, so the begin and end calls have to match the nesting of the
// data. It is left just after the array, which lets a caller read on, as the tool tip needs.
std::vector<ItemPixmap> readPixmaps(const QDBusArgument& argument) {
    std::vector<ItemPixmap> pixmaps;
    argument.beginArray();
    while (!argument.atEnd()) {
        ItemPixmap pixmap;
        argument.beginStructure();
        argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
        argument.endStructure();
        pixmaps.push_back(pixmap);
    }
    argument.endArray();
    return pixmaps;
}

// For a property whose whole value is such an array; it arrives still packed as a QDBusArgument.
std::vector<ItemPixmap> readPixmaps(const QVariant& value) {
    return readPixmaps(qvariant_cast<QDBusArgument>(value));
}

// The status item's program, with its printed lines read as they come while
// this test's event loop serves the watcher.
class StatusItemProgram {
public:
    // Does not wait for the program to come up; a caller learns that from its first line. The
    // display and the bus have to outlive this object, since the program lives on them.
    StatusItemProgram(const PrivateXvfb& display, const PrivateDBus& bus, const QStringList& arguments = {}) {
        m_process.setProcessEnvironment(privateDesktopEnvironment(display, bus));
        // Passes the program's error output through to the test's own, so messages can be seen and
        // do not mix with the lines that nextLine reads.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Runs in the child between fork and exec. The kernel then sends the program SIGTERM when
        // the parent that started it dies, so a crashed test leaves nothing running.
        m_process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_process.start(QStringLiteral(STATUS_ITEM_CHILD_PATH), arguments);
    }
    ~StatusItemProgram() {
        // The end of its standard input is what tells the program to quit. It gets a bounded time
        // to do so by itself and is killed only after that.
        m_process.closeWriteChannel();
        if (!spinUntil([&] { return m_process.state() == QProcess::NotRunning; }))
            m_process.kill();
        // Needed after a kill too, because kill() returns before the process has ended.
        m_process.waitForFinished(kHangBoundMs);
    }
    StatusItemProgram(const StatusItemProgram&) = delete;
    StatusItemProgram& operator=(const StatusItemProgram&) = delete;

    // The next line; empty when the program ended or a hang bound passed.
    QString nextLine() {
        // Waits with the event loop running. The program may itself be waiting for an answer from
        // the watcher, which this thread serves, and a blocking read would stall both.
        if (!spinUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }))
            return {};
        // Asked again because the wait also ends when the program does, and a program that has
        // ended may still have left a full line to read.
        return m_process.canReadLine() ? QString::fromUtf8(m_process.readLine().trimmed()) : QString();
    }
    // The newline completes the command: the program collects its input until it finds one.
    // QProcess only queues the bytes here, and they go out while nextLine or spinUntil runs the
    // event loop.
    void send(const QString& command) { m_process.write((command + u'\n').toUtf8()); }

private:
    QProcess m_process;
};

class StatusNotifierItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        REQUIRE_NOTHING_MISSING(firstMissingTool({u"Xvfb"_s, u"dbus-daemon"_s}));
        // Display and bus are new for every test, so neither the user's desktop nor an earlier
        // test can answer the item.
        display = std::make_unique<PrivateXvfb>();
        bus = std::make_unique<PrivateDBus>(PrivateDBus::Services::none);
    }
    // The item's program on a desktop whose panel shows items; its bus name.
    QString startOnPanel(const QStringList& arguments = {}) {
        // The watcher must be on the bus before the program starts, as the program prints right
        // away whether it found a place for its item. Failure comes back as an empty name, since a
        // method that returns a value cannot use ASSERT; the callers assert on it.
        watcher = std::make_unique<FakeStatusNotifierWatcher>(bus->address(), true);
        program = std::make_unique<StatusItemProgram>(*display, *bus, arguments);
        if (program->nextLine() != u"available=1"_s)
            return {};
        // The printed line and the registration come by different ways, so the line may be read
        // before the watcher has taken in the item.
        if (!spinUntil([&] { return !watcher->items.isEmpty(); }))
            return {};
        return watcher->items.front();
    }

    // Members are destroyed in reverse order: the program ends first, then the watcher goes, then
    // the bus and the display that both of the programs' connections need.
    std::unique_ptr<PrivateXvfb> display;
    std::unique_ptr<PrivateDBus> bus;
    std::unique_ptr<FakeStatusNotifierWatcher> watcher;
    std::unique_ptr<StatusItemProgram> program;
};

} // namespace

TEST_F(StatusNotifierItemTest, registersWithTheWatcherWithItsToolTipAndImage) {
    const QString service = startOnPanel({u"--dark"_s});
    ASSERT_FALSE(service.isEmpty());
    StatusNotifierHost host(bus->address(), service);
    EXPECT_EQ(host.itemProperty(u"Title"_s).toString(), u"Murmurscribe"_s);
    const auto toolTip = qvariant_cast<QDBusArgument>(host.itemProperty(u"ToolTip"_s));
    QString iconName, title, description;
    // The structure holds an icon name, pixmaps, a title and a description. They can only be read
    // in that order, so the first two are read just to get to the title.
    toolTip.beginStructure();
    toolTip >> iconName;
    (void)readPixmaps(toolTip);
    toolTip >> title >> description;
    toolTip.endStructure();
    EXPECT_EQ(title, u"Murmurscribe"_s);

    const std::vector<ItemPixmap> pixmaps = readPixmaps(host.itemProperty(u"IconPixmap"_s));
    ASSERT_FALSE(pixmaps.empty());
    // Collected in the order sent, so the comparison at the end fixes the order of the sizes as
    // well as the sizes.
    QList<int> widths;
    for (const ItemPixmap& pixmap : pixmaps) {
        SCOPED_TRACE(pixmap.width);
        // Asserted before pixel() is used, which works out its offsets from the width alone. A
        // rendering of 18 by 18 must have 1296 bytes.
        ASSERT_EQ(pixmap.bytes.size(), qsizetype(pixmap.width) * pixmap.height * 4);
        EXPECT_EQ(pixmap.width, pixmap.height);
        widths.append(pixmap.width);
        // Light on the dark scheme, on transparency.
        EXPECT_GT(pixmap.pixel(pixmap.width / 2, pixmap.height / 2).lightness(), 200);
        EXPECT_EQ(pixmap.pixel(0, 0).alpha(), 0);
    }
    EXPECT_EQ(widths, QList<int>({18, 36}));
}

TEST_F(StatusNotifierItemTest, theHostOpeningTheMenuRebuildsItBeforeItReadsTheLayout) {
    const QString service = startOnPanel();
    ASSERT_FALSE(service.isEmpty());
    StatusNotifierHost host(bus->address(), service);
    ASSERT_EQ(host.menuPath(), u"/MenuBar"_s);
    const MenuNode before = host.layout();
    ASSERT_EQ(before.children.size(), 1u);
    EXPECT_EQ(before.children.front().label(), u"Before opening"_s);

    // The second round shows that the menu is rebuilt at each opening and not just at the first.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE(opening);
        // In dbusmenu the id 0 is the root, so this announces the opening of the whole menu.
        ASSERT_TRUE(host.aboutToShow(0));
        // The program prints this from the hook that rebuilds the menu. Reading exactly this line
        // in each round also shows that the layout request of the round before caused no further
        // opening.
        EXPECT_EQ(program->nextLine(), u"opened %1"_s.arg(opening));
        const MenuNode menu = host.layout();
        ASSERT_EQ(menu.children.size(), 5u);
        const MenuNode& opened = menu.children[0];
        EXPECT_EQ(opened.label(), u"Opened %1"_s.arg(opening));
        // A dbusmenu shortcut is a list of key presses, each of them a list of modifiers and a
        // key, hence the nested lists.
        const QList<QStringList> controlQ {{u"Control"_s, u"Q"_s}};
        EXPECT_EQ(readShortcut(opened.properties.value(u"shortcut"_s)), controlQ);
        EXPECT_FALSE(opened.properties.contains(u"toggle-type"_s));
        EXPECT_EQ(menu.children[1].properties.value(u"type"_s).toString(), u"separator"_s);
        const MenuNode& version = menu.children[2];
        EXPECT_EQ(version.label(), u"Version 1 (2)"_s);
        // dbusmenu lets a property be left out when it has its default, and enabled defaults to
        // true. Falling back to true here makes a missing property fail the check.
        EXPECT_EQ(version.properties.value(u"enabled"_s, true).toBool(), false);

        const MenuNode& microphones = menu.children[3];
        EXPECT_EQ(microphones.label(), u"Select Microphone"_s);
        EXPECT_EQ(microphones.properties.value(u"children-display"_s).toString(), u"submenu"_s);
        ASSERT_EQ(microphones.children.size(), 3u);
        const MenuNode& automatic = microphones.children[0];
        EXPECT_EQ(automatic.label(), u"Automatic"_s);
        EXPECT_EQ(automatic.properties.value(u"toggle-type"_s).toString(), u"checkmark"_s);
        EXPECT_EQ(automatic.properties.value(u"toggle-state"_s).toInt(), 1);
        EXPECT_EQ(microphones.children[1].properties.value(u"type"_s).toString(), u"separator"_s);
        EXPECT_FALSE(microphones.children[2].properties.contains(u"toggle-type"_s));

        const QList<QStringList> controlShiftUp {{u"Control"_s, u"Shift"_s, u"Up"_s}};
        EXPECT_EQ(readShortcut(menu.children[4].properties.value(u"shortcut"_s)), controlShiftUp);
    }
}

TEST_F(StatusNotifierItemTest, aRowTheHostClicksRunsItsAction) {
    const QString service = startOnPanel();
    ASSERT_FALSE(service.isEmpty());
    StatusNotifierHost host(bus->address(), service);
    ASSERT_TRUE(host.aboutToShow(0));
    ASSERT_EQ(program->nextLine(), u"opened 1"_s);
    const MenuNode menu = host.layout();
    ASSERT_EQ(menu.children.size(), 5u);
    const MenuNode* microphones = menu.child(u"Select Microphone"_s);
    ASSERT_NE(microphones, nullptr);
    ASSERT_EQ(microphones->children.size(), 3u);

    // A device name with the marks of mnemonics reads as it is: dbusmenu's
    // "_" escaped, and Qt's "&" turned into a mnemonic on the "&" itself.
    EXPECT_EQ(microphones->children[2].label(), u"R_&D__Mic"_s);
    // Hosts announce the menu open after reading it; that rebuilds nothing,
    // so the rows' ids the host holds stay good.
    ASSERT_EQ(host.callMenu(u"Event"_s, {0, u"opened"_s, QVariant::fromValue(QDBusVariant(0)), 0u}).type(),
              QDBusMessage::ReplyMessage);
    ASSERT_TRUE(host.click(microphones->children[2].id));
    // The action prints the title it was given, so the marks added for the label on the bus have
    // not changed the entry itself.
    EXPECT_EQ(program->nextLine(), u"chose R&D_Mic"_s);
    // Uses an id from the same reading of the layout, which must still be good after the first
    // click.
    ASSERT_TRUE(host.click(menu.children[0].id));
    EXPECT_EQ(program->nextLine(), u"chose Opened 1"_s);
}

TEST_F(StatusNotifierItemTest, announcesEachNewImageToTheHost) {
    const QString service = startOnPanel();
    ASSERT_FALSE(service.isEmpty());
    StatusNotifierHost host(bus->address(), service);
    DBusSignalCounter newIcons;
    // Connected before the first change, because a D-Bus signal is not kept for those who
    // subscribe later.
    ASSERT_TRUE(host.connectNewIcon(newIcons));
    // Reads the 36 pixel rendering afresh at each call and returns its centre and a point nearer
    // the corner. The second point tells the shapes apart: the larger square of "mark" covers (10,
    // 10), while the smaller one of "checkmark" does not reach it. Two invalid colours mean that
    // no rendering had that width.
    const auto centreOfLargest = [&host] {
        const std::vector<ItemPixmap> pixmaps = readPixmaps(host.itemProperty(u"IconPixmap"_s));
        for (const ItemPixmap& pixmap : pixmaps) {
            if (pixmap.width == 36)
                return std::pair(pixmap.pixel(18, 18), pixmap.pixel(10, 10));
        }
        return std::pair(QColor(), QColor());
    };
    const auto [markCentre, markEdge] = centreOfLargest();
    // An invalid QColor counts as black with full alpha and would pass both checks that follow, so
    // it has to be ruled out first.
    ASSERT_TRUE(markCentre.isValid());
    // Dark on the light scheme.
    EXPECT_LT(markCentre.lightness(), 60);
    EXPECT_GT(markEdge.alpha(), 0);

    program->send(u"checkmark"_s);
    ASSERT_EQ(program->nextLine(), u"image checkmark"_s);
    // The printed line comes through a pipe and the signal over the bus, so having read the one
    // does not mean that the other has arrived.
    ASSERT_TRUE(spinUntil([&] { return newIcons.count >= 1; }));
    const auto [checkCentre, checkEdge] = centreOfLargest();
    EXPECT_GT(checkCentre.alpha(), 0);
    EXPECT_EQ(checkEdge.alpha(), 0);

    program->send(u"mark"_s);
    ASSERT_EQ(program->nextLine(), u"image mark"_s);
    // The counter is never reset, so going back to the first image has to raise it further.
    ASSERT_TRUE(spinUntil([&] { return newIcons.count >= 2; }));
    EXPECT_GT(centreOfLargest().second.alpha(), 0);
}

// No watcher, or a watcher with no host, and no XEmbed tray on the display:
// there is no item, and the menu is still kept.
TEST_F(StatusNotifierItemTest, withoutAHostTheItemIsUnavailable) {
    // The round without a watcher has to come first, since the watcher made in the other one stays
    // on the bus until the test ends.
    for (const bool watcherRuns : {false, true}) {
        SCOPED_TRACE(watcherRuns);
        if (watcherRuns)
            watcher = std::make_unique<FakeStatusNotifierWatcher>(bus->address(), false);
        {
            // The block ends the program before the watcher's list is read. Its destructor runs
            // the event loop while it waits, which gives the watcher the chance to take in a
            // registration, if one was sent.
            StatusItemProgram lonely(*display, *bus);
            EXPECT_EQ(lonely.nextLine(), u"available=0"_s);
        }
        if (watcher) {
            EXPECT_TRUE(watcher->items.isEmpty());
        }
    }
}

