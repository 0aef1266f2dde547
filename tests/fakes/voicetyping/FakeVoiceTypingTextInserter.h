#pragma once

#include "voicetyping/VoiceTypingTextInserter.h"

class FakeVoiceTypingTextInserter final : public VoiceTypingTextInserter {};
