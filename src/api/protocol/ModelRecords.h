#pragma once

#include "api/protocol/HistoryRecords.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

// The records of the model and language methods and of "transcribe": what
// their params hold and what their results carry. Readers return none for a
// record that is not an object, lacks a required field or holds a value of
// the wrong type; unknown keys are ignored.

// The result of "models.select" and "language.select".
struct APIOKResult {
    bool ok = false;
    bool operator==(const APIOKResult&) const = default;
    QJsonObject toJson() const;
    static std::optional<APIOKResult> fromJson(const QJsonValue& value);
};

// One speech model as "models.list" offers it.
struct ModelInfo {
    QString id;
    QString name;
    bool installed = false;
    bool active = false;
    bool operator==(const ModelInfo&) const = default;
    QJsonObject toJson() const;
    static std::optional<ModelInfo> fromJson(const QJsonValue& value);
};

// Written under "models", unlike the "items" of the other lists.
struct ModelsListResult {
    QList<ModelInfo> models;
    bool operator==(const ModelsListResult&) const = default;
    QJsonObject toJson() const;
    static std::optional<ModelsListResult> fromJson(const QJsonValue& value);
};

struct ModelsSelectParams {
    QString id;
    bool operator==(const ModelsSelectParams&) const = default;
    QJsonObject toJson() const;
    static std::optional<ModelsSelectParams> fromJson(const QJsonValue& value);
};

// One transcription language the active backend offers.
struct LanguageInfo {
    QString code;
    QString name;
    bool active = false;
    bool operator==(const LanguageInfo&) const = default;
    QJsonObject toJson() const;
    static std::optional<LanguageInfo> fromJson(const QJsonValue& value);
};

struct LanguagesListResult {
    QList<LanguageInfo> items;
    bool operator==(const LanguagesListResult&) const = default;
    QJsonObject toJson() const;
    static std::optional<LanguagesListResult> fromJson(const QJsonValue& value);
};

struct LanguageSelectParams {
    QString code;
    bool operator==(const LanguageSelectParams&) const = default;
    QJsonObject toJson() const;
    static std::optional<LanguageSelectParams> fromJson(const QJsonValue& value);
};

// A relative path is the serving program's to resolve, against its own
// current folder.
struct TranscribeParams {
    QString path;
    bool operator==(const TranscribeParams&) const = default;
    QJsonObject toJson() const;
    static std::optional<TranscribeParams> fromJson(const QJsonValue& value);
};

// The note a file became: its transcript once the import has ended.
struct TranscribeResult {
    // Upper-case UUID text.
    QString messageId;
    QString title;
    // Empty for a file without speech.
    QString text;
    std::optional<double> durationSec;
    // From the start of the import to its end; the wait for the engine
    // before it does not count.
    double elapsedSec = 0;
    std::optional<ASRRouteInfo> route;
    bool operator==(const TranscribeResult&) const = default;
    QJsonObject toJson() const;
    static std::optional<TranscribeResult> fromJson(const QJsonValue& value);
};
