/*
 * Translates between the records exchanged with a speech runner and the bytes of its frames. A
 * frame is a fixed binary header followed by a payload, which is a compact JSON object for
 * options, results and failures and raw floats for audio. The JSON records mostly share one field
 * list for both directions, applied to a FieldWriter or a FieldReader; the diarization request and
 * answer are built and checked by hand. The parsing functions return nullopt for malformed input,
 * so a caller gets a complete record or nothing.
 */
#include "runtimes/onnxspeech/client/SpeechRunnerProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>

#include <cmath>
#include <cstring>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Starts each frame header; bytes that do not begin with it are refused, which catches a stream
// that is out of step or is not this protocol.
constexpr char kMagic[4] = {'M', 'S', 'R', '1'};

QByteArray compactJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Reads the fields of one JSON object, each of exactly its type; a missing
// field keeps the default, any other mismatch makes the whole read fail.
class FieldReader {
public:
    // Text that is no JSON object leaves m_ok false and m_object empty, so the field() calls that
    // follow find nothing and keep the defaults. m_ok never returns to true, so one check after
    // the last field is enough.
    explicit FieldReader(QByteArrayView payload) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(payload.toByteArray(), &error);
        m_ok = error.error == QJsonParseError::NoError && document.isObject();
        m_object = document.object();
    }

    bool ok() const { return m_ok; }

    // A mismatch may still overwrite `into`, so a record that was read counts only while ok()
    // holds.
    void field(const QString& key, QString& into) {
        if (const std::optional<QJsonValue> value = field(key)) {
            m_ok = m_ok && value->isString();
            into = value->toString();
        }
    }
    void field(const QString& key, bool& into) {
        if (const std::optional<QJsonValue> value = field(key)) {
            m_ok = m_ok && value->isBool();
            into = value->toBool();
        }
    }
    void field(const QString& key, int& into) {
        if (const std::optional<QJsonValue> value = field(key)) {
            const double number = value->toDouble();
            // 4 and 4.0 pass, 4.5 does not. The range is tested before the cast because converting
            // a double outside int's range is undefined.
            m_ok = m_ok && value->isDouble() && std::floor(number) == number &&
                   number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
            into = m_ok ? static_cast<int>(number) : 0;
        }
    }
    void field(const QString& key, qint64& into) {
        if (const std::optional<QJsonValue> value = field(key)) {
            // Whole numbers up to 2^53 are exact in JSON's doubles.
            const double number = value->toDouble();
            // The limit is 9007199254740992; above it neighbouring whole numbers share one double,
            // so the value received might not be the one sent.
            m_ok = m_ok && value->isDouble() && std::floor(number) == number && std::fabs(number) <= 0x1p53;
            into = m_ok ? static_cast<qint64>(number) : 0;
        }
    }
    void field(const QString& key, double& into) {
        if (const std::optional<QJsonValue> value = field(key)) {
            m_ok = m_ok && value->isDouble();
            into = value->toDouble();
        }
    }
    // A float goes out as the double of its value and comes back exactly.
    void field(const QString& key, float& into) {
        // Starts from the current value, so a missing key leaves a finite default unchanged.
        double number = into;
        field(key, number);
        // Accepts only doubles that a float can hold: 0.5 passes, but a literal 0.1 fails, since
        // float(0.1) widens to about 0.10000000149. A writer must therefore send the widened
        // float, as FieldWriter does.
        m_ok = m_ok && std::isfinite(number) && double(float(number)) == number;
        into = float(number);
    }
    // Takes a value of any type; the caller has to check it, as the diarization answer does for
    // its nested objects.
    void field(const QString& key, QJsonValue& into) {
        if (const std::optional<QJsonValue> value = field(key))
            into = *value;
    }
    void field(const QString& key, QStringList& into) {
        if (const std::optional<QJsonValue> value = field(key)) {
            m_ok = m_ok && value->isArray();
            // Items are appended to what the list already holds, and a single item of another type
            // fails the whole read.
            for (const QJsonValue item : value->toArray()) {
                m_ok = m_ok && item.isString();
                into.append(item.toString());
            }
        }
    }
    void field(const QString& key, QList<double>& into) {
        if (const std::optional<QJsonValue> value = field(key)) {
            m_ok = m_ok && value->isArray();
            for (const QJsonValue item : value->toArray()) {
                m_ok = m_ok && item.isDouble();
                into.append(item.toDouble());
            }
        }
    }

private:
    std::optional<QJsonValue> field(const QString& key) const {
        // Only an absent key counts as missing. An explicit null is a value, so the typed readers
        // refuse it.
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined())
            return std::nullopt;
        return value;
    }

    QJsonObject m_object;
    bool m_ok = false;
};

// Writes the fields of one JSON object as the reader reads them back.
class FieldWriter {
public:
    void field(const QString& key, const QString& value) { m_object.insert(key, value); }
    void field(const QString& key, bool value) { m_object.insert(key, value); }
    void field(const QString& key, int value) { m_object.insert(key, value); }
    // Exact up to 2^53, the same bound the reader enforces; a larger number would be refused on
    // the other side.
    void field(const QString& key, qint64 value) { m_object.insert(key, double(value)); }
    void field(const QString& key, double value) { m_object.insert(key, value); }
    void field(const QString& key, float value) { m_object.insert(key, double(value)); }
    void field(const QString& key, const QStringList& value) {
        m_object.insert(key, QJsonArray::fromStringList(value));
    }
    void field(const QString& key, const QList<double>& values) {
        QJsonArray array;
        for (const double value : values)
            array.append(value);
        m_object.insert(key, array);
    }

    QByteArray payload() const { return compactJson(m_object); }

private:
    QJsonObject m_object;
};

// One list of a record's fields serves both directions, so the writer and
// the reader cannot drift apart.
template <typename Visit, typename Record>
QByteArray writtenFields(const Record& record, Visit visit) {
    FieldWriter writer;
    // The record is const here and mutable in readFields(), so the same visitor call picks the
    // writer's value overloads or the reader's reference overloads.
    visit(writer, record);
    return writer.payload();
}

template <typename Record, typename Visit>
std::optional<Record> readFields(QByteArrayView payload, Visit visit) {
    FieldReader reader(payload);
    // Created with its defaults before the visit; these are what an absent key leaves in place.
    Record record;
    visit(reader, record);
    return reader.ok() ? std::optional(record) : std::nullopt;
}

// The keys are part of the format. If only one side renames a key, nothing fails: the reader
// ignores the unknown name and keeps its default for the old one.
constexpr auto senseVoiceFields = [](auto& fields, auto& options) {
    fields.field(u"modelFile"_s, options.modelFile);
    fields.field(u"tokensFile"_s, options.tokensFile);
    fields.field(u"language"_s, options.language);
    fields.field(u"inverseTextNormalization"_s, options.inverseTextNormalization);
    fields.field(u"threads"_s, options.threads);
};

constexpr auto qwen3AsrFields = [](auto& fields, auto& options) {
    fields.field(u"convFrontEndFile"_s, options.convFrontEndFile);
    fields.field(u"encoderFile"_s, options.encoderFile);
    fields.field(u"decoderFile"_s, options.decoderFile);
    fields.field(u"tokenizerFolder"_s, options.tokenizerFolder);
    fields.field(u"maxNewTokens"_s, options.maxNewTokens);
    fields.field(u"threads"_s, options.threads);
};

constexpr auto speechResultFields = [](auto& fields, auto& result) {
    fields.field(u"text"_s, result.text);
    fields.field(u"tokens"_s, result.tokens);
    fields.field(u"tokenTimes"_s, result.tokenTimes);
    fields.field(u"language"_s, result.language);
    fields.field(u"emotion"_s, result.emotion);
    fields.field(u"event"_s, result.event);
};

constexpr auto speakerDiarizationFields = [](auto& fields, auto& options) {
    fields.field(u"segmentationModel"_s, options.segmentationModel);
    fields.field(u"embeddingModel"_s, options.embeddingModel);
    fields.field(u"threads"_s, options.threads);
    fields.field(u"windowShiftRatio"_s, options.windowShiftRatio);
    fields.field(u"minDurationOn"_s, options.minDurationOn);
    fields.field(u"minDurationOff"_s, options.minDurationOff);
    fields.field(u"clusteringThreshold"_s, options.clusteringThreshold);
};

}  // namespace

// Bytes 0 to 3 hold the magic, 4 to 7 the kind and 8 to 11 the payload length, both little-endian;
// a length of 300 is written as 2C 01 00 00. The array starts uninitialized, so these three writes
// must cover the whole header size.
QByteArray speechRunnerFrameHeader(SpeechRunnerFrameKind kind, quint32 payloadBytes) {
    QByteArray header(kSpeechRunnerFrameHeaderBytes, Qt::Uninitialized);
    std::memcpy(header.data(), kMagic, sizeof kMagic);
    qToLittleEndian(static_cast<quint32>(kind), header.data() + 4);
    qToLittleEndian(payloadBytes, header.data() + 8);
    return header;
}

std::optional<SpeechRunnerFrameHeader> speechRunnerFrameHeaderFromBytes(QByteArrayView bytes) {
    // The size is compared first, which keeps the fixed offsets read below inside the view.
    if (bytes.size() != kSpeechRunnerFrameHeaderBytes || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const auto kind = static_cast<SpeechRunnerFrameKind>(qFromLittleEndian<quint32>(bytes.data() + 4));
    const quint32 payloadBytes = qFromLittleEndian<quint32>(bytes.data() + 8);
    // The cast accepts any number, so this list is what separates known kinds from unknown ones. A
    // new kind has to be added here, or its frames are refused as unreadable.
    switch (kind) {
    case SpeechRunnerFrameKind::loadSenseVoice:
    case SpeechRunnerFrameKind::loadQwen3Asr:
    case SpeechRunnerFrameKind::transcribe:
    case SpeechRunnerFrameKind::loadSpeakerDiarization:
    case SpeechRunnerFrameKind::diarize:
    case SpeechRunnerFrameKind::audio:
    case SpeechRunnerFrameKind::loaded:
    case SpeechRunnerFrameKind::result:
    case SpeechRunnerFrameKind::failed:
    case SpeechRunnerFrameKind::progress:
    case SpeechRunnerFrameKind::diarization:
        // Refused while only the header is there, so a receiver never starts to collect a payload
        // beyond the limit.
        if (payloadBytes > kSpeechRunnerMaxPayloadBytes)
            return std::nullopt;
        return SpeechRunnerFrameHeader{kind, payloadBytes};
    }
    return std::nullopt;
}

QByteArray senseVoiceOptionsPayload(const SenseVoiceOnnxOptions& options) {
    return writtenFields(options, senseVoiceFields);
}

std::optional<SenseVoiceOnnxOptions> senseVoiceOptionsFromPayload(QByteArrayView payload) {
    return readFields<SenseVoiceOnnxOptions>(payload, senseVoiceFields);
}

QByteArray qwen3AsrOptionsPayload(const Qwen3AsrOnnxOptions& options) {
    return writtenFields(options, qwen3AsrFields);
}

std::optional<Qwen3AsrOnnxOptions> qwen3AsrOptionsFromPayload(QByteArrayView payload) {
    return readFields<Qwen3AsrOnnxOptions>(payload, qwen3AsrFields);
}

QByteArray speechResultPayload(const OnnxSpeechResult& result) {
    return writtenFields(result, speechResultFields);
}

std::optional<OnnxSpeechResult> speechResultFromPayload(QByteArrayView payload) {
    return readFields<OnnxSpeechResult>(payload, speechResultFields);
}

// An empty code must not be sent: the reading side treats it as malformed.
QByteArray failedAnswerPayload(const SpeechRunnerFailedAnswer& answer) {
    return compactJson({{u"code"_s, answer.code}, {u"detail"_s, answer.detail}});
}

std::optional<SpeechRunnerFailedAnswer> failedAnswerFromPayload(QByteArrayView payload) {
    FieldReader reader(payload);
    SpeechRunnerFailedAnswer answer;
    reader.field(u"code"_s, answer.code);
    reader.field(u"detail"_s, answer.detail);
    // The code is mandatory, the detail is not: without "code" the field stays empty and the
    // answer is refused, while a missing "detail" keeps its default.
    return reader.ok() && !answer.code.isEmpty() ? std::optional(answer) : std::nullopt;
}

QByteArray speakerDiarizationOptionsPayload(const SpeakerDiarizationLoadOptions& options) {
    return writtenFields(options, speakerDiarizationFields);
}

std::optional<SpeakerDiarizationLoadOptions> speakerDiarizationOptionsFromPayload(QByteArrayView payload) {
    return readFields<SpeakerDiarizationLoadOptions>(payload, speakerDiarizationFields);
}

// An unset cluster count travels as -1, which the reader turns back into unset.
QByteArray speakerDiarizationRequestPayload(const SpeakerDiarizationRequest& request) {
    return compactJson({
        {u"sampleCount"_s, double(request.sampleCount)},
        {u"clusterCount"_s, request.clusterCount.value_or(-1)},
    });
}

std::optional<SpeakerDiarizationRequest> speakerDiarizationRequestFromPayload(QByteArrayView payload) {
    FieldReader reader(payload);
    SpeakerDiarizationRequest request;
    int clusterCount = -1;
    reader.field(u"sampleCount"_s, request.sampleCount);
    reader.field(u"clusterCount"_s, clusterCount);
    // A cluster count of 3 is kept, -1 or no key means that none was asked for, and 0 or -2 fails
    // the read.
    if (!reader.ok() || request.sampleCount < 0 || (clusterCount < 1 && clusterCount != -1))
        return std::nullopt;
    if (clusterCount != -1)
        request.clusterCount = clusterCount;
    return request;
}

QByteArray progressPayload(double fraction) {
    return compactJson({{u"fraction"_s, fraction}});
}

std::optional<double> progressFromPayload(QByteArrayView payload) {
    FieldReader reader(payload);
    // Begins outside the accepted range, so a payload without "fraction" is refused instead of
    // passing as no progress. Both 0 and 1 are accepted.
    double fraction = -1;
    reader.field(u"fraction"_s, fraction);
    return reader.ok() && fraction >= 0 && fraction <= 1 ? std::optional(fraction) : std::nullopt;
}

namespace {

// A segment is a bare array of start, end and speaker, such as [0.5,2.25,1]. The order is the only
// thing that tells the numbers apart, so clusteringFromJson() has to use the same one.
QJsonObject clusteringJson(const SpeakerDiarizationClustering& clustering) {
    QJsonArray segments;
    for (const SpeakerDiarizationSegment& segment : clustering.segments)
        segments.append(QJsonArray{double(segment.start), double(segment.end), segment.speaker});
    return {{u"numSpeakers"_s, clustering.numSpeakers}, {u"segments"_s, segments}};
}

// The same exactness test as FieldReader's for floats, for array items, which have no key to read
// by.
std::optional<float> exactFloat(const QJsonValue& value) {
    const double number = value.toDouble();
    if (!value.isDouble() || !std::isfinite(number) || double(float(number)) != number)
        return std::nullopt;
    return float(number);
}

std::optional<SpeakerDiarizationClustering> clusteringFromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue numSpeakers = object.value(u"numSpeakers"_s);
    const QJsonValue segments = object.value(u"segments"_s);
    // Unlike the fields read through FieldReader, both keys are required: an absent one is
    // undefined and fails these type tests.
    if (!numSpeakers.isDouble() || !segments.isArray())
        return std::nullopt;
    SpeakerDiarizationClustering clustering;
    const double count = numSpeakers.toDouble();
    // Whole, not negative and within int's range, all settled before the cast below.
    if (std::floor(count) != count || count < 0 || count > std::numeric_limits<int>::max())
        return std::nullopt;
    clustering.numSpeakers = int(count);
    for (const QJsonValue item : segments.toArray()) {
        const QJsonArray fields = item.toArray();
        // toArray() gives an empty array for any other type, so nothing is lost by calling it
        // first. The exact size makes the three at() calls valid.
        if (!item.isArray() || fields.size() != 3)
            return std::nullopt;
        const std::optional<float> start = exactFloat(fields.at(0));
        const std::optional<float> end = exactFloat(fields.at(1));
        const double speaker = fields.at(2).toDouble();
        // One bad number refuses the whole clustering, so a caller never sees a list with segments
        // left out.
        if (!start || !end || !fields.at(2).isDouble() || std::floor(speaker) != speaker || speaker < 0 ||
            speaker > std::numeric_limits<int>::max())
            return std::nullopt;
        clustering.segments.push_back({*start, *end, int(speaker)});
    }
    return clustering;
}

}  // namespace

QByteArray speakerDiarizationAnswerPayload(const SpeakerDiarizationAnswer& answer) {
    QJsonObject object{{u"automatic"_s, clusteringJson(answer.automatic)}};
    // Without a requested clustering the key is left out altogether; a null in its place would be
    // refused by the reader.
    if (answer.requested)
        object.insert(u"requested"_s, clusteringJson(*answer.requested));
    return compactJson(object);
}

std::optional<SpeakerDiarizationAnswer> speakerDiarizationAnswerFromPayload(QByteArrayView payload) {
    FieldReader reader(payload);
    // Undefined has to be given explicitly, since a default QJsonValue is null, and null could not
    // be told from a null that was sent.
    QJsonValue automatic(QJsonValue::Undefined);
    QJsonValue requested(QJsonValue::Undefined);
    reader.field(u"automatic"_s, automatic);
    reader.field(u"requested"_s, requested);
    if (!reader.ok())
        return std::nullopt;
    SpeakerDiarizationAnswer answer;
    // An absent "automatic" is still undefined here and fails the object test, which makes that
    // clustering mandatory.
    const std::optional<SpeakerDiarizationClustering> automaticClustering = clusteringFromJson(automatic);
    if (!automaticClustering)
        return std::nullopt;
    answer.automatic = *automaticClustering;
    // Absent is fine and leaves `requested` unset; present but malformed fails the whole answer,
    // so a broken clustering is not mistaken for one that was not asked for.
    if (!requested.isUndefined()) {
        answer.requested = clusteringFromJson(requested);
        if (!answer.requested)
            return std::nullopt;
    }
    return answer;
}

// Samples travel as bare little-endian floats of four bytes with no count, so 1.0 becomes 00 00 80
// 3F and the payload's length alone tells how many there are.
QByteArray samplesPayload(std::span<const float> samples) {
    QByteArray payload(qsizetype(samples.size_bytes()), Qt::Uninitialized);
    qToLittleEndian<float>(samples.data(), qsizetype(samples.size()), payload.data());
    return payload;
}

std::optional<std::vector<float>> samplesFromPayload(QByteArrayView payload) {
    // 8 bytes give two samples and 10 are refused as cut off. An empty payload is valid and gives
    // an empty vector, which differs from nullopt.
    if (payload.size() % qsizetype(sizeof(float)) != 0)
        return std::nullopt;
    std::vector<float> samples(size_t(payload.size()) / sizeof(float));
    // Copies byte-wise from the source, so the payload may start at an address that is not aligned
    // for floats.
    qFromLittleEndian<float>(payload.data(), qsizetype(samples.size()), samples.data());
    return samples;
}
