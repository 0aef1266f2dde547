#pragma once

#include "recognition/dispatch/TranscriptionGateOperation.h"

#include <ostream>

// Failure messages name gate operations by their log names.
inline void PrintTo(TranscriptionGateOperation operation, std::ostream* os) {
    *os << transcriptionGateOperationRawText(operation).toStdString();
}
