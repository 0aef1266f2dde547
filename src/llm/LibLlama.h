#pragma once

#include "llm/ChatPrompt.h"
#include "llm/LlamaStopFlag.h"
#include "runtimes/llama/LlamaBridgeFunctions.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QThread>

#include <memory>
#include <optional>

class TextPieceStream;

// The language model actor: owns at most one loaded GGUF model and its
// inference context, and serialises every use of them on its own executor.
// It runs one-shot generations (the whole text at once) and streamed chat
// answers that reuse, on the next turn of the same chat session, the part of
// the KV cache the previous turn left (sequence 1; one-shot work uses
// sequence 0). Every prompt is checked against a token budget. It reaches the
// llama library only through the bridge's function table.
//
// The methods may be called from any thread with a Qt event loop and resume
// there. A running stream makes later generations and unloads wait for its
// end; a stream's own generation runs on a thread of its own. Design notes: docs/design/llm.md.
class LibLlama {
public:
    struct Options {
        // The processors the generation threads are counted from: all but
        // two, at least two.
        int activeProcessorCount = QThread::idealThreadCount();
    };

    // What load gives every model: every layer on the GPU (harmless on a CPU
    // build), a batch of 512 tokens.
    static constexpr int kGpuLayers = 999;
    static constexpr int kBatchSize = 512;
    // Tokens a chat turn must share with the cached record before the cache
    // is reused.
    static constexpr int kReuseThreshold = 64;
    // Room the budget keeps free beside the prompt and the answer.
    static constexpr int kBudgetPad = 32;

    explicit LibLlama(const LlamaBridgeFunctions& bridge = llamaBridgeFunctions());
    LibLlama(const LlamaBridgeFunctions& bridge, Options options);
    // Stops a running stream and waits for its thread, then frees the context
    // and the model. The last live actor that loaded releases the library's
    // backend, which the first load of any actor started.
    ~LibLlama();
    LibLlama(const LibLlama&) = delete;
    LibLlama& operator=(const LibLlama&) = delete;

    // Replaces the loaded model (unloading first). Throws LibLlamaError:
    // modelNotFound (the loaded model stays), bridgeNotLinked,
    // failedToLoadModel or failedToCreateContext (the actor is then without
    // a model).
    QCoro::Task<> load(QString modelPath, int nCtx);
    // Stops a running stream, waits for its end and frees the model. Never
    // fails.
    QCoro::Task<> unload();
    // The whole answer; the stop flag is not consulted. Throws LibLlamaError:
    // contextTooLarge, generationFailed (with the bridge's text, or "unload
    // in progress"), bridgeNotLinked when no model is loaded. The model stays
    // loaded in every case.
    QCoro::Task<QString> generate(ChatPrompt prompt, int maxTokens);
    // The whole answer, and whether it ended only because it reached
    // `maxTokens` (the model had more to say). Fails as generate does.
    struct Generated {
        QString text;
        bool stoppedAtTokenLimit = false;
    };
    QCoro::Task<Generated> generateReportingLimit(ChatPrompt prompt, int maxTokens);
    // The answer as it is generated. Never fails: a refusal or an abort is a
    // log line and an empty, finished stream; a failure inside the
    // generation ends the stream early. With a session the chat's KV cache
    // is reused from the previous turn where it can be.
    QCoro::Task<std::shared_ptr<TextPieceStream>> generateStream(ChatPrompt prompt, int maxTokens,
                                                                 std::optional<QString> sessionID);

    // Setting it stops a running stream at its next piece; unload sets it,
    // generateStream clears it.
    LlamaStopFlag& stopFlag();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
