#pragma once

#include "core/Error.h"

// A job that a SerialExecutor dropped because the executor was destroyed
// before the job's turn came.
class SerialExecutorError final : public Error {
public:
    static SerialExecutorError stopped(const QString& queueName);

private:
    using Error::Error;
};
