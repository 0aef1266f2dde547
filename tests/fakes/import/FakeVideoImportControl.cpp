/*
 * Records each call before throwing its scripted error; onImport runs in between, so it can still
 * set or clear importError.
 */
#include "fakes/import/FakeVideoImportControl.h"

QCoro::Task<void> FakeVideoImportControl::checkVideo(QUrl video) {
    checks << video;
    if (checkError)
        throw *checkError;
    co_return;
}

QCoro::Task<void> FakeVideoImportControl::importVideo(QUrl video, std::shared_ptr<Message> replacing) {
    imports.append(Import{video, replacing});
    if (onImport)
        onImport(imports.constLast());
    if (importError)
        throw *importError;
    co_return;
}
