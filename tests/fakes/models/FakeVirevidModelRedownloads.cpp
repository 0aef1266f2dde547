/*
 * Plays one scripted re-download, reading error and result only after the hook and any wait, so
 * both can change until then.
 */
#include "fakes/models/FakeVirevidModelRedownloads.h"

QCoro::Task<bool> FakeVirevidModelRedownloads::redownloadVirevidModel(VirevidModel model) {
    requests.append(model);
    if (onRequest)
        onRequest();
    if (deferAnswer)
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    // Counts failed answers too, as it precedes the rethrow.
    ++answered;
    if (error)
        std::rethrow_exception(error);
    co_return result;
}
