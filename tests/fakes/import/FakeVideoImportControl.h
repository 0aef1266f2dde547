#pragma once

#include "import/VideoImportControl.h"
#include "library/record/Message.h"

#include <QList>

#include <functional>
#include <optional>

// The video import as a test scripts it: a check that fails with `checkError`
// when set, and an import that records its calls, runs `onImport` and then
// fails with `importError` when set.
class FakeVideoImportControl final : public VideoImportControl {
public:
    struct Import {
        QUrl video;
        std::shared_ptr<Message> replacing;
    };
    std::optional<Error> checkError;
    std::optional<Error> importError;
    std::function<void(const Import&)> onImport;
    QList<QUrl> checks;
    QList<Import> imports;

    QCoro::Task<void> checkVideo(QUrl video) override;
    QCoro::Task<void> importVideo(QUrl video, std::shared_ptr<Message> replacing) override;
};
