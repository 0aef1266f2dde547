#pragma once

#include "recognition/applespeech/AppleSpeechStateOperations.h"

class FakeAppleSpeechStateOperations final : public AppleSpeechStateOperations {};
