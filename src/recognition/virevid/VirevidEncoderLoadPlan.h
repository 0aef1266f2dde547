#pragma once

#include <QString>

// How the encoder of a Virevid model was obtained at its load, and how a
// load can fail.
struct VirevidEncoderLoadPlan {
    // Why the model was loaded for the CPU with its ggml encoder.
    enum class FullLoadReason {
        // "no_metal": this system has no GPU path at all.
        noMetal,
        // "force_cpu": the Metal crash breaker turned the GPU off.
        forceCPU,
    };

    struct Outcome {
        enum class Kind {
            fullLoad,
            // The ggml encoder was left out because a Core ML encoder runs.
            coreMLOnly,
            // An ordinary load in which the ggml encoder was not left out.
            noCoreMLEncoder,
            // The Core ML encoder failed at state creation; loaded again with the ggml encoder.
            coreMLFailedFullReload,
            // The Core ML encoder folder failed its check and was hidden.
            coreMLFailedVerification,
        };
        Kind kind = Kind::noCoreMLEncoder;
        // Only for fullLoad.
        FullLoadReason reason = FullLoadReason::forceCPU;

        static Outcome fullLoad(FullLoadReason reason) { return {Kind::fullLoad, reason}; }
        static Outcome of(Kind kind) { return {kind, FullLoadReason::forceCPU}; }

        bool operator==(const Outcome& other) const {
            return kind == other.kind && (kind != Kind::fullLoad || reason == other.reason);
        }

        // "full_load_force_cpu", "coreml", "ggml", "coreml_failed_full_reload",
        // "coreml_failed_verification".
        QString logName() const;
        bool ggmlEncoderLoaded() const { return kind != Kind::coreMLOnly; }
        bool fallbackReload() const {
            return kind == Kind::coreMLFailedFullReload || kind == Kind::coreMLFailedVerification;
        }
    };

    enum class LoadError { contextLoadFailed, stateInitFailed };

    // "no_metal", "force_cpu".
    static QString rawText(FullLoadReason reason);
    // The case name: "contextLoadFailed", "stateInitFailed".
    static QString name(LoadError error);
};
