/*
 * Loads the build receipt and computes the executable's digest, each at most once per object, and
 * hands out the kept result after that. The receipt path runs from loadBundleReceipt() through
 * decodeReceipt() under a once flag, and a launch call merely fills that cache early. The digest
 * path runs from executableSHA256() to hashStartedOnce(), where a mutex guards the one shared
 * future, while the hasher works on a pool thread. Failures of either kind end as an empty
 * optional, not as an exception or a partial result.
 */
#include "diagnostics/JsonBuildProvenance.h"

#include "core/StoredJson.h"

#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QPromise>
#include <QThreadPool>

#include <array>
#include <memory>
#include <utility>

namespace {

// One block in memory at a time, however large the executable.
constexpr qint64 kHashBlockBytes = 1024 * 1024;

using ReceiptText = QString BuildProvenanceReceipt::*;
using OptionalReceiptText = std::optional<QString> BuildProvenanceReceipt::*;

// Pairs each receipt member with its JSON key, so that decodeReceipt() can fill them in a loop.
// The array size has to match the rows: a larger size would leave a null member pointer for the
// loop to dereference.
constexpr std::array<std::pair<ReceiptText, QStringView>, 8> kRequiredTexts{{
    {&BuildProvenanceReceipt::schemaVersion, u"schemaVersion"},
    {&BuildProvenanceReceipt::sourceCommit, u"sourceCommit"},
    {&BuildProvenanceReceipt::sourceTree, u"sourceTree"},
    {&BuildProvenanceReceipt::configuration, u"configuration"},
    {&BuildProvenanceReceipt::sdkName, u"sdkName"},
    {&BuildProvenanceReceipt::architectures, u"architectures"},
    {&BuildProvenanceReceipt::virevidFrameworkSHA256, u"virevidFrameworkSHA256"},
    {&BuildProvenanceReceipt::sileroModelSHA256, u"sileroModelSHA256"},
}};

// The revisions under the names the status record gives them.
constexpr std::array<std::pair<OptionalReceiptText, QStringView>, 8> kOptionalTexts{{
    {&BuildProvenanceReceipt::speechToolkitRevision, u"speechToolkitRevision"},
    {&BuildProvenanceReceipt::speechModelLibraryRevision, u"speechModelLibraryRevision"},
    {&BuildProvenanceReceipt::arrayFrameworkRevision, u"arrayFrameworkRevision"},
    {&BuildProvenanceReceipt::languageModelLibraryRevision, u"languageModelLibraryRevision"},
    {&BuildProvenanceReceipt::tokenizerRevision, u"tokenizerRevision"},
    {&BuildProvenanceReceipt::mlxMetallibManifestSHA256, u"mlxMetallibManifestSHA256"},
    {&BuildProvenanceReceipt::qwenModelRevision, u"qwenModelRevision"},
    {&BuildProvenanceReceipt::qwenArtifactMerkleSHA256, u"qwenArtifactMerkleSHA256"},
}};

// Kept out of the tables because it is a boolean, not a text.
constexpr QStringView kTrackedSourceDirty = u"trackedSourceDirty";

} // namespace

JsonBuildProvenance::JsonBuildProvenance(QString receiptPath, QString executablePath, FileHasher hasher)
    : m_receiptPath(std::move(receiptPath)), m_executablePath(std::move(executablePath)), m_hasher(std::move(hasher)) {}

// An early return inside the lambda still counts as done, so a missing or bad receipt stays absent
// for the object's life. call_once also makes the write to m_receipt visible to every caller that
// passes it, which is why the read below needs no lock.
std::optional<BuildProvenanceReceipt> JsonBuildProvenance::loadBundleReceipt() const {
    std::call_once(m_receiptLoaded, [this] {
        QFile file(m_receiptPath);
        if (!file.open(QIODevice::ReadOnly))
            return;
        const QByteArray bytes = file.readAll();
        // readAll() can return the bytes it got before an error, so the error state decides
        // whether they are decoded.
        if (file.error() == QFileDevice::NoError)
            m_receipt = decodeReceipt(bytes);
    });
    return m_receipt;
}

// The result is dropped on purpose; the call matters for the cached m_receipt that later calls
// return.
void JsonBuildProvenance::prepareAtLaunch() const {
    loadBundleReceipt();
}

QCoro::Task<std::optional<QString>> JsonBuildProvenance::executableSHA256() const {
    if (m_executablePath.isEmpty())
        co_return std::nullopt;
    // Taken before the first suspension: nothing of this object is needed
    // while waiting.
    const QFuture<std::optional<QString>> hash = hashStartedOnce();
    co_return co_await hash;
}

// The lock covers both the check and the start, so two first callers at once cannot queue two
// hashes.
QFuture<std::optional<QString>> JsonBuildProvenance::hashStartedOnce() const {
    std::lock_guard lock(m_hashMutex);
    if (m_hash)
        return *m_hash;
    // Qt 6.4 keeps the runnable in a std::function, which must be copyable.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    // The future is stored before the work is queued, so a later caller finds it whether the hash
    // is waiting, running or finished.
    m_hash = promise->future();
    promise->start();
    // The lambda owns copies of the hasher and the path and shares the promise, so it does not
    // touch this object from the pool thread.
    QThreadPool::globalInstance()->start([promise, hasher = m_hasher, path = m_executablePath] {
        promise->addResult(hasher(path));
        promise->finish();
    });
    return *m_hash;
}

std::optional<BuildProvenanceReceipt> JsonBuildProvenance::decodeReceipt(const QByteArray& bytes) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    BuildProvenanceReceipt receipt;
    try {
        for (const auto& [member, key] : kRequiredTexts)
            receipt.*member = StoredJson::requireString(object, key);
        receipt.trackedSourceDirty = StoredJson::readBool(object, kTrackedSourceDirty);
        // Tests presence, not the value: a receipt that says false passes, one without the key is
        // refused.
        if (!receipt.trackedSourceDirty)
            return std::nullopt;
        for (const auto& [member, key] : kOptionalTexts)
            receipt.*member = StoredJson::readString(object, key);
    } catch (const StoredJsonError&) {
        return std::nullopt;
    }
    return receipt;
}

std::optional<QString> JsonBuildProvenance::fileSHA256Hex(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // Left uninitialised because only the bytes that read() reports as filled are hashed.
    QByteArray block(kHashBlockBytes, Qt::Uninitialized);
    for (;;) {
        // A read may be short. A file of 2.5 MiB can give 1 MiB, 1 MiB and 0.5 MiB, then 0, which
        // ends the loop.
        const qint64 read = file.read(block.data(), kHashBlockBytes);
        if (read < 0)
            return std::nullopt;
        if (read == 0)
            break;
        hash.addData(QByteArrayView(block.constData(), read));
    }
    return QString::fromLatin1(hash.result().toHex());
}
