#include "speakers/engine/BlasThreads.h"

#include "speakers/engine/Nemotron3Blas.h"

#include <cblas.h>

#include <dlfcn.h>

using namespace Qt::Literals::StringLiterals;

bool blasThreadCountIsAskedFor(const QProcessEnvironment& environment) {
    for (const QString& name : {u"OPENBLAS_NUM_THREADS"_s, u"GOTO_NUM_THREADS"_s, u"OMP_NUM_THREADS"_s}) {
        if (!environment.value(name).trimmed().isEmpty())
            return true;
    }
    return false;
}

int blasThreadCount() {
    return openblas_get_num_threads();
}

int releaseBlasThreadsStartedAtLoad() {
    if (blasThreadCountIsAskedFor(QProcessEnvironment::systemEnvironment()))
        return 0;
    const int started = openblas_get_num_threads();
    nemotron3UseOneBlasThread();
    // The pthreads build's own fork handler: joins the server threads; a
    // later request for more threads starts them anew. Looked up rather
    // than linked, since the serial and OpenMP builds need no such call.
    using Shutdown = int (*)();
    auto* shutdown = reinterpret_cast<Shutdown>(::dlsym(RTLD_DEFAULT, "blas_thread_shutdown_"));
    if (!shutdown || started <= 1)
        return 0;
    shutdown();
    return started - 1;
}
