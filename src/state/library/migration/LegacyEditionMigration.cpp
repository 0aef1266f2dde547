/*
 * Carries two things over from an earlier edition: its preferences, copied once under a flag kept
 * in the settings, and the audio of notes that still refer to its container. The audio pass plans
 * on the calling thread, copies on a worker, then checks each note again before pointing it at its
 * copy. Notes are changed in memory first and saved together, and a failed save undoes exactly the
 * references this pass changed.
 */
#include "state/library/migration/LegacyEditionMigration.h"

#include "state/VirevidState.h"
#include "state/library/FirstNoteWithID.h"
#include "core/Clock.h"
#include "core/Log.h"
#include "core/SerialExecutor.h"
#include "library/record/Message.h"
#include "library/record/MessageAudioReferences.h"
#include "library/storage/TranscriptStorage.h"
#include "library/storage/migration/LegacyMigrationSettings.h"
#include "library/storage/migration/LegacyPreferences.h"
#include "platform/settings/SettingsStore.h"
#include "state/library/LibraryState.h"

#include <QHash>
#include <QPointer>
#include <QUrl>

#include <exception>
#include <utility>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kPreferencesFile = u"/Data/Library/Preferences/com.corvalune.Quietledger.plist"_s;

// A stored reference as a URL, or as a file path when it is not a valid URL.
QUrl storedReferenceURL(const QString& stored) {
    // Strict parsing turns down text such as "/notes/my talk.m4a" because of its space, and that
    // text is then taken as a local path. The rollback below uses this to rebuild a reference from
    // its stored string.
    const QUrl url(stored, QUrl::StrictMode);
    return url.isValid() ? url : QUrl::fromLocalFile(stored);
}

} // namespace

LegacyEditionMigration::LegacyEditionMigration(LibraryContext context) : m_context(context) {}

void LegacyEditionMigration::migrateLegacyEditionDefaults() {
    const TranscriptStorageEnvironment& environment = m_context.storage.environment();
    SettingsStore& settings = environment.settings;
    // The flag is the only guard against a second copy, which could bring back a setting the user
    // has removed since.
    if (LegacyMigrationSettings::didMigrateFromSandboxDefaults.read(settings))
        return;
    const std::optional<QVariantMap> preferences =
        readLegacyPreferences(environment.legacyContainerPath + kPreferencesFile, environment.fileOps);
    if (preferences) {
        qsizetype copied = 0;
        for (auto entry = preferences->cbegin(); entry != preferences->cend(); ++entry) {
            // With five stored entries of which one already exists in the settings, four are
            // written and the log reports 4.
            if (entry.key().isEmpty() || settings.contains(entry.key()))
                continue;
            settings.setValue(entry.key(), entry.value());
            ++copied;
        }
        // Written after the values: a run that stops halfway leaves the flag unset, and the next
        // run skips the keys already copied through the contains check.
        LegacyMigrationSettings::didMigrateFromSandboxDefaults.write(settings, true);
        logLine(u"TranscriptStorage: ✅ UserDefaults 迁移完成: %1 个设置项"_s.arg(copied));
        return;
    }
    // Preferences that could not be read also count as done, so later runs do not look for them
    // again.
    LegacyMigrationSettings::didMigrateFromSandboxDefaults.write(settings, true);
}

QCoro::Task<> LegacyEditionMigration::applyLegacyAudioRelink() {
    // Nothing of `this` is used after the pass: the component may be gone by then.
    QPointer<VirevidState> state(&m_context.state);
    TranscriptStorage& storage = m_context.storage;
    // Held as a local reference because m_context is a member and must not be read after the
    // await.
    const Clock& clock = m_context.clock;

    std::optional<TranscriptStorage::LegacyAudioRelinkPlan> plan = storage.makeLegacyAudioRelinkPlan(state->messages());
    if (!plan)
        co_return;
    // Remembers the reference each note had at planning time. It has to be filled before the plan
    // is moved into the worker's job; for a repeated id the first item counts.
    QHash<QUuid, QString> storedByID;
    for (const TranscriptStorage::LegacyAudioRelinkItem& item : std::as_const(plan->items)) {
        if (!storedByID.contains(item.messageID))
            storedByID.insert(item.messageID, item.storedAudioURLString);
    }

    QHash<QUuid, QString> relinked;
    try {
        SerialExecutor worker(u"com.corvalune.Murmurscribe.legacy-audio-relink"_s);
        // The job owns the plan, so it shares no note data with the GUI thread; only the file
        // operations are borrowed.
        auto pass = [plan = *std::move(plan), &fileOps = storage.environment().fileOps] {
            return TranscriptStorage::relinkLegacyAudio(plan, TranscriptStorage::legacyAudioRelinkLimit, fileOps);
        };
        relinked = co_await worker.run(std::move(pass));
    } catch (const std::exception& error) {
        logLine(u"Storage", u"relink pass ended early: "_s + QString::fromUtf8(error.what()));
        co_return;
    }
    if (!state || relinked.isEmpty())
        co_return;

    std::vector<std::pair<std::shared_ptr<Message>, QString>> changed;
    for (auto entry = relinked.cbegin(); entry != relinked.cend(); ++entry) {
        // Looked up again by id, since the list may have changed during the copying.
        const std::shared_ptr<Message> note = firstNoteWithID(state->messages(), entry.key());
        const auto planned = storedByID.constFind(entry.key());
        if (!note || planned == storedByID.cend())
            continue;
        const std::optional<QString>& current = note->audioFileURLString();
        // The note was changed while its audio was copied: the copy stays unused.
        if (!current || current->isEmpty() || *current != *planned)
            continue;
        setAudioFileURL(*note, QUrl::fromLocalFile(entry.value()), false, clock);
        // Keeps the old string with the note, so that a failed save can undo these changes and no
        // others.
        changed.emplace_back(note, *planned);
    }
    if (changed.empty())
        co_return;
    state->refreshMessageIndexCaches();
    if (state->library().saveMessages())
        co_return;
    for (const auto& [note, old] : changed)
        setAudioFileURL(*note, storedReferenceURL(old), false, clock);
    state->refreshMessageIndexCaches();
    logLine(u"Storage", u"relinked audio not saved — references kept as they were");
}
