#include "models/transfer/ResumableModelDownloadArtifact.h"

#include "core/FileOps.h"
#include "core/FileTree.h"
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

namespace {

// Unicode general categories L, M and N.
bool isLetterMarkOrDigit(char32_t scalar) {
    switch (QChar::category(scalar)) {
    case QChar::Letter_Uppercase:
    case QChar::Letter_Lowercase:
    case QChar::Letter_Titlecase:
    case QChar::Letter_Modifier:
    case QChar::Letter_Other:
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Number_DecimalDigit:
    case QChar::Number_Letter:
    case QChar::Number_Other:
        return true;
    default:
        return false;
    }
}

} // namespace

QString transactionPathComponent(const QString& name) {
    QString component;
    component.reserve(name.size());
    for (const char32_t scalar : name.toUcs4()) {
        if (isLetterMarkOrDigit(scalar) || scalar == U'-' || scalar == U'_' || scalar == U'.')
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
