#pragma once

#include "text/TranscriptTextRules.h"

class FakeTranscriptTextRules final : public TranscriptTextRules {};
