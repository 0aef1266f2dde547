#pragma once

#include "recognition/EngineRuns.h"

class FakeEngineRuns final : public EngineRuns {};
