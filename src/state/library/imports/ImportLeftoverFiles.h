#pragma once

#include "library/receipts/OwnedAudioImportReceipt.h"

#include <QString>
#include <QUuid>

#include <optional>

class FileOps;
struct ReferencedMedia;

// The files media import leaves in the library's Imported audio folder and
// the clean-ups of those left behind. Only names of the import's own fixed
// patterns are touched; items are judged by lstat, so a symbolic link is
// never followed, and every removal goes through the verified folder. Log
// lines carry file names and redacted paths (`homePath`). Any thread.

inline constexpr auto kImportQuarantineFolderName = u".ImportQuarantine";
// Residue and, in the user's clean-up, derivatives younger than this stay.
inline constexpr double kStaleImportResidueAgeSeconds = 86'400.0;

// ".audio-import-" + the import id in lower case + ".partial".
QString stagedPartialFileName(const QUuid& importID);

// The fingerprint of a staged file: its name, size and SHA-256, staged at
// `now`. Reads the whole file. Throws StagedAudioReceiptError.
OwnedAudioImportReceipt makeStagedAudioReceipt(const QString& path, double now, FileOps& ops,
                                               const QString& homePath);

// Moves the partial copy of the import out of the way, into the folder's
// ".ImportQuarantine", instead of deleting it. Does nothing when there is no
// partial copy; a failure is logged and leaves it where it was.
void quarantinePartialAudioImport(const QUuid& importID, const QString& folder, FileOps& ops,
                                  const QString& homePath);

// Removes extracted audio and thumbnails of notes that no longer exist and
// that nothing references by path or file name; with a cutoff only those
// last modified before it (seconds since 1970). The bytes freed.
qint64 sweepOrphanedVideoDerivatives(const QString& folder, const ReferencedMedia& referenced,
                                     std::optional<double> cutoff, FileOps& ops, const QString& homePath);

// Removes partial copies, quarantined copies and temporary extraction
// outputs last modified more than a day before `now`. The bytes freed.
qint64 removeStaleImportResidue(const QString& folder, double now, FileOps& ops, const QString& homePath);
