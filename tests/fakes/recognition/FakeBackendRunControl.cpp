#include "fakes/recognition/FakeBackendRunControl.h"

QCoro::Task<> FakeBackendRunControl::cancelAppleSpeechActiveSession() {
    ++appleSpeechCancellations;
    co_return;
}
