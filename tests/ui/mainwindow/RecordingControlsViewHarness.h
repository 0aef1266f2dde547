#pragma once

#include "state/StateHarness.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "ui/mainwindow/RecordingControlsViewModel.h"
#include "ui/view/QuickViewHarness.h"

#include <QQmlComponent>
#include <QUrl>
#include <QVariantMap>

#include <memory>

// One of the recording or model-loading views in a window of its own, over
// the real state and fakes; the properties it is given arrive as initial
// properties. The window goes before the view models.
struct RecordingControlsViewHarness : QuickViewHarness {
    RecordingControlsViewHarness() = default;
    ~RecordingControlsViewHarness() { view.reset(); }

    // `file` as listed in the Ui module ("main/RecordingButton.qml"); `size`
    // resizes the view's root to it, otherwise the view takes the root's size.
    void load(const QString& file, const QVariantMap& properties, QSize size = {}) {
        loadUi(file, properties, size);
    }
    void loadUrl(const QUrl& url, const QVariantMap& properties, QSize size = {}) {
        QuickViewHarness::load(url, properties, size);
    }
    QVariant recordingControls() { return QVariant::fromValue(controls.get()); }

    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeAnnouncer announcer;
    std::unique_ptr<RecordingControlsViewModel> controls =
        std::make_unique<RecordingControlsViewModel>(*state, harness.clock, harness.clock, announcer);
};
