#pragma once

#include "models/ModelCatalogue.h"

#include <QString>

#include <functional>
#include <optional>

class ModelDownloadAnnouncer;
class Workspace;

// Everything a speech model card shows and may do, as the section decides it
// for one model. The card owns no model data: the section hands it a new set
// after every change it observes.
struct ModelCardInputs {
    QString displayName;
    QString modelDescription;
    QString approximateSize;
    // Comes with the program: a chip says so, and it is never deleted.
    bool isBundled = false;
    // The model in use: the in-use mark, and no deletion.
    bool isSelected = false;
    ModelInstallationState installationState;
    // Preformatted; empty when not shown.
    QString downloadSpeed;
    // A partial transfer is kept; only the download button's tooltip changes.
    bool hasRetainedDownload = false;
    // Why the model cannot be used here; it replaces the trailing control and
    // the card then ignores clicks.
    std::optional<QString> unavailableReason;
    // Run for a click on an installed model; never empty.
    std::function<void()> onSelect;
    // Starts, resumes or retries the download; empty when there is none.
    std::function<void()> onDownload;
    // Deletes the installed model; empty when the card offers no deletion.
    std::function<void()> onDelete;
    // Reveals the model's files; empty to open the speech models folder.
    std::function<void()> onShowInFinder;
};

// What every card shares.
struct ModelCardServices {
    // Stops the running install (the speech model manager's cancel).
    std::function<void()> cancelDownload;
    Workspace& workspace;
    // The speech models folder, for a card without a reveal of its own.
    std::function<QString()> speechModelsDirectory;
    // Speaks the downloads' progress, failure and end.
    ModelDownloadAnnouncer& announcer;
};
