#pragma once

#include <QCoro/QCoroTask>

#include <optional>

// The progress of an engine's transcription in progress as a stream of
// fractions from 0 to 1, read on the GUI thread one value at a time.
class ProgressFractionStream {
public:
    virtual ~ProgressFractionStream() = default;
    // The next fraction; none once the stream has ended. Throws when the
    // stream failed.
    virtual QCoro::Task<std::optional<double>> next() = 0;
};
