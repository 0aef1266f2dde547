#include "fakes/library/FakeMessageIndexStore.h"

QCoro::Task<bool>
FakeMessageIndexStore::saveMessagesWithoutBlockingMainActor(QList<std::shared_ptr<Message>> messages) {
    backgroundSaves.append(messages);
    co_return co_await Completion{this, std::make_shared<Waiter>()};
}
