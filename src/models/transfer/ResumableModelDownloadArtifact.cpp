#include "models/transfer/ResumableModelDownloadArtifact.h"

#include "core/FileOps.h"
#include "core/FileTree.h"
#include "core/ScalarCategories.h"
#include "models/transfer/ResumableModelTransferReceipt.h"

#include <QChar>
#include <QFile>

#include <algorithm>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

QString resumableTransferStateRawValue(ResumableTransferState state) {
    switch (state) {
    case ResumableTransferState::partial:
        return u"partial"_s;
    case ResumableTransferState::downloaded:
        return u"downloaded"_s;
    }
    return {};
}

std::optional<ResumableTransferState> resumableTransferStateFromRaw(QStringView raw) {
    if (raw == u"partial")
        return ResumableTransferState::partial;
    if (raw == u"downloaded")
        return ResumableTransferState::downloaded;
    return std::nullopt;
}

QString transactionPathComponent(const QString& name) {
    QString component;
    component.reserve(name.size());
    for (const char32_t scalar : name.toUcs4()) {
        if (isLetterMarkOrNumberScalar(scalar) || scalar == U'-' || scalar == U'_' || scalar == U'.')
            component.append(QString::fromUcs4(&scalar, 1));
        else
            component.append(u'-');
    }
    if (component.isEmpty() || component == u"." || component == u"..")
        return u"model"_s;
    return component;
}

bool ResumableModelDownloadArtifact::isValid() const {
    if (identifier.trimmed().isEmpty() || version.trimmed().isEmpty())
        return false;
    if (sourceURL.scheme().toLower() != u"https" || expectedByteCount < 1 || expectedSHA256.size() != 64)
        return false;
    return std::all_of(expectedSHA256.cbegin(), expectedSHA256.cend(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

QString ResumableModelDownloadArtifact::sourceURLText() const { return sourceURL.toString(QUrl::FullyEncoded); }

QString ResumableModelDownloadArtifact::identifierFolder() const {
    return transactionsRoot + u'/' + transactionPathComponent(identifier);
}

QString ResumableModelDownloadArtifact::transactionFolder() const {
    return identifierFolder() + u'/' + transactionPathComponent(version);
}

QString ResumableModelDownloadArtifact::partialFile() const { return transactionFolder() + u'/' + kPartialFileName.toString(); }

QString ResumableModelDownloadArtifact::downloadedFile() const {
    return transactionFolder() + u'/' + kDownloadedFileName.toString();
}

QString ResumableModelDownloadArtifact::receiptFile() const { return transactionFolder() + u'/' + kReceiptFileName.toString(); }

ResumableBytes ResumableModelDownloadArtifact::resumableBytes(FileOps& files) const {
    const std::optional<ResumableModelTransferReceipt> receipt =
        ResumableModelTransferReceipt::read(files, receiptFile());
    if (!receipt || !receipt->matches(*this))
        return {};
    switch (receipt->state) {
    case ResumableTransferState::partial: {
        if (!receipt->validator.isUsable())
            return {};
        const qint64 size = transferFileSize(files, partialFile());
        if (size >= 1 && size <= expectedByteCount)
            return {size, ResumableTransferState::partial};
        return {};
    }
    case ResumableTransferState::downloaded: {
        const qint64 size = transferFileSize(files, downloadedFile());
        if (size == expectedByteCount)
            return {size, ResumableTransferState::downloaded};
        return {};
    }
    }
    return {};
}

int ResumableModelDownloadArtifact::discardTransaction(FileOps& files) const {
    return removeFileTree(files, transactionFolder());
}

qint64 transferFileSize(FileOps& files, const QString& path) {
    struct stat info {};
    if (files.lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return 0;
    return static_cast<qint64>(info.st_size);
}
