/*
 * Stands in for the SenseVoice library in tests: it checks a model folder on disk, hands out
 * models that run no inference, and records what the engine asks of them. The runtime and its
 * models share one State, so a script change reaches models already loaded, and a model may
 * outlive the runtime that made it. A load runs the observer, logs the attempt and reads the
 * folder without the lock; then, under the lock, it waits, fails or builds a model. The State
 * mutex is not recursive, so the observer must run before a method takes it.
 */
#pragma once

#include "SenseVoiceTimeline.h"
#include "runtimes/mlx/MlxError.h"
#include "runtimes/mlx/sensevoice/SenseVoiceModelRuntime.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QPair>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

// The SenseVoice model library as the engine tests script it. A load reads
// the model folder as the library would: "model.safetensors" (an 8-byte
// little-endian header length, then a JSON header naming each tensor with
// its dtype "F32", "F16", "BF16" or "I32", its shape and its data offsets,
// which must cover the data that follows exactly) and "config.json" (a JSON
// object); anything it cannot use fails with MlxLoaderError. Weight data is
// never read, so the files may be sparse. Transcriptions are answered from a
// timeline. Faults: a loader error for the next load, an error thrown by a
// chosen transcription call, loads held until the test lets them go.
// Thread-safe.
class ScriptedSenseVoiceRuntime final : public SenseVoiceModelRuntime {
public:
    // One transcription as the model received it. `start` is the position found by locating the
    // samples in the timeline, and `count` is the number of samples passed.
    struct Call {
        qint64 start = 0;
        qint64 count = 0;
        QString language;
        bool inverseTextNormalization = false;
    };
    // `from` is the dtype the parameter had just before the conversion, so converting to the same
    // type still leaves an entry, with `from` equal to `to`.
    struct Conversion {
        QString name;
        MlxDType from;
        MlxDType to;
        bool operator==(const Conversion&) const = default;
    };

    explicit ScriptedSenseVoiceRuntime(SenseVoiceTimeline timeline = SenseVoiceTimeline())
        : m_state(std::make_shared<State>()) {
        m_state->timeline = std::move(timeline);
    }

    // Script.
    void setTimeline(SenseVoiceTimeline timeline) {
        std::lock_guard lock(m_state->mutex);
        m_state->timeline = std::move(timeline);
    }
    // Read by isAvailable() and at the start of loadModel(). A load already past that check, such
    // as a held one, goes on regardless.
    void setAvailable(bool available) {
        std::lock_guard lock(m_state->mutex);
        m_state->available = available;
    }
    // The next load throws `error` once the folder has been read.
    void failNextLoad(std::exception_ptr error) {
        // A load that stops earlier, because the runtime is unavailable or the folder is refused,
        // leaves the error armed for the following one. Setting a null `error` disarms it.
        std::lock_guard lock(m_state->mutex);
        m_state->loadFailure = std::move(error);
    }
    // Transcription call `k` (from 1) throws `error` from inside the model.
    void failTranscription(int k, std::exception_ptr error) {
        // The count runs over all models of this runtime and is not reset by a new load. Since it
        // only goes up, an entry fires at most once, and one set for a number already passed does
        // not fire. `error` must not be null, because it is rethrown as it is.
        std::lock_guard lock(m_state->mutex);
        m_state->transcriptionFailures[k] = std::move(error);
    }
    // Loads wait, with their folder read, until the hold is lifted.
    void holdLoads(bool hold) {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->holdLoads = hold;
        }
        // Notified after the lock is released, so a woken load does not at once block on the
        // mutex. All waiters are woken because several loads may be held together.
        m_state->changed.notify_all();
    }
    // Runs inside every call into a loaded model or the loader, on the
    // caller's thread.
    void setInsideCall(std::function<void()> observer) {
        // The observer may use this runtime's setters and getters, since observe() runs it with
        // the mutex free. An empty function turns it off.
        std::lock_guard lock(m_state->mutex);
        m_state->insideCall = std::move(observer);
    }

    // Records.
    int loadAttempts() const {
        // Counts refused loads too: the number goes up before availability and the folder are
        // checked.
        std::lock_guard lock(m_state->mutex);
        return m_state->loadAttempts;
    }
    // What each load attempt was asked, in order.
    std::vector<SenseVoiceLoadOptions> loadOptions() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->loadOptions;
    }
    int heldLoads() const {
        // A test can poll this to learn that a load has read its folder and is waiting, and only
        // then act and lift the hold.
        std::lock_guard lock(m_state->mutex);
        return m_state->heldLoads;
    }
    int liveModels() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->liveModels;
    }
    int evaluations() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->evaluations;
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->calls;
    }
    std::vector<Conversion> conversions() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->conversions;
    }
    // The parameters of the last model loaded, as they stand now.
    std::vector<SenseVoiceParameter> lastParameters() const {
        std::lock_guard lock(m_state->mutex);
        return m_state->lastParameters;
    }

    bool isAvailable() const override {
        std::lock_guard lock(m_state->mutex);
        return m_state->available;
    }

    std::unique_ptr<SenseVoiceModel> loadModel(const QString& folder, const SenseVoiceLoadOptions& options) override {
        observe();
        {
            // The attempt is logged before the availability check so that a refused load shows up
            // in the records. The lock ends with this block, because reading the files needs no
            // shared state and should not stall other calls.
            std::lock_guard lock(m_state->mutex);
            ++m_state->loadAttempts;
            m_state->loadOptions.push_back(options);
            if (!m_state->available)
                throw MlxLoaderError::runtimeUnavailable(u"loading the SenseVoice model");
        }
        // The first unusable file decides the error: weights, then configuration, then the two
        // auxiliary files. A folder with several faults reports just the earliest in this order.
        std::vector<SenseVoiceParameter> parameters = readWeights(folder + QStringLiteral("/model.safetensors"));
        readConfiguration(folder + QStringLiteral("/config.json"));
        for (const char* name : {"am.mvn", "chn_jpn_yue_eng_ko_spectok.bpe.model"})
            readAuxiliary(folder + u'/' + QString::fromLatin1(name));

        std::unique_lock lock(m_state->mutex);
        if (m_state->holdLoads) {
            ++m_state->heldLoads;
            // Waiting gives up the mutex, so the test can still read heldLoads() and call
            // holdLoads(false). The predicate is checked again on each wake-up, so a spurious
            // wake-up, or a hold set again in the meantime, keeps the load here.
            m_state->changed.wait(lock, [this] { return !m_state->holdLoads; });
            --m_state->heldLoads;
        }
        // The exchange clears the stored error before it is thrown, so it hits one load and the
        // next can succeed. This comes after the hold, so a test can arm a failure while the load
        // is waiting.
        if (m_state->loadFailure)
            std::rethrow_exception(std::exchange(m_state->loadFailure, nullptr));
        m_state->lastParameters = parameters;
        // Paired with the decrement in the Model destructor. That destructor takes the mutex
        // itself, so a model must not be destroyed by code that already holds it.
        ++m_state->liveModels;
        return std::make_unique<Model>(m_state, std::move(parameters));
    }

private:
    struct State {
        // Mutable because observe() gets the State as const and still has to lock it.
        mutable std::mutex mutex;
        std::condition_variable changed;
        SenseVoiceTimeline timeline;
        bool available = true;
        std::exception_ptr loadFailure;
        std::map<int, std::exception_ptr> transcriptionFailures;
        bool holdLoads = false;
        std::function<void()> insideCall;
        int loadAttempts = 0;
        int heldLoads = 0;
        int liveModels = 0;
        int evaluations = 0;
        int transcriptions = 0;
        std::vector<Call> calls;
        std::vector<Conversion> conversions;
        std::vector<SenseVoiceParameter> lastParameters;
        std::vector<SenseVoiceLoadOptions> loadOptions;
    };

    class Model final : public SenseVoiceModel {
    public:
        Model(std::shared_ptr<State> state, std::vector<SenseVoiceParameter> parameters)
            : m_state(std::move(state)), m_parameters(std::move(parameters)) {}
        ~Model() override {
            std::lock_guard lock(m_state->mutex);
            --m_state->liveModels;
        }

        std::vector<SenseVoiceParameter> parameters() const override {
            observe(*m_state);
            std::lock_guard lock(m_state->mutex);
            return m_parameters;
        }
        void convertParameter(const QString& name, MlxDType type) override {
            observe(*m_state);
            std::lock_guard lock(m_state->mutex);
            for (SenseVoiceParameter& parameter : m_parameters) {
                if (parameter.name != name)
                    continue;
                // Recorded before the dtype is overwritten, or `from` would show the new type.
                // Only the dtype changes; the shape stays, and no weight data is touched.
                m_state->conversions.push_back({name, parameter.dtype, type});
                parameter.dtype = type;
                // The runtime holds its own copy of the list, so it is refreshed here for
                // lastParameters() to show the conversion.
                m_state->lastParameters = m_parameters;
                return;
            }
            throw std::logic_error("conversion of an unknown parameter");
        }
        void evaluateParameters() override {
            observe(*m_state);
            std::lock_guard lock(m_state->mutex);
            ++m_state->evaluations;
        }
        SenseVoiceModelOutput transcribe(std::span<const float> samples, const QString& language,
                                         bool inverseTextNormalization) override {
            observe(*m_state);
            std::lock_guard lock(m_state->mutex);
            // Counted before the samples are checked, so a call with foreign samples still uses up
            // a number.
            const int call = ++m_state->transcriptions;
            const std::optional<qint64> start = SenseVoiceTimeline::locate(samples);
            if (!start || !m_state->timeline.matches(*start, samples))
                throw std::logic_error("the samples are not the timeline's");
            const auto count = static_cast<qint64>(samples.size());
            // Logged before the scripted failure is looked up, so calls() includes the calls that
            // were made to fail.
            m_state->calls.push_back({*start, count, language, inverseTextNormalization});
            if (const auto failure = m_state->transcriptionFailures.find(call);
                failure != m_state->transcriptionFailures.end())
                std::rethrow_exception(failure->second);
            return m_state->timeline.answer(*start, count);
        }

    private:
        std::shared_ptr<State> m_state;
        std::vector<SenseVoiceParameter> m_parameters;
    };

    static void observe(const State& state) {
        std::function<void()> observer;
        {
            std::lock_guard lock(state.mutex);
            // Copied out under the lock and run after it is released: an observer that called a
            // getter with the mutex held would deadlock. The copy also stays valid if
            // setInsideCall() replaces the observer meanwhile.
            observer = state.insideCall;
        }
        if (observer)
            observer();
    }
    void observe() const { observe(*m_state); }

    // Returns the dtype and sets `elementSize` to its bytes per element, which readWeights() needs
    // for the offsets check. Names match exactly, and a missing dtype arrives as an empty string
    // and is refused.
    static MlxDType dtypeFromRaw(const QString& raw, qint64& elementSize) {
        static const QMap<QString, QPair<MlxDType, qint64>> known {
            {QStringLiteral("F32"), {MlxDType::float32, 4}},
            {QStringLiteral("F16"), {MlxDType::float16, 2}},
            {QStringLiteral("BF16"), {MlxDType::bfloat16, 2}},
            {QStringLiteral("I32"), {MlxDType::int32, 4}},
        };
        const auto found = known.constFind(raw);
        if (found == known.cend())
            throw MlxLoaderError::unreadableModel(QStringLiteral("model.safetensors: unsupported dtype ") + raw);
        elementSize = found->second;
        return found->first;
    }

    static std::vector<SenseVoiceParameter> readWeights(const QString& path) {
        const auto refuse = [](const QString& why) {
            return MlxLoaderError::unreadableModel(QStringLiteral("model.safetensors: ") + why);
        };
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw refuse(QStringLiteral("cannot be opened"));
        const qint64 size = file.size();
        const QByteArray lengthBytes = file.read(8);
        if (lengthBytes.size() != 8)
            throw refuse(QStringLiteral("too short for a header"));
        std::uint64_t headerLength = 0;
        // Builds the little-endian number from its last byte down: bytes 10 01 followed by six
        // zeros give 0x0110, or 272. The cast to unsigned char keeps a byte such as 0x90 from
        // being sign-extended over the higher bits.
        for (int i = 7; i >= 0; --i)
            headerLength = (headerLength << 8) | static_cast<unsigned char>(lengthBytes[i]);
        constexpr std::uint64_t kLargestHeader = 100u << 20;
        // Checked before the length is cast to qint64 and used as a read size, so a corrupt length
        // cannot ask for a huge buffer. `size - 8` is not negative here, as eight bytes were just
        // read.
        if (headerLength == 0 || headerLength > kLargestHeader || headerLength > static_cast<std::uint64_t>(size - 8))
            throw refuse(QStringLiteral("header length %1 does not fit the file").arg(headerLength));
        const QByteArray headerBytes = file.read(static_cast<qint64>(headerLength));
        if (headerBytes.size() != static_cast<qint64>(headerLength))
            throw refuse(QStringLiteral("truncated header"));
        QJsonParseError parseError {};
        const QJsonDocument header = QJsonDocument::fromJson(headerBytes, &parseError);
        if (parseError.error != QJsonParseError::NoError || !header.isObject())
            throw refuse(QStringLiteral("header is not a JSON object"));

        struct Extent {
            qint64 begin;
            qint64 end;
        };
        std::vector<Extent> extents;
        std::vector<SenseVoiceParameter> parameters;
        const QJsonObject tensors = header.object();
        for (auto it = tensors.begin(); it != tensors.end(); ++it) {
            // This entry describes the file and is no tensor; without the skip it would be refused
            // for having no dtype.
            if (it.key() == QStringLiteral("__metadata__"))
                continue;
            const QJsonObject tensor = it.value().toObject();
            qint64 elementSize = 0;
            SenseVoiceParameter parameter {it.key(), dtypeFromRaw(tensor.value(QStringLiteral("dtype")).toString(),
                                                                  elementSize),
                                           {}};
            // Starts at 1 so that an empty shape, a scalar, counts as one element. A zero
            // dimension gives a tensor of no bytes.
            qint64 elements = 1;
            for (const QJsonValue dimension : tensor.value(QStringLiteral("shape")).toArray()) {
                // The default of -1 turns anything that is not a whole number into a refusal.
                const qint64 extent = dimension.toInteger(-1);
                if (extent < 0)
                    throw refuse(QStringLiteral("bad shape of ") + it.key());
                parameter.shape.push_back(extent);
                elements *= extent;
            }
            const QJsonArray offsets = tensor.value(QStringLiteral("data_offsets")).toArray();
            const qint64 begin = offsets.size() == 2 ? offsets[0].toInteger(-1) : -1;
            const qint64 end = offsets.size() == 2 ? offsets[1].toInteger(-1) : -1;
            // The byte range must match the shape: an F16 tensor of shape 16 by 8 has 128 elements
            // and needs 256 bytes, so offsets 0 and 256 pass while 0 and 512 do not.
            if (begin < 0 || end < begin || end - begin != elements * elementSize)
                throw refuse(QStringLiteral("bad data offsets of ") + it.key());
            extents.push_back({begin, end});
            parameters.push_back(std::move(parameter));
        }
        if (parameters.empty())
            throw refuse(QStringLiteral("no tensors"));
        // QJsonObject iterates by key, not by offset. In a generated folder the filler
        // "encoder.encoders.0…" at 288 comes up before "encoder.position_ids" at 272, so the
        // ranges are sorted before the walk. The parameters keep key order.
        std::sort(extents.begin(), extents.end(), [](const Extent& a, const Extent& b) { return a.begin < b.begin; });
        qint64 covered = 0;
        for (const Extent& extent : extents) {
            // `covered` is where the previous range ended, so a gap and an overlap both show up as
            // a different begin. The first range must start at 0.
            if (extent.begin != covered)
                throw refuse(QStringLiteral("tensor data is not contiguous"));
            covered = extent.end;
        }
        // A hole counts in the file size, so sparse weights pass. With a 400-byte header, a
        // 1408-byte file must have ranges ending at exactly 1000.
        const qint64 data = size - 8 - static_cast<qint64>(headerLength);
        if (covered != data)
            throw refuse(covered > data ? QStringLiteral("tensor data truncated")
                                        : QStringLiteral("data past the last tensor"));
        return parameters;
    }

    static void readConfiguration(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw MlxLoaderError::unreadableModel(QStringLiteral("config.json: cannot be opened"));
        QJsonParseError parseError {};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
        // Malformed content is an invalid configuration, whereas a file that cannot be opened is
        // an unreadable model, so the two cases can be told apart.
        if (parseError.error != QJsonParseError::NoError || !document.isObject())
            throw MlxLoaderError::invalidConfiguration(QStringLiteral("config.json is not a JSON object"));
    }

    static void readAuxiliary(const QString& path) {
        QFile file(path);
        char first = 0;
        // One byte is enough to prove the file is readable and not empty; the content is not
        // checked. The error names only the last path component, such as "am.mvn".
        if (!file.open(QIODevice::ReadOnly) || file.read(&first, 1) != 1)
            throw MlxLoaderError::unreadableModel(path.section(u'/', -1) + QStringLiteral(": cannot be read"));
    }

    std::shared_ptr<State> m_state;
};
