/*
 * Asks the store to check its own model directory against the pinned spec.
 */
#include "speakers/Nemotron3SpeakerModelInstallation.h"

#include "speakers/store/Nemotron3ModelStore.h"

// The store is held by reference and must outlive this object.
Nemotron3SpeakerModelInstallation::Nemotron3SpeakerModelInstallation(Nemotron3ModelStore& store,
                                                                     std::optional<Nemotron3ModelSpec> spec)
    : m_store(store), m_spec(std::move(spec)) {}

bool Nemotron3SpeakerModelInstallation::isInstalled() const {
    return m_spec && m_store.isInstalledAndVerified(m_store.modelDirectory(), *m_spec);
}
