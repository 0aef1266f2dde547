#pragma once

#include "recognition/ModelLoadServices.h"

class FakeModelLoadServices final : public ModelLoadServices {};
