#pragma once

#include "audio/decode/AudioFileDecoder.h"
#include "audio/normalize/NormalizedAudioSource.h"
#include "core/LinuxFileOps.h"
#include "fakes/core/FakeClock.h"
#include "fakes/platform/FakeTemporaryFolders.h"
#include "fakes/platform/FakeVolumeCapacity.h"
#include "platform/media/FfmpegMediaDecoder.h"
#include "support/TempDir.h"

#include <QDateTime>
#include <QDir>
#include <QString>
#include <QStringList>

// The real decoders and normaliser a note's run reads its audio through,
// the normaliser writing its copies into a private temporary folder. A
// scene derives from it so that these outlive whatever it hands them to.
struct RealAudioPipeline {
    QString normalizedFolder() const {
        return normalizedRoot.path() + QStringLiteral("/Murmurscribe-NormalizedAudio-v1");
    }
    // The normalised copies, finished or partial, still in the folder.
    QStringList normalizedLeftovers() const {
        return QDir(normalizedFolder())
            .entryList({QStringLiteral("normalized-*"), QStringLiteral(".normalized-*")}, QDir::Files | QDir::Hidden);
    }

    TempDir normalizedRoot;
    FakeTemporaryFolders normalizedFolders{normalizedRoot.path()};
    FakeVolumeCapacity capacity;
    FakeClock normalizerClock{static_cast<double>(QDateTime::currentSecsSinceEpoch())};
    AudioFileDecoder decoder{FfmpegMediaDecoder::shared(), LinuxFileOps::shared()};
    NormalizedAudioSource normalizer{FfmpegMediaDecoder::shared(), LinuxFileOps::shared(), normalizedFolders, capacity,
                                     normalizerClock};
};
