/*
 * Holds the process's one notifier, built on first use.
 */
#include "models/ModelSelectionNotifier.h"

ModelSelectionNotifier& ModelSelectionNotifier::shared() {
    static ModelSelectionNotifier notifier;
    return notifier;
}
