/*
 * Builds the addresses of a ModelScope repository and turns its file list answer into a checked
 * listing of one folder. readModelScopeFolderListing makes the request, sorts transport failures
 * from refused answers, and hands the body to decodeModelScopeFolderListing, which accepts the
 * folder as a whole or throws. The name checks at the top are shared: they guard the repository
 * before the request and the paths and revision read from the answer. The revision and
 * repositoryPath of a listing are what modelScopeFileURL needs afterwards, so the list has to be
 * read before a file address can be built.
 */
#include "models/transfer/ModelScopeFileList.h"

#include "core/StoredJson.h"
#include "models/transfer/ResumableModelDownloadError.h"

#include <QCoro/QCoroSignal>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>
#include <memory>

using namespace Qt::Literals::StringLiterals;

namespace {

// A list of a few hundred files is tens of kilobytes; far more is no list.
constexpr qint64 kMaximumListBytes = 8 * 1024 * 1024;

// Compared as ASCII ranges rather than with QChar::isLetter, which would also accept letters of
// other scripts. With "/", "%", "?", "#" and the space left out, a name needs no escaping in an
// address and cannot end its path early.
bool isPlainNameCharacter(QChar c) {
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-' ||
           u == u'_' || u == u'.';
}

bool isPlainName(QStringView name) {
    return !name.isEmpty() && name != u"." && name != u".." && std::all_of(name.begin(), name.end(), isPlainNameCharacter);
}

// Every segment a plain name: the path then goes into the download address
// as written and can never leave the model folder it is placed in.
bool isPlainRelativePath(QStringView path) {
    if (path.isEmpty())
        return false;
    // The split keeps empty segments, so "/a", "a/" and "a//b" are refused along with "a/../b",
    // while "a/b.bin" passes.
    const QList<QStringView> segments = path.split(u'/');
    return std::all_of(segments.begin(), segments.end(), isPlainName);
}

// A whole number of bytes above 0 that a JSON number holds exactly.
std::optional<qint64> byteCountOf(const QJsonValue& value) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested before the cast, because converting a double outside the range of qint64
    // is undefined. 0, -1 and 1.5 are refused here; a size written as the string "12" already
    // failed the isDouble test.
    if (!(number >= 1 && number <= 9007199254740992.0) || std::floor(number) != number)
        return std::nullopt;
    return static_cast<qint64>(number);
}

} // namespace

ModelScopeListError::ModelScopeListError(Kind kind, QString code, QString logDetail)
    : Error(code, u"The model server's file list does not vouch for this model."_s, std::move(logDetail)),
      m_kind(kind) {
    // The index is the position in Kind, so notSucceeded gives 0, notVouched 1 and emptyFolder 2;
    // reordering the enumerators changes it.
    setKindIndex(static_cast<int>(kind));
}

ModelScopeListError ModelScopeListError::notSucceeded(const QString& detail) {
    return ModelScopeListError(Kind::notSucceeded, u"file_list_not_succeeded"_s, u"kind=notSucceeded "_s + detail);
}

ModelScopeListError ModelScopeListError::notVouched(const QString& detail) {
    return ModelScopeListError(Kind::notVouched, u"file_list_not_vouched"_s, u"kind=notVouched "_s + detail);
}

ModelScopeListError ModelScopeListError::emptyFolder() {
    return ModelScopeListError(Kind::emptyFolder, u"file_list_empty_folder"_s, u"kind=emptyFolder"_s);
}

// Exactly two parts: "owner/name" passes, while "name", "owner/" and "a/b/c" do not.
bool isModelScopeRepository(const QString& repository) {
    const QList<QStringView> parts = QStringView(repository).split(u'/');
    return parts.size() == 2 && isPlainName(parts[0]) && isPlainName(parts[1]);
}

QUrl modelScopeFileListURL(const QUrl& origin, const QString& repository) {
    QUrl address = origin;
    // setPath and setQuery replace whatever path and query the origin carries; its scheme, host
    // and port stay. The repository is inserted unchecked, so the caller has to test it with
    // isModelScopeRepository.
    address.setPath(u"/api/v1/models/"_s + repository + u"/repo/files"_s);
    QUrlQuery query;
    query.addQueryItem(u"Revision"_s, u"master"_s);
    query.addQueryItem(u"Recursive"_s, u"true"_s);
    address.setQuery(query);
    return address;
}

// Nothing is checked here. A revision and path from a decoded listing have passed the name checks,
// except for the folder part of the path, which is as the caller of the decoder gave it.
QUrl modelScopeFileURL(const QUrl& origin, const QString& repository, const QString& revision,
                       const QString& repositoryPath) {
    QUrl address = origin;
    address.setPath(u"/models/"_s + repository + u"/resolve/"_s + revision + u'/' + repositoryPath);
    return address;
}

ModelScopeFolderListing decodeModelScopeFolderListing(const QByteArray& json, const QString& folder) {
    if (json.size() > kMaximumListBytes)
        throw ModelScopeListError::notSucceeded(u"problem=too large"_s);
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        throw ModelScopeListError::notSucceeded(u"problem=not a JSON object"_s);
    const QJsonObject answer = document.object();
    // Compared as a JSON value, so the string "true", the number 1 and an absent field all count
    // as no success.
    if (answer.value(u"Success"_s) != QJsonValue(true))
        throw ModelScopeListError::notSucceeded(u"problem=no success"_s);
    // An absent or wrongly typed "Data" becomes an empty object and its "Files" an undefined
    // value, so the one array check below covers every level.
    const QJsonValue files = answer.value(u"Data"_s).toObject().value(u"Files"_s);
    if (!files.isArray())
        throw ModelScopeListError::notSucceeded(u"problem=no file array"_s);

    // The slash keeps sibling folders out: for the folder "v3", "v3/a.bin" matches and
    // "v3-old/a.bin" does not. A folder passed with its own trailing slash would give "v3//" and
    // match neither.
    const QString prefix = folder + u'/';
    ModelScopeFolderListing listing;
    const QJsonArray entries = files.toArray();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        const QString path = entry.value(u"Path"_s).toString();
        // Entries outside the folder are skipped before any check, so a malformed one elsewhere in
        // the repository does not spoil this listing. An array element that is no object reads as
        // an empty path and is skipped too.
        if (!path.startsWith(prefix) || entry.value(u"Type"_s).toString() != u"blob"_s)
            continue;
        // The index only: names, sizes and digests come from the server.
        const QString where = u"entry=%1"_s.arg(i);
        // For the folder "v3", "v3/enc/weights.bin" leaves "enc/weights.bin". Only this remainder
        // is checked, as it is the part the server chooses.
        const QString relative = path.mid(prefix.size());
        if (!isPlainRelativePath(relative))
            throw ModelScopeListError::notVouched(where + u" problem=path"_s);
        const std::optional<qint64> size = byteCountOf(entry.value(u"Size"_s));
        if (!size)
            throw ModelScopeListError::notVouched(where + u" problem=no size"_s);
        // Lower-cased before the check, so upper-case digits are accepted and the listing still
        // holds a single form that can be compared as text.
        const QString sha256 = entry.value(u"Sha256"_s).toString().toLower();
        if (!StoredJson::isLowerHexSHA256(sha256))
            throw ModelScopeListError::notVouched(where + u" problem=no sha256"_s);
        const QString revision = entry.value(u"Revision"_s).toString();
        // The revision becomes one segment of the download address, so a slash in it is refused
        // like any other character outside plain names.
        if (!isPlainName(revision) || revision.size() > 64)
            throw ModelScopeListError::notVouched(where + u" problem=revision"_s);
        // An empty listing.revision means that no file was taken yet. That is unambiguous, because
        // isPlainName has just refused an empty revision.
        if (!listing.revision.isEmpty() && revision != listing.revision)
            throw ModelScopeListError::notVouched(where + u" problem=another revision"_s);
        listing.revision = revision;
        listing.files.push_back(ModelScopeFile {relative, path, *size, sha256});
    }
    if (listing.files.empty())
        throw ModelScopeListError::emptyFolder();
    return listing;
}

// The parameters are taken by value because the coroutine suspends during the request, when
// references to a caller's temporaries could already dangle.
QCoro::Task<ModelScopeFolderListing> readModelScopeFolderListing(QUrl origin, QString repository, QString folder,
                                                                 ResumableTransferOptions options) {
    const QUrl address = modelScopeFileListURL(origin, repository);
    if (address.scheme().compare(u"https"_s, Qt::CaseInsensitive) != 0 || address.host().isEmpty() ||
        !isModelScopeRepository(repository))
        throw ModelScopeListError::notSucceeded(u"problem=not an https repository address"_s);
    // Declared before the reply, so that it is destroyed after it: the manager is the reply's
    // QObject parent and would otherwise delete it first.
    QNetworkAccessManager network;
    // The list vouches for the files only when it comes from the origin itself.
    network.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    QNetworkRequest request = options.vouchingRequest(address);
    request.setRawHeader("Accept", "application/json");
    const std::unique_ptr<QNetworkReply> reply(network.get(request));
    QNetworkReply* raw = reply.get();
    // A list past the limit is no list: stop reading it there.
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [raw](qint64 received, qint64) {
        // A body of 8388609 bytes, one past the limit, still arrives whole and is refused by the
        // decoder; from 8388610 on the transfer is cut off here.
        if (received > kMaximumListBytes + 1)
            raw->abort();
    });

    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, raw, [raw, &timedOut] {
        // Set before abort(), which emits finished and so lets the coroutine go on to read the
        // flag.
        timedOut = true;
        raw->abort();
    });
    deadline.start(options.idleTimeout);
    co_await qCoro(raw, &QNetworkReply::finished);
    deadline.stop();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Tested before the reply's error, since a 404 sets both and should be reported with its
    // number. A redirect also ends here, because it is not followed.
    if (status.isValid() && status.toInt() >= 300)
        throw ResumableModelDownloadError::server(status.toInt());
    if (!status.isValid() || reply->error() != QNetworkReply::NoError) {
        const bool stoppedByTimeout = timedOut || reply->error() == QNetworkReply::TimeoutError;
        if (!timedOut && reply->error() == QNetworkReply::OperationCanceledError)
            throw ModelScopeListError::notSucceeded(u"problem=too large"_s);
        throw ResumableModelDownloadError::network(stoppedByTimeout ? u"The request timed out."_s
                                                                    : reply->errorString());
    }
    co_return decodeModelScopeFolderListing(reply->readAll(), folder);
}
