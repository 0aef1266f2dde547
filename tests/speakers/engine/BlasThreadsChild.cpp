// Counts its own threads first thing in `main`, before it starts any: what
// the libraries it links started while they loaded. It reaches OpenBLAS both
// ways the program does (the diarizer's products, and PocketSphinx, whose
// base library needs BLAS and LAPACK), each loaded at its first call as in
// the program, then multiplies once. Run by the tests without the suite's
// thread count in its environment, as the program runs. Prints one line:
// "threads_at_main=<threads of the process at main>
// loaded_at_main=<how many of PocketSphinx and OpenBLAS were mapped then>
// pocketsphinx_after_product=<whether the product loaded PocketSphinx too>
// blas_folders=<folders of OpenBLAS builds mapped once both were called>
// blas_threads=<threads OpenBLAS says it runs a product on>
// threads_after=<threads after the product and a decoder call>
// product=<first and last element of the product>".
#include "speakers/engine/Nemotron3Blas.h"

#include <pocketsphinx.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include <dlfcn.h>

#include <cstdio>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

int processThreads() {
    return int(QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

// The files mapped into the process whose path holds `part`.
QSet<QString> mappedFiles(const QString& part) {
    QFile maps(u"/proc/self/maps"_s);
    QSet<QString> files;
    if (!maps.open(QIODevice::ReadOnly))
        return files;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const qsizetype slash = line.indexOf('/');
        if (slash >= 0 && line.indexOf(part.toUtf8(), slash) >= 0)
            files.insert(QString::fromUtf8(line.mid(slash)));
    }
    return files;
}

} // namespace

int main() {
    const int atMain = processThreads();
    const int loadedAtMain =
        int(!mappedFiles(u"libpocketsphinx"_s).isEmpty()) + int(!mappedFiles(u"libopenblas"_s).isEmpty());
    // Large enough that OpenBLAS would split it over threads where it had them.
    constexpr int side = 256;
    std::vector<float> a(side * side, 1.0f), b(side * side, 0.5f), c(side * side, 0.0f);
    nemotron3MatrixMultiply(side, side, side, a.data(), b.data(), c.data());
    const bool pocketSphinxAfterProduct = !mappedFiles(u"libpocketsphinx"_s).isEmpty();
    // A decoder's first call loads PocketSphinx with its base library.
    if (!ps_args())
        return 1;
    QSet<QString> blasFolders;
    for (const QString& file : mappedFiles(u"openblas"_s))
        blasFolders.insert(file.section(u'/', 0, -2));
    void* blas = dlopen(MURMUR_SERIAL_OPENBLAS_DIR "/libopenblas.so.0", RTLD_NOW | RTLD_NOLOAD);
    const auto threadsOf = blas ? reinterpret_cast<int (*)()>(dlsym(blas, "openblas_get_num_threads")) : nullptr;
    std::printf("threads_at_main=%d loaded_at_main=%d pocketsphinx_after_product=%d blas_folders=%d blas_threads=%d "
                "threads_after=%d product=%g,%g\n",
                atMain, loadedAtMain, int(pocketSphinxAfterProduct), int(blasFolders.size()),
                threadsOf ? threadsOf() : -1, processThreads(), double(c.front()), double(c.back()));
    return 0;
}
