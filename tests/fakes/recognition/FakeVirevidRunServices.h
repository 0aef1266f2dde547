#pragma once

#include "recognition/virevid/VirevidRunServices.h"

class FakeVirevidRunServices final : public VirevidRunServices {};
