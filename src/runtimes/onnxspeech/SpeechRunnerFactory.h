#pragma once

#include <memory>

class SpeechRunner;

// The program's speech runner: the helper process where the build has one.
std::unique_ptr<SpeechRunner> makeSpeechRunner();
