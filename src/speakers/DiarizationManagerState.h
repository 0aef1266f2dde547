#pragma once

#include <QString>
#include <QtGlobal>

// The published state of the diarization manager. Only the payload members of
// the current kind carry meaning; the others keep their defaults so that two
// states compare equal exactly when kind and payload are equal.
struct DiarizationManagerState {
    enum class Kind { idle, downloadingModels, extractingModels, preparingModels, diarizing, failed };

    Kind kind = Kind::idle;
    // downloadingModels and diarizing.
    double progress = 0;
    // downloadingModels.
    qint64 totalBytes = 0;
    // failed: the user text.
    QString message;

    static DiarizationManagerState idle() { return {}; }
    static DiarizationManagerState downloadingModels(double progress, qint64 totalBytes) {
        return {Kind::downloadingModels, progress, totalBytes, {}};
    }
    static DiarizationManagerState extractingModels() { return {Kind::extractingModels, 0, 0, {}}; }
    static DiarizationManagerState preparingModels() { return {Kind::preparingModels, 0, 0, {}}; }
    static DiarizationManagerState diarizing(double progress) { return {Kind::diarizing, progress, 0, {}}; }
    static DiarizationManagerState failed(const QString& message) { return {Kind::failed, 0, 0, message}; }

    bool operator==(const DiarizationManagerState&) const = default;
};
