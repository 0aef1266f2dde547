// 10,000 rows of the design kit's components (a chip, a secondary button and
// a transcript text with its playing band) in a list scrolled step by step
// offscreen: the time of each frame, from the scroll to the frame's swap,
// its median and 99th percentile, and the worst frame's own work, each aimed
// at 16 ms at most.
#include "BenchSmoke.h"
#include "FrameGoals.h"
#include "FrameTimings.h"
#include "ui/qml/design/WindowAppearance.h"

#include "platform/appearance/AccessibilityDisplaySettings.h"
#include "platform/appearance/DesktopAppearance.h"
#include "platform/settings/SettingsStore.h"
#include "ui/design/ThemeManager.h"

#include <QAbstractListModel>
#include <QGuiApplication>
#include <QMap>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

// The modules are linked in statically, so the program has to import their plugins by name; the
// list's own `import Murmurscribe.Design` relies on this.
Q_IMPORT_QML_PLUGIN(Murmurscribe_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Murmurscribe_ViewModelsPlugin)

using namespace Qt::Literals::StringLiterals;

namespace {

// Set before main runs, which works because the smoke mode is read from the environment and not
// from arguments.
const int kRowCount = bench::sized(10'000, 100);
const int kSteps = bench::sized(600, 5);
// Against rows of 120 px, a step of 37 px brings in a new row about every third or fourth frame;
// the full 600 steps cover 22,200 px, or 185 rows.
constexpr double kStepPixels = 37;
constexpr double kFrameGoalMs = 16;

// Makes each row's values when asked and stores none, so the model's size costs no memory.
class Rows final : public QAbstractListModel {
public:
    enum Role { ChipRole = Qt::UserRole + 1, TranscriptRole };
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kRowCount; }
    QVariant data(const QModelIndex& index, int role) const override {
        switch (role) {
        // Rows 0, 3, 6 and so on say "Imported" and the rest "Recorded", so a reused delegate may
        // have to change its chip.
        case ChipRole: return index.row() % 3 ? u"Recorded"_s : u"Imported"_s;
        case TranscriptRole:
            return u"Note %1: we agreed to move the release to Thursday and to write the notes up before the "
                   "review, so that everyone has read them."_s.arg(index.row());
        default: return {};
        }
    }
    // These names must match the delegate's required properties, which the view fills from the
    // roles.
    QHash<int, QByteArray> roleNames() const override { return {{ChipRole, "chip"}, {TranscriptRole, "transcript"}}; }
};

// Keeps settings in memory only, so each run starts from an empty store and the user's settings
// are neither read nor changed.
class StaticSettings final : public SettingsStore {
public:
    ReadState readState() const override { return ReadState::read; }
    bool contains(const QString& key) const override { return m_values.contains(key); }
    QVariant value(const QString& key) const override { return m_values.value(key); }
    void setValue(const QString& key, const QVariant& value) override { m_values.insert(key, value); }
    void remove(const QString& key) override { m_values.remove(key); }
    QStringList allKeys() const override { return m_values.keys(); }
    bool sync() override { return true; }

private:
    QMap<QString, QVariant> m_values;
};

class LightDesktop final : public DesktopAppearance {
public:
    bool prefersDark() const override { return false; }
};

// With reuseItems a row that leaves the view is given new data instead of being rebuilt. The 900
// px view touches at least eight rows, so two or more with a playing band (every fourth row) are
// in sight. The jump in main repeats the row height of 120, so change both together.
const QByteArray kList = R"(
import QtQuick
import Murmurscribe.Design
ListView {
    id: list
    required property var rows
    width: 720; height: 900
    model: rows
    reuseItems: true
    delegate: Item {
        id: row
        required property int index
        required property string chip
        required property string transcript
        width: ListView.view.width
        height: 120
        MurmurChip { x: 16; y: 12; text: row.chip }
        SecondaryButton { x: 600; y: 8; size: PrimaryButton.Compact; surface: SecondaryButton.Card; text: "Copy" }
        TranscriptTextView {
            x: 16; y: 40; width: 560
            transcript: row.transcript
            playbackStart: row.index % 4 === 0 ? 8 : 0
            playbackEnd: row.index % 4 === 0 ? 60 : 0
        }
    }
}
)";

} // namespace

int main(int argc, char** argv) {
    const bench::MachineLoad load;
    // Must come before the application object, because Qt chooses its platform while constructing
    // it.
    bench::useOffscreenSoftwareFrames();
    QGuiApplication app(argc, argv);

    StaticSettings settings;
    LightDesktop desktop;
    DefaultAccessibilityDisplaySettings display;
    ThemeManager theme(settings, desktop);
    Rows rows;

    QQuickView view;
    view.engine()->addImportPath(u"qrc:/"_s);
    WindowAppearance::installFollowingTheme(view, theme, display);
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    QQmlComponent component(view.engine());
    component.setData(kList, QUrl(u"qrc:/bench/List.qml"_s));
    // `rows` is a required property, so it has to be passed at creation; setting it afterwards
    // would be too late.
    std::unique_ptr<QObject> root(component.createWithInitialProperties(
        {{u"rows"_s, QVariant::fromValue(static_cast<QObject*>(&rows))}}));
    auto* list = qobject_cast<QQuickItem*>(root.get());
    // Also catches a failed creation, since the cast of a null root gives null.
    if (!list) {
        std::fprintf(stderr, "cannot load the list: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    // The view owns the root from here on, hence the release(); `list` stays a plain pointer into
    // it.
    view.setContent(QUrl(), &component, root.release());
    view.show();

    bench::FrameClock clock(view);
    // Lets the window's first frame pass, so that its setup is not charged to the first scroll
    // step.
    clock.waitForFrame(2000);

    // A change whose frame never came counts as one that took the whole wait.
    std::vector<double> cpu;
    // Adds to `cpu` itself but leaves `frames` to the caller, so each result must be pushed there
    // to keep the two lists in step.
    const auto measure = [&clock, &cpu](const std::function<void()>& change) {
        const double ms = clock.measure(change).value_or(1000.0);
        cpu.push_back(clock.lastCpuMs());
        return ms;
    };
    std::vector<double> frames;
    frames.reserve(kSteps);
    // Starts at 1 because the list already stands at 0: setting that again would change nothing to
    // draw.
    for (int step = 1; step <= kSteps; ++step)
        frames.push_back(measure([&] { list->setProperty("contentY", step * kStepPixels); }));
    // One jump to the far end of the 10,000 rows.
    const double jump = measure([&] { list->setProperty("contentY", 120.0 * (kRowCount - 10)); });
    // The full run's target is 120 * 9,990 = 1,198,800 px, which leaves ten rows (1200 px) for a
    // view of 900 px, so the jump stays within the content.
    frames.push_back(jump);

    std::printf("design list, %d rows, %d scroll frames of %.0f px and a jump to the end (software renderer, "
                "offscreen):\n",
                kRowCount, kSteps, kStepPixels);
    bench::report("scrolling and the jump", frames);
    std::printf("  jump to the end: %.2f ms; rows in the list: %d\n", jump, list->property("count").toInt());
    const bool met = bench::reportFrameGoals("scrolling", frames, &cpu, kFrameGoalMs);
    return bench::timedGoalHolds(met) ? 0 : 1;
}
