#include "fakes/library/FakeMessageIndexStore.h"

QCoro::Task<bool>
FakeMessageIndexStore::saveMessagesWithoutBlockingMainActor(QList<std::shared_ptr<Message>> messages) {
    backgroundSaves.append(messages);
    backgroundSaveTexts.append(textsOf(messages));
    // Named, as GCC 12 destroys a temporary awaited in place twice.
    Completion completion{this, std::make_shared<Waiter>()};
    co_return co_await completion;
}
