#pragma once

#include <QList>
#include <QString>

#include <exception>

// What a model failure is, for deciding whether another compute-unit mode
// could help: an execution failure of the model, a cancellation, or anything
// else (every out-of-space condition included).
enum class CoreMLErrorClass { coreMLExecution, cancelled, other };

// "coreml_execution", "cancelled", "other".
QString coreMLErrorClassText(CoreMLErrorClass errorClass);

// One error of a failure's chain as the classification reads it.
struct CoreMLErrorFacts {
    QString domain;
    qint64 code = 0;
    QString message;

    bool operator==(const CoreMLErrorFacts&) const = default;

    // The error and the errors it wraps, breadth first, down to
    // `maximumDepth` levels below it and at most the first four of each
    // list of wrapped errors, so a cyclic or very deep chain still ends.
    static QList<CoreMLErrorFacts> collect(const std::exception& error, int maximumDepth);
    // A full disk anywhere in the facts is never an execution failure.
    static CoreMLErrorClass classify(const QList<CoreMLErrorFacts>& facts);
};

// The class of a failed load or prediction from the error and up to four
// levels of the errors it wraps. A ParakeetLoadFailure is judged by the
// error it wraps; a CancelledError is cancelled.
CoreMLErrorClass classifyCoreMLFailure(const std::exception& error);

// "<domain>#<code>" for log lines and fallback events; "CancellationError"
// for a cancellation; a ParakeetLoadFailure answers for the error it wraps.
QString errorDomainCode(const std::exception& error);

// The same of a caught failure; one that is no std::exception is of class
// other and "unknown#0".
CoreMLErrorClass classifyCoreMLFailure(const std::exception_ptr& error);
QString errorDomainCode(const std::exception_ptr& error);
