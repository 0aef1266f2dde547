/*
 * Passes the installed question on to the file store, afresh on each call.
 */
#include "speakers/store/OnnxSpeakerModelInstallation.h"

#include "speakers/store/OnnxSpeakerModelFiles.h"

bool OnnxSpeakerModelInstallation::isInstalled() const { return m_files.isInstalledAndVerified(); }
