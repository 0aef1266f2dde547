#include "ui/mainwindow/ImportAdmissionViewModel.h"

#include "state/MessageFilterOption.h"
#include "state/VirevidState.h"
#include "core/Clock.h"
#include "core/Error.h"
#include "core/FileURLBytes.h"
#include "core/Log.h"
#include "diagnostics/SupportBreadcrumbs.h"
#include "import/MediaImportControl.h"
#include "import/VideoUtils.h"
#include "platform/dialogs/DialogService.h"
#include "ui/design/VoiceOverStateAnnouncer.h"
#include "ui/mainwindow/ImportAdmissionTexts.h"

#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr QStringView kDropTag = u"Drop";
constexpr QStringView kImportTag = u"Import";

// The MIME types that stand in the log lines for what a dropped item offers:
// a URL of the drag's URI list, or plain text.
const QString kURLType = u"text/uri-list"_s;
const QString kTextType = u"text/plain"_s;

// Where a batch or a refusal came from, as the log lines name it.
const QString kDropEntry = u"drop"_s;
const QString kButtonEntry = u"button"_s;

// The three reason codes of the refusal breadcrumb.
const QString kRecordingReason = u"recording"_s;
const QString kUnsupportedReason = u"unsupported"_s;
const QString kDropUnreadableReason = u"drop_unreadable"_s;

// A list of texts as ["a", "b"].
QString quotedList(const QStringList& texts) {
    QStringList quoted;
    quoted.reserve(texts.size());
    for (const QString& text : texts)
        quoted.append(u'"' + text + u'"');
    return u'[' + quoted.join(u", "_s) + u']';
}

// The lower-case extension of the URL's last path component, from the
// name's bytes.
QString pathExtension(const QUrl& url) {
    return VideoUtils::fileNameExtension(url);
}

QStringList uniqueInOrder(const QStringList& texts) {
    QSet<QString> seen;
    QStringList unique;
    for (const QString& text : texts) {
        if (!seen.contains(text)) {
            seen.insert(text);
            unique.append(text);
        }
    }
    return unique;
}

} // namespace

ImportAdmissionViewModel::ImportAdmissionViewModel(VirevidState& state, MediaImportControl& imports,
                                                   SettingsStore& settings, const Clock& clock,
                                                   DialogService& dialogs, VoiceOverStateAnnouncer& voiceOver,
                                                   Hooks hooks, QObject* parent)
    : QObject(parent), m_state(state), m_imports(imports), m_settings(settings), m_clock(clock), m_dialogs(dialogs),
      m_voiceOver(voiceOver), m_hooks(std::move(hooks)), m_isRecording(state.isRecording()) {
    connect(&m_state, &VirevidState::isRecordingChanged, this, &ImportAdmissionViewModel::updateIsRecording);
}

ImportAdmissionViewModel::~ImportAdmissionViewModel() = default;

bool ImportAdmissionViewModel::isImportAvailable() const {
    return m_imports.isImportAvailable();
}

QString ImportAdmissionViewModel::dropToImportText() const {
    return ImportAdmissionTexts::kDropToImport.text();
}

QString ImportAdmissionViewModel::importButtonAccessibilityLabel() const {
    return ImportAdmissionTexts::kImportAudioVideo.text();
}

QString ImportAdmissionViewModel::importButtonHelpText() const {
    return isImportAvailable() ? ImportAdmissionTexts::kImportAudioVideo.text() : kMediaImportUnavailableText.text();
}

const QStringList& ImportAdmissionViewModel::supportedAudioExtensions() {
    static const QStringList kExtensions{u"wav"_s, u"mp3"_s, u"m4a"_s, u"aac"_s, u"flac"_s,
                                         u"ogg"_s, u"aiff"_s, u"caf"_s, u"wma"_s};
    return kExtensions;
}

bool ImportAdmissionViewModel::isSupportedMediaFile(const QUrl& url) {
    if (supportedAudioExtensions().contains(pathExtension(url)))
        return true;
    if (VideoUtils::isVideoFile(url))
        return true;
    // The file's own type, as the desktop tells it, read by the name's
    // bytes; a file that is not there has none.
    const std::optional<QMimeType> type = VideoUtils::localFileType(url);
    return type &&
           (VideoUtils::conformsToMediaType(*type, u"audio/") || VideoUtils::conformsToMediaType(*type, u"video/"));
}

QStringList ImportAdmissionViewModel::importPanelFilePatterns() {
    const QMimeDatabase database;
    QList<QMimeType> known = database.allMimeTypes();
    std::sort(known.begin(), known.end(), [](const QMimeType& a, const QMimeType& b) { return a.name() < b.name(); });
    QStringList patterns;
    for (const QMimeType& type : std::as_const(known)) {
        if (VideoUtils::conformsToMediaType(type, u"audio/"))
            patterns.append(type.globPatterns());
    }
    // Audio this database has no type for ("caf") is still imported by its name.
    for (const QString& extension : supportedAudioExtensions())
        patterns.append(u"*."_s + extension);
    for (const QString& name : VideoUtils::supportedVideoContentTypes())
        patterns.append(database.mimeTypeForName(name).globPatterns());
    return uniqueInOrder(patterns);
}

QList<ImportAdmissionViewModel::DroppedItem> ImportAdmissionViewModel::droppedItems(const QList<QUrl>& urls) {
    const QMimeDatabase database;
    QList<DroppedItem> items;
    items.reserve(urls.size());
    for (const QUrl& url : urls) {
        DroppedItem item{url, {}, !url.scheme().isEmpty()};
        if (!item.carriesURL) {
            item.registeredTypes = {kTextType};
        } else {
            item.registeredTypes = {kURLType};
            // The file's type by its name only: the drop is not the place to
            // read files. The name is taken from its bytes, not from a path
            // the URL would turn into text.
            if (url.isLocalFile()) {
                const QByteArray path = fileSystemPathOf(url);
                const QMimeType type = database.mimeTypeForFile(QFile::decodeName(path.mid(path.lastIndexOf('/') + 1)),
                                                                QMimeDatabase::MatchExtension);
                if (type.isValid() && !type.isDefault())
                    item.registeredTypes.append(type.name());
            }
        }
        items.append(item);
    }
    return items;
}

bool ImportAdmissionViewModel::handleDrop(const QList<QUrl>& urls) {
    if (!isImportAvailable())
        return false;
    const QList<DroppedItem> items = droppedItems(urls);
    QStringList types;
    for (const DroppedItem& item : items)
        types.append(item.registeredTypes.join(u','));
    logLine(kDropTag, u"perform items=%1 types=%2"_s.arg(items.size()).arg(quotedList(types)));

    if (isShowingOnboarding())
        return false;
    if (items.size() >= 2)
        return handleMultiFileDrop(items);
    if (items.isEmpty())
        return false;
    const DroppedItem& item = items.constFirst();
    if (!item.carriesURL)
        return false;
    // Only a file on this machine is imported; anything else the drag
    // offered as a URL is reported as unreadable.
    if (item.url.isValid() && item.url.isLocalFile()) {
        const QUrl url = item.url;
        later([this, url] { importSingleFile(QPointer<ImportAdmissionViewModel>(this), url, kDropEntry); });
    } else {
        reportUnreadableDropItem(item.registeredTypes, kURLType);
    }
    return true;
}

bool ImportAdmissionViewModel::handleMultiFileDrop(const QList<DroppedItem>& items) {
    QList<DroppedItem> loadable;
    std::copy_if(items.cbegin(), items.cend(), std::back_inserter(loadable),
                 [](const DroppedItem& item) { return item.carriesURL; });
    if (loadable.isEmpty())
        return false;
    const qsizetype notFile = items.size() - loadable.size();

    QList<QUrl> urls;
    for (const DroppedItem& item : std::as_const(loadable)) {
        if (item.url.isValid() && item.url.isLocalFile()) {
            urls.append(item.url);
        } else {
            logLine(kDropTag, u"unreadable item in a multi-file drop: requested=%1 error=none"_s.arg(kURLType));
        }
    }
    const qsizetype unreadable = loadable.size() - urls.size();
    later([this, urls, unreadable, notFile, itemCount = items.size()] {
        logLine(kImportTag, u"multi-file drop: items=%1 files=%2 unreadable=%3 notFiles=%4"_s.arg(itemCount)
                                .arg(urls.size())
                                .arg(unreadable)
                                .arg(notFile));
        startImportBatch(QPointer<ImportAdmissionViewModel>(this), urls, kDropEntry, unreadable + notFile);
    });
    return true;
}

void ImportAdmissionViewModel::openImportPanel() {
    if (!isImportAvailable())
        return;
    FilePanelSpec panel;
    panel.title = ImportAdmissionTexts::kImportTitle.text();
    panel.message = ImportAdmissionTexts::kImportMessage.text();
    panel.fileNamePatterns = importPanelFilePatterns();
    m_dialogs.chooseFiles(panel, [self = QPointer<ImportAdmissionViewModel>(this)](const QList<QUrl>& files) {
        if (self)
            self->handleImportPanelResult(files);
    });
}

void ImportAdmissionViewModel::handleImportPanelResult(const QList<QUrl>& files) {
    // The panel's URLs as they are: their encoding carries the names' bytes.
    QList<QUrl> urls;
    urls.reserve(files.size());
    for (const QUrl& file : files) {
        if (file.isValid() && file.isLocalFile())
            urls.append(file);
    }
    if (urls.size() > 1)
        later([this, urls] { startImportBatch(QPointer<ImportAdmissionViewModel>(this), urls, kButtonEntry, 0); });
    else if (urls.size() == 1)
        later([this, url = urls.constFirst()] {
            importSingleFile(QPointer<ImportAdmissionViewModel>(this), url, kButtonEntry);
        });
}

// The import of a drop or a panel's choice starts on a later turn of the
// event loop, once the event that brought it has been delivered: so no
// alert opens and no page changes inside the drop event.
void ImportAdmissionViewModel::later(std::function<void()> work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

QCoro::Task<> ImportAdmissionViewModel::importOneFile(MediaImportControl& imports, QUrl url) {
    if (VideoUtils::isVideoFile(url)) {
        QCoro::Task<void> importing = imports.importVideo(url);
        co_await std::move(importing);
    } else {
        QCoro::Task<void> importing = imports.importAudioFile(url);
        co_await std::move(importing);
    }
}

// A single file is checked for a running recording whether it was dropped
// or picked: the video import does not refuse during a recording on its own,
// and the panel stays open beside the window, so a recording may have started
// since it opened. Its type is checked too: the panel takes any existing file
// whose name is typed in.
QCoro::Task<> ImportAdmissionViewModel::importSingleFile(QPointer<ImportAdmissionViewModel> self, QUrl url,
                                                         QString entry) {
    if (!self)
        co_return;
    try {
        if (self->m_state.isRecording()) {
            self->rejectWhileRecording(entry, std::nullopt);
            co_return;
        }
        if (!isSupportedMediaFile(url)) {
            self->rejectUnsupportedFile(entry, url);
            co_return;
        }
        self->revealImportedNotes();
        QCoro::Task<> importing = importOneFile(self->m_imports, url);
        co_await std::move(importing);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            self->reportImportFailure(entry, failure);
    }
}

QCoro::Task<> ImportAdmissionViewModel::startImportBatch(QPointer<ImportAdmissionViewModel> self, QList<QUrl> urls,
                                                         QString entry, qsizetype skippedBefore) {
    if (!self)
        co_return;
    try {
        QList<QUrl> supported;
        std::copy_if(urls.cbegin(), urls.cend(), std::back_inserter(supported),
                     [](const QUrl& url) { return isSupportedMediaFile(url); });
        const qsizetype skipped = urls.size() + skippedBefore - supported.size();
        logLine(kImportTag, u"batch entry=%1 files=%2 skipped=%3"_s.arg(entry).arg(supported.size()).arg(skipped));

        if (supported.isEmpty()) {
            if (skipped > 0)
                self->rejectUnsupported(entry, skipped);
            co_return;
        }
        if (self->m_state.isRecording()) {
            self->rejectWhileRecording(entry, supported.size());
            co_return;
        }
        if (!self->isLibraryInFallbackState())
            self->revealImportedNotes();

        // The announcer belongs to the application: the batch's end is told
        // even when the window went away meanwhile, so that it stops
        // tracking the batch.
        QPointer<VoiceOverStateAnnouncer> voiceOver(&self->m_voiceOver);
        voiceOver->announceImportStarted(static_cast<int>(supported.size()));
        MediaImportControl& imports = self->m_imports;
        std::exception_ptr failure;
        try {
            MediaImportControl::PerFileImport perFile = [&imports](QUrl url, std::optional<QUuid> batchID) {
                return imports.importMediaFile(std::move(url), batchID);
            };
            QCoro::Task<void> batch =
                imports.importMediaBatch(supported, entry, kBatchPollInterval, std::move(perFile));
            co_await std::move(batch);
        } catch (...) {
            failure = std::current_exception();
        }
        if (voiceOver)
            voiceOver->announceImportFinished();
        if (!self)
            co_return;
        if (failure) {
            self->reportImportFailure(entry, failure);
            co_return;
        }
        // Told only now, so that the alert comes after the supported files.
        if (skipped > 0)
            self->rejectUnsupported(entry, skipped);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (self)
            self->reportImportFailure(entry, failure);
    }
}

void ImportAdmissionViewModel::reportUnreadableDropItem(const QStringList& registeredTypes,
                                                        const QString& requestedType) {
    logLine(kDropTag, u"unreadable item requested=%1 registeredTypes=%2 item=QUrl error=none"_s.arg(
                          requestedType, quotedList(registeredTypes)));
    recordRejection(kDropUnreadableReason);
    later([this] { showImportFailedAlert(std::nullopt); });
}

void ImportAdmissionViewModel::revealImportedNotes() {
    if (m_hooks.showHomeList)
        m_hooks.showHomeList();
    m_state.setSelectedFilter(MessageFilterOption::imported);
}

void ImportAdmissionViewModel::rejectWhileRecording(const QString& entry, std::optional<qsizetype> files) {
    QString line = u"rejected reason=recording entry="_s + entry;
    if (files)
        line += u" files="_s + QString::number(*files);
    logLine(kImportTag, line);
    recordRejection(kRecordingReason);
    showImportBlockedAlert();
}

void ImportAdmissionViewModel::rejectUnsupportedFile(const QString& entry, const QUrl& url) {
    logLine(kImportTag, u"rejected reason=unsupported entry="_s + entry + u" ext="_s + pathExtension(url));
    recordRejection(kUnsupportedReason);
    showUnsupportedFileAlert();
}

void ImportAdmissionViewModel::rejectUnsupported(const QString& entry, qsizetype files) {
    logLine(kImportTag, u"rejected reason=unsupported entry=%1 files=%2"_s.arg(entry).arg(files));
    recordRejection(kUnsupportedReason);
    showUnsupportedFileAlert();
}

// Failures of an import are the import's to report; one that still reaches
// here is logged without user content and told in the import alert.
void ImportAdmissionViewModel::reportImportFailure(const QString& entry, const std::exception_ptr& failure) {
    QString detail = u"unexpected"_s;
    std::optional<QString> message;
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        detail = error.code().isEmpty() ? error.logDetail() : error.code();
        if (!error.userText().isEmpty())
            message = error.userText();
    } catch (...) {
    }
    logLine(kImportTag, u"failed entry=%1 error=%2"_s.arg(entry, detail));
    showImportFailedAlert(message);
}

void ImportAdmissionViewModel::recordRejection(const QString& reason) {
    SupportBreadcrumbs::recordLastImportRejection(m_settings, reason, m_clock.nowSeconds());
}

namespace {

AlertSpec warning(QString title, QString message) {
    AlertSpec alert;
    alert.title = std::move(title);
    alert.message = std::move(message);
    alert.buttons = {ImportAdmissionTexts::kOk.text()};
    alert.style = AlertSpec::Style::warning;
    return alert;
}

} // namespace

// The alerts end their flows: nothing waits for their answer.
void ImportAdmissionViewModel::showImportBlockedAlert() {
    m_dialogs.showAlert(warning(ImportAdmissionTexts::kImportBlockedTitle.text(),
                                ImportAdmissionTexts::kImportBlockedMessage.text()),
                        {});
}

void ImportAdmissionViewModel::showUnsupportedFileAlert() {
    m_dialogs.showAlert(warning(ImportAdmissionTexts::kUnsupportedFileTitle.text(),
                                ImportAdmissionTexts::kUnsupportedFileMessage.text()),
                        {});
}

void ImportAdmissionViewModel::showImportFailedAlert(const std::optional<QString>& message) {
    m_dialogs.showAlert(warning(ImportAdmissionTexts::kImportFailedTitle.text(),
                                message.value_or(ImportAdmissionTexts::kUnsupportedFileMessage.text())),
                        {});
}

bool ImportAdmissionViewModel::isShowingOnboarding() const {
    return m_hooks.isShowingOnboarding && m_hooks.isShowingOnboarding();
}

bool ImportAdmissionViewModel::isLibraryInFallbackState() const {
    return m_hooks.isLibraryInFallbackState && m_hooks.isLibraryInFallbackState();
}

void ImportAdmissionViewModel::updateIsRecording() {
    const bool recording = m_state.isRecording();
    if (recording == m_isRecording)
        return;
    m_isRecording = recording;
    Q_EMIT isRecordingChanged();
}
