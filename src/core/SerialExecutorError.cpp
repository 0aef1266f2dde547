/*
 * Builds the error given for a dropped job from a fixed code, a translated sentence and an
 * untranslated text that names the queue.
 */
#include "core/SerialExecutorError.h"

#include <QCoreApplication>

using namespace Qt::Literals::StringLiterals;

SerialExecutorError SerialExecutorError::stopped(const QString& queueName) {
    return SerialExecutorError(u"executor_stopped"_s,
                               QCoreApplication::translate("SerialExecutorError", "The work was stopped before it ran."),
                               u"queue=%1 stopped before the job ran"_s.arg(queueName));
}
