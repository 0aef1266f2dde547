#pragma once

#include "core/Error.h"

// The caller's stop token asked the operation to end. A cancelled operation
// ends as cancelled, never as failed.
class CancelledError final : public Error {
public:
    CancelledError();
};
