/*
 * Turns the page's commands into settings writes, change signals and prompt measurements. A word
 * edit stores the newline-joined list first, then emits, then calls refreshPromptFitIfStale(),
 * because the getters and the measurement both read the stored value. An import passes through
 * file panel, bounded read, parsing, confirmation and commit, and a failure at any of the throwing
 * stages ends it in showFileAlert(). Callbacks given to the dialogs and the fitter hold a QPointer
 * to the page, since it may be gone when they run.
 */
#include "ui/vocabulary/VocabularyPageViewModel.h"

#include "core/DurableFile.h"
#include "core/Error.h"
#include "core/FileDescriptors.h"
#include "core/FileURLBytes.h"
#include "core/LinuxFileOps.h"
#include "core/LocalizedText.h"
#include "platform/dialogs/DialogService.h"
#include "recognition/catalog/ASRBackend.h"
#include "state/VirevidState.h"
#include "state/VirevidStateSettings.h"
#include "text/TextCharacters.h"
#include "text/VocabularySettings.h"
#include "text/VocabularySettingsDocument.h"
#include "ui/vocabulary/VocabularyPromptFitter.h"
#include "ui/vocabulary/VocabularyRulesModel.h"

#include <QPointer>

#include <cerrno>
#include <exception>
#include <sys/stat.h>

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr const char* kPageContext = "VocabularyPage";
// The %lld markers are filled by hand in wordCountText(), as QString::arg() knows only numbered
// markers such as %1.
constexpr LocalizedText kCounter{kPageContext, "%lld/%lld", nullptr};
constexpr LocalizedText kReadsLast{kPageContext, "vocabulary_virevid_reads_last",
                                   "Virevid only reads the last N of M vocabulary words",
                                   "Virevid reads only the last %1 of %2 words."};
constexpr LocalizedText kFileErrorTitle{kPageContext, "vocabulary_file_error_title", "Vocabulary file error",
                                        "Vocabulary File Error"};
constexpr LocalizedText kImportReplaceTitle{kPageContext, "vocabulary_import_replace_title",
                                            "Confirm vocabulary import",
                                            "Replace Your Vocabulary?"};
constexpr LocalizedText kImportReplaceMessage{
    kPageContext, "vocabulary_import_replace_message", "Vocabulary import replacement warning",
    "The imported file replaces all of your words and replacement rules."};
constexpr LocalizedText kImport{kPageContext, "vocabulary_import", "Import", "Import"};
constexpr LocalizedText kCancel{kPageContext, "Cancel", "Cancel"};
constexpr LocalizedText kNotRegularFile{kPageContext, "vocabulary_file_not_regular",
                                        "Vocabulary import of something that is no file",
                                        "Only a vocabulary file can be imported."};
constexpr LocalizedText kFileTooLarge{kPageContext, "vocabulary_file_too_large", "Vocabulary import of a huge file",
                                      "The file is too large to be a vocabulary file."};

// Why the chosen file could not be read.
class VocabularyFileReadError final : public Error {
public:
    VocabularyFileReadError(const QString& userText, const QString& detail)
        : Error(u"VocabularyFileReadError"_s, userText, detail) {}
};

// Takes the error number by value, so that building the strings cannot change it on the way, as
// could happen if errno were read in here.
[[noreturn]] void throwImportReadError(int errorNumber, const char* step) {
    throw VocabularyFileReadError(qt_error_string(errorNumber),
                                  QString::fromLatin1(step) + u" failed, errno "_s + QString::number(errorNumber));
}

// Call it with the exception being handled. An Error gives its user text, another standard
// exception its what(), and anything else an empty string, with which the alert still opens under
// its title.
QString vocabularyFailureText(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const Error& error) {
        return error.userText();
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return {};
    }
}

} // namespace

VocabularyPageViewModel::VocabularyPageViewModel(SettingsStore& settings, DialogService& dialogs,
                                                 VocabularyPromptFitter& fitter, Announcer& announcer,
                                                 QObject* parent)
    : QObject(parent), m_settings(settings), m_dialogs(dialogs), m_fitter(fitter),
      m_rules(new VocabularyRulesModel(settings, announcer, this)) {
    // Set before the refresh at the end of the constructor, which uses this flag to choose between
    // measuring and clearing the fit.
    m_isVirevidActive =
        asrBackendFromRaw(VirevidStateSettings::activeASRBackend.read(m_settings)) == ASRBackend::virevid;
    connect(m_rules, &VocabularyRulesModel::saveFailed, this, &VocabularyPageViewModel::showFileAlert);
    connect(&m_fitter, &VocabularyPromptFitter::contextGenerationChanged, this,
            &VocabularyPageViewModel::refreshPromptFitIfStale);
    refreshPromptFitIfStale();
}

VocabularyPageViewModel::~VocabularyPageViewModel() = default;

// The slot reads the backend from the settings again, so the signal needs to carry no value. Qt
// drops the connection when either the state or the page is destroyed.
void VocabularyPageViewModel::watchActiveBackend(VirevidState& state) {
    connect(&state, &VirevidState::activeBackendChanged, this, &VocabularyPageViewModel::activeBackendChanged);
}

QStringList VocabularyPageViewModel::words() const {
    return loadVocabularyTerms(m_settings);
}

// Filters the stored list anew on each call and keeps its order. An empty search returns the whole
// list without consulting the query.
QStringList VocabularyPageViewModel::filteredWords() const {
    const QStringList all = words();
    if (m_searchText.isEmpty())
        return all;
    QStringList kept;
    for (const QString& word : all)
        if (m_query.matches(word))
            kept.append(word);
    return kept;
}

QString VocabularyPageViewModel::wordCountText() const {
    QString text = kCounter.text();
    const qsizetype first = text.indexOf(u"%lld"_s);
    // Replaces the four characters of the first marker. With 12 words "%lld/%lld" becomes
    // "12/%lld", so the same search then finds the second marker for the limit. A translation
    // lacking a marker is left as it is.
    if (first >= 0)
        text.replace(first, 4, QString::number(wordCount()));
    const qsizetype second = text.indexOf(u"%lld"_s);
    if (second >= 0)
        text.replace(second, 4, QString::number(kMaxWordCount));
    return text;
}

void VocabularyPageViewModel::setNewWord(const QString& text) {
    if (m_newWord == text)
        return;
    m_newWord = text;
    Q_EMIT newWordChanged();
}

bool VocabularyPageViewModel::canAddWord() const {
    return !trimmedSpacesAndTabs(m_newWord).isEmpty();
}

void VocabularyPageViewModel::setSearchText(const QString& text) {
    if (m_searchText == text)
        return;
    m_searchText = text;
    // The query has to match the new text before the signals go out, since a listener may call
    // filteredWords() from within them.
    m_query = text.isEmpty() ? SearchTextQuery() : SearchTextQuery::scriptVariants(text);
    Q_EMIT searchTextChanged();
    Q_EMIT filteredWordsChanged();
}

bool VocabularyPageViewModel::showsFitWarning() const {
    // A fit of 80 kept out of 100 warns, 100 out of 100 does not, and without a measurement there
    // is no warning.
    return m_promptFit && m_promptFit->keptTermCount < m_promptFit->totalTermCount;
}

QString VocabularyPageViewModel::fitWarningText() const {
    if (!showsFitWarning())
        return {};
    // Each arg() fills the lowest-numbered marker left, so the kept count must come first: 80 and
    // 100 give "the last 80 of 100 words" in the English text.
    return kReadsLast.text().arg(m_promptFit->keptTermCount).arg(m_promptFit->totalTermCount);
}

void VocabularyPageViewModel::addWord() {
    QString candidate = m_newWord;
    // The stored list separates words by line breaks, so a pasted "foo\nbar" would become two
    // words. It is stored as "foo bar" instead.
    candidate.replace(u'\n', u' ').replace(u'\r', u' ');
    candidate = trimmedSpacesAndTabs(candidate);
    if (candidate.isEmpty())
        return;
    const QStringList current = words();
    // Checked before the search for duplicates: on a full list even a known word raises the alert.
    // The typed text stays in the field, as the return skips the clearing at the end.
    if (current.size() >= kMaxWordCount) {
        if (!m_showWordLimitAlert) {
            m_showWordLimitAlert = true;
            Q_EMIT showWordLimitAlertChanged();
        }
        return;
    }
    // Words differing only in case count as the same: with "Qt" stored, "QT" is not added, yet the
    // field is cleared as after a successful add.
    const bool known = std::any_of(current.cbegin(), current.cend(), [&candidate](const QString& word) {
        return word.compare(candidate, Qt::CaseInsensitive) == 0;
    });
    if (!known) {
        // Appends to the raw stored string rather than joining words() again, so existing entries
        // keep their exact form. An empty setting takes no separator, which would put a blank line
        // in front.
        const QString stored = VocabularySettings::customVocabulary.read(m_settings);
        VocabularySettings::customVocabulary.write(m_settings,
                                                   stored.isEmpty() ? candidate : stored + u'\n' + candidate);
        Q_EMIT wordsChanged();
        Q_EMIT filteredWordsChanged();
        refreshPromptFitIfStale();
    }
    setNewWord(QString());
}

void VocabularyPageViewModel::removeWord(const QString& word) {
    QStringList remaining = words();
    // Ignores case as addWord() does, so every entry that differs from the word only in case goes
    // too. An unknown word removes nothing.
    remaining.removeIf([&word](const QString& w) { return w.compare(word, Qt::CaseInsensitive) == 0; });
    writeWords(remaining);
}

void VocabularyPageViewModel::writeWords(const QStringList& list) {
    const QString before = VocabularySettings::customVocabulary.read(m_settings);
    const QString after = list.join(u'\n');
    // Written even when the words stay, so that stray blank lines go.
    VocabularySettings::customVocabulary.write(m_settings, after);
    // Compares the raw strings, so dropping a blank line counts as a change and is signalled even
    // though the words are the same.
    if (before == after)
        return;
    Q_EMIT wordsChanged();
    Q_EMIT filteredWordsChanged();
    refreshPromptFitIfStale();
}

void VocabularyPageViewModel::clearSearch() {
    setSearchText(QString());
}

void VocabularyPageViewModel::dismissWordLimitAlert() {
    if (!m_showWordLimitAlert)
        return;
    m_showWordLimitAlert = false;
    Q_EMIT showWordLimitAlertChanged();
}

void VocabularyPageViewModel::dismissFileAlert() {
    if (!m_fileAlert)
        return;
    m_fileAlert.reset();
    Q_EMIT fileAlertChanged();
}

void VocabularyPageViewModel::showFileAlert(const QString& message) {
    // Replaces an alert that is still open; there is no queue, so only the latest failure can be
    // shown.
    m_fileAlert = FileAlert{QUuid::createUuid(), kFileErrorTitle.text(), message};
    Q_EMIT fileAlertChanged();
}

void VocabularyPageViewModel::activeBackendChanged() {
    const bool active =
        asrBackendFromRaw(VirevidStateSettings::activeASRBackend.read(m_settings)) == ASRBackend::virevid;
    // The flag has to be updated before the refresh below. That one stores the new backend in its
    // key, so a run with the old flag would not be corrected by a later call with the same
    // settings.
    if (active != m_isVirevidActive) {
        m_isVirevidActive = active;
        Q_EMIT isVirevidActiveChanged();
    }
    refreshPromptFitIfStale();
}

void VocabularyPageViewModel::refreshPromptFitIfStale() {
    // The key joins all that the measurement depends on: the stored words, the backend and the
    // fitter's generation. The separator keeps the end of one part from running into the next. If
    // all three are unchanged, no new measurement starts, which makes this cheap to call after any
    // edit.
    const QString key = VocabularySettings::customVocabulary.read(m_settings) + QChar(0x1F) +
                        VirevidStateSettings::activeASRBackend.read(m_settings) + QChar(0x1F) +
                        QString::number(m_fitter.contextGeneration());
    if (m_promptFitKey == key)
        return;
    m_promptFitKey = key;
    // Whatever still runs is overtaken: its answer no longer holds.
    const quint64 run = ++m_promptFitRun;
    // The run number was raised already, so an answer still under way for the former backend
    // cannot bring back the warning cleared here.
    if (!m_isVirevidActive) {
        setPromptFit(std::nullopt);
        return;
    }
    QPointer<VocabularyPageViewModel> self(this);
    m_fitter.fit(words(), [self, run](std::optional<VirevidVocabularyPromptFit> fit) {
        // Answers may arrive out of order. If run 4 starts while run 3 is measuring, the late
        // answer of run 3 finds m_promptFitRun at 4 and is dropped. Until run 4 answers, the
        // previous fit stays visible.
        if (!self || self->m_promptFitRun != run)
            return;
        self->setPromptFit(std::move(fit));
    });
}

void VocabularyPageViewModel::setPromptFit(std::optional<VirevidVocabularyPromptFit> fit) {
    if (m_promptFit == fit)
        return;
    m_promptFit = std::move(fit);
    Q_EMIT promptFitChanged();
}

QByteArray VocabularyPageViewModel::readImportFile(const QByteArray& path) {
    // An empty path is reported as a missing file, without trying to open it.
    if (path.isEmpty())
        throwImportReadError(ENOENT, "open");
    // Without blocking: a FIFO would otherwise wait for a writer in open().
    FileOps& files = LinuxFileOps::shared();
    const InspectedFile inspected = openForInspection(files, path);
    if (inspected.error != 0)
        throwImportReadError(inspected.error, inspected.failedCall);
    const FileOpsDescriptor file(files, inspected.fd);
    const struct stat& status = inspected.attributes;
    // Checked before the size, since st_size tells the length of the content only for a regular
    // file.
    if (!inspected.isRegularFile())
        throw VocabularyFileReadError(kNotRegularFile.text(), u"not a regular file"_s);
    if (status.st_size > kMaxImportBytes)
        throw VocabularyFileReadError(kFileTooLarge.text(), u"file of "_s + QString::number(status.st_size) +
                                                                u" bytes"_s);
    // Read at most one byte past the limit, so a file that grows meanwhile is
    // still refused rather than read without end.
    QByteArray bytes;
    // The extra byte lets an unchanged file finish without growing the buffer: 100 bytes fill 100
    // of 101, and the next read returns 0 for the end. An empty file still gets a buffer of one
    // byte.
    bytes.resize(static_cast<qsizetype>(status.st_size) + 1);
    qsizetype filled = 0;
    for (;;) {
        // A full buffer must grow before the next read, because a read of zero bytes returns 0 and
        // would look like the end of the file. Sizes double, 101 to 202 and so on, capped at
        // 16777217, one byte past the limit; filling that one means the file is too large.
        if (filled == bytes.size()) {
            if (bytes.size() > kMaxImportBytes)
                throw VocabularyFileReadError(kFileTooLarge.text(), u"file grew past the limit"_s);
            bytes.resize(qMin<qsizetype>(bytes.size() * 2, kMaxImportBytes + 1));
        }
        const ssize_t got = files.read(file.fd, bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (got < 0) {
            // A signal interrupted the call before any data came; the same read is tried again.
            if (errno == EINTR)
                continue;
            throwImportReadError(errno, "read");
        }
        if (got == 0)
            break;
        filled += got;
    }
    if (filled > kMaxImportBytes)
        throw VocabularyFileReadError(kFileTooLarge.text(), u"file grew past the limit"_s);
    // Cuts off the unused rest of the buffer, which would otherwise reach the parser as part of
    // the document.
    bytes.truncate(filled);
    return bytes;
}

void VocabularyPageViewModel::importVocabulary() {
    FilePanelSpec panel;
    panel.fileNamePatterns = {u"*.json"_s, u"*.txt"_s};
    panel.multipleSelection = false;
    QPointer<VocabularyPageViewModel> self(this);
    m_dialogs.chooseFiles(panel, [self](QList<QUrl> files) {
        if (!self || files.isEmpty())
            return;
        const QByteArray path = fileSystemPathOf(files.constFirst());
        // Both an empty selection and an empty path end the import quietly, without an alert.
        if (path.isEmpty())
            return;
        self->importFromFile(path);
    });
}

void VocabularyPageViewModel::importFromFile(const QByteArray& path) {
    std::optional<VocabularySettingsDocument> document;
    try {
        // Reading and parsing finish before the question is asked, so an unusable file never leads
        // to a confirmation and leaves the vocabulary untouched.
        document = importDocument(readImportFile(path));
    } catch (...) {
        showFileAlert(vocabularyFailureText(std::current_exception()));
        return;
    }
    QPointer<VocabularyPageViewModel> self(this);
    // The callback keeps its own copy of the document, as the local one is gone once this method
    // returns.
    confirmImportReplacement([self, document = *document](bool confirmed) {
        if (self && confirmed)
            self->applyImport(document);
    });
}

void VocabularyPageViewModel::confirmImportReplacement(std::function<void(bool)> onAnswer) {
    // With no words and no rules there is nothing to lose, so the answer comes at once, before
    // this method returns. Callers must cope with both an immediate and a later call.
    if (words().isEmpty() && m_rules->rules().isEmpty()) {
        onAnswer(true);
        return;
    }
    AlertSpec alert;
    alert.title = kImportReplaceTitle.text();
    alert.message = kImportReplaceMessage.text();
    // The import replaces every word and rule: Escape and Return cancel.
    alert.buttons = {kImport.text(), kCancel.text()};
    alert.style = AlertSpec::Style::informational;
    alert.destructiveButtonIndex = 0;
    alert.escapeButtonIndex = 1;
    // The index follows the order of alert.buttons: 0 is Import, 1 is Cancel. Reordering the
    // buttons means changing this test and both indexes above.
    m_dialogs.showAlert(alert, [onAnswer = std::move(onAnswer)](int button) { onAnswer(button == 0); });
}

void VocabularyPageViewModel::applyImport(const VocabularySettingsDocument& document) {
    // Read before the commit, which stores the new terms; read afterwards it would equal them and
    // no change would be signalled.
    const QString before = VocabularySettings::customVocabulary.read(m_settings);
    try {
        commitDocument(document, m_settings);
    } catch (...) {
        showFileAlert(vocabularyFailureText(std::current_exception()));
        return;
    }
    // The commit stored the terms already; the page still has to tell.
    const QString after = document.terms.join(u'\n');
    VocabularySettings::customVocabulary.write(m_settings, after);
    if (before != after) {
        Q_EMIT wordsChanged();
        Q_EMIT filteredWordsChanged();
    }
    // Reached only after a successful commit, so a failed one leaves the rules editor as it was.
    m_rules->replaceRules(document.replacements);
    refreshPromptFitIfStale();
}

void VocabularyPageViewModel::exportVocabulary() {
    QByteArray bytes;
    try {
        // The bytes are made before the panel opens: a failure shows at once, and the file holds
        // the vocabulary as it was when the export began, whatever changes while the panel is
        // open.
        bytes = exportData(VocabularySettingsDocument::make(words(), m_rules->rules()));
    } catch (...) {
        showFileAlert(vocabularyFailureText(std::current_exception()));
        return;
    }
    SavePanelSpec panel;
    panel.proposedFileName = VocabularySettingsDocument::kSuggestedFileName.toString();
    panel.fileNamePatterns = {u"*.json"_s};
    QPointer<VocabularyPageViewModel> self(this);
    m_dialogs.chooseSaveLocation(panel, [self, bytes](std::optional<QString> path) {
        if (self && path && !path->isEmpty())
            self->saveExport(*path, bytes);
    });
}

void VocabularyPageViewModel::saveExport(const QString& path, const QByteArray& bytes) {
    try {
        writeFileDurably(path, bytes);
    } catch (...) {
        showFileAlert(vocabularyFailureText(std::current_exception()));
    }
}
