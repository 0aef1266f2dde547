#pragma once

#include "state/StateHarness.h"
#include "fakes/import/FakeMediaImportControl.h"
#include "fakes/platform/FakeAnnouncer.h"
#include "fakes/platform/FakeDialogService.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "ui/design/VoiceOverStateAnnouncer.h"
#include "ui/mainwindow/ImportAdmissionViewModel.h"
#include "ui/view/QuickViewHarness.h"

#include <QUrl>
#include <QVariantMap>

#include <memory>

// One of the import views in a window of its own, over the admission view
// model with the state, import, dialogs and announcer as fakes. The window
// goes before the view model.
struct ImportAdmissionViewHarness : QuickViewHarness {
    // `file` as listed in the Ui module ("main/ImportDropArea.qml").
    ImportAdmissionViewHarness(const QString& file, QVariantMap properties, QSize size = {},
                               bool importAvailable = true) {
        imports.available = importAvailable;
        admission = std::make_unique<ImportAdmissionViewModel>(
            *state, imports, harness.settings, harness.clock, dialogs, voiceOver,
            ImportAdmissionViewModel::Hooks{
                .isShowingOnboarding = [this] { return onboarding; },
                .showHomeList = [] {},
                .isLibraryInFallbackState = [] { return false; },
            });
        properties.insert(QStringLiteral("viewModel"), QVariant::fromValue(admission.get()));
        loadUi(file, properties, size);
    }
    ~ImportAdmissionViewHarness() { view.reset(); }

    // The drop and import lines, in order.
    QStringList importLines() const {
        QStringList lines = log.lines();
        lines.removeIf([](const QString& line) { return !line.startsWith(u"[Drop]") && !line.startsWith(u"[Import]"); });
        return lines;
    }

    TempDir folder;
    StateHarness harness;
    std::unique_ptr<VirevidState> state = harness.makeState();
    FakeMediaImportControl imports;
    FakeDialogService dialogs;
    FakeAnnouncer announcer;
    VoiceOverStateAnnouncer voiceOver{announcer, harness.clock};
    bool onboarding = false;
    LogCapture log;
    std::unique_ptr<ImportAdmissionViewModel> admission;
};
