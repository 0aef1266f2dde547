#pragma once

#include <functional>

struct ApplicationServices;
struct ParakeetInstallation;

// The system speech backend over PocketSphinx: its locales and assets, the
// capability service, the analysers, the transcriber engine and its run control.
void makeApplicationSystemSpeech(ApplicationServices& services);
// The model engines over the runtimes this build has (Virevid, Parakeet, the
// ONNX speech runner's SenseVoice and Qwen3-ASR) and the model loads over them.
// Design notes: docs/design/speech-engines.md.
void makeApplicationSpeechEngines(ApplicationServices& services, const ParakeetInstallation& parakeetInstallation);

// Whether this build can run SenseVoice and Qwen3-ASR at all: the settings
// page and the local API ask alike.
std::function<bool()> senseVoiceRuntimeCheck(ApplicationServices& services);
std::function<bool()> qwen3RuntimeCheck(ApplicationServices& services);
