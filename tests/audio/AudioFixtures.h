/*
 * Turns a fixture name into a media file on disk and hands out its path. make() sorts the
 * requested names into those one external tool can write and those cut or built from bytes, runs
 * the first group side by side, then builds the second one by one. Both groups share the folder
 * m_dir and the set m_made, so a finished file is reused by later tests. A derived file may ask
 * path() for its source, which leads back into make(). Nothing here locks, so calls on the shared
 * instance must come from one thread at a time.
 */
#pragma once

#include "support/WavWriter.h"
#include "support/HangBound.h"

#include <QByteArray>
#include <QFile>
#include <QSet>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// Media files made at test time by sox, espeak-ng and ffmpeg, once per test
// binary, in a private temporary folder. A missing tool fails the test that
// asks for a file: the setup installs these tools, so a machine without them
// must not pass silently. The tools run in parallel, since each start of
// ffmpeg costs a quarter of a second.
class AudioFixtures {
public:
    // The instance is built on the first call and destroyed at program exit, which is when the
    // temporary folder goes too. If the constructor throws, the next call tries again.
    static AudioFixtures& shared() {
        static AudioFixtures fixtures;
        return fixtures;
    }

    struct Command {
        QString program;
        QStringList arguments;
    };

    // Makes the named files that do not exist yet; the recipe is chosen by name.
    void make(const QStringList& names) {
        std::vector<Command> tools;
        QStringList derived;
        for (const QString& name : names) {
            if (m_made.contains(name))
                continue;
            // No tool command means the name is derived or unknown; makeDerived() rejects the
            // unknown ones.
            if (std::optional<Command> command = toolCommand(name, m_dir.filePath(name)))
                tools.push_back(std::move(*command));
            else
                derived.append(name);
        }
        // A failing tool throws here, before any name of the batch is marked, so a later call
        // makes the whole batch again.
        runAll(tools);
        // Tool files must be marked before the derived loop: with sine-48k-stereo.mp3 and
        // truncated.mp3 in one call, truncated() asks for the mp3 through path(), which would
        // otherwise encode it a second time.
        for (const QString& name : names)
            if (!derived.contains(name))
                m_made.insert(name);
        for (const QString& name : derived) {
            makeDerived(name, m_dir.filePath(name));
            m_made.insert(name);
        }
    }

    QString path(const QString& name) {
        make({name});
        return m_dir.filePath(name);
    }

    // ffmpeg's own 16 kHz mono float decode of a file, with the given
    // channel filter ("-ac 1" or a pan filter), as the reference. All are
    // decoded at once.
    std::vector<std::vector<float>> ffmpegReferences(const std::vector<std::pair<QString, QStringList>>& requests) {
        std::vector<Command> commands;
        QStringList outputs;
        for (const auto& [file, channelArguments] : requests) {
            // The counter gives each request its own file, even when one source is asked for twice
            // with different filters, so parallel runs do not write to the same output.
            const QString output = m_dir.filePath(QStringLiteral("reference-%1.f32").arg(++m_references));
            QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), file};
            arguments += channelArguments;
            arguments += {QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-f"),
                          QStringLiteral("f32le"), output};
            commands.push_back({QStringLiteral("ffmpeg"), arguments});
            outputs.append(output);
        }
        runAll(commands);
        std::vector<std::vector<float>> references;
        for (const QString& output : outputs) {
            const QByteArray bytes = readAll(output);
            // Four bytes per sample: 2 s at 16 kHz arrive as 128,000 bytes and become 32,000
            // floats. The division drops an incomplete last sample.
            std::vector<float> samples(static_cast<size_t>(bytes.size()) / 4);
            // The f32le bytes are copied as they are, which relies on a little-endian machine.
            std::memcpy(samples.data(), bytes.constData(), samples.size() * 4);
            references.push_back(std::move(samples));
        }
        return references;
    }

    // Runs the tools side by side and waits for all; their output must be small.
    static std::vector<QByteArray> runAll(const std::vector<Command>& commands) {
        // QProcess can be neither copied nor moved, hence the pointers. When a throw below leaves
        // the function, their destructors kill the tools still running.
        std::vector<std::unique_ptr<QProcess>> processes;
        for (const Command& command : commands) {
            auto process = std::make_unique<QProcess>();
            process->start(command.program, command.arguments);
            processes.push_back(std::move(process));
        }
        std::vector<QByteArray> outputs;
        // All tools have been started by now, so waiting in list order takes about as long as the
        // slowest one, and outputs[i] belongs to commands[i].
        for (size_t i = 0; i < processes.size(); ++i) {
            QProcess& process = *processes[i];
            const std::string program = commands[i].program.toStdString();
            if (!process.waitForStarted(kHangBoundMs))
                throw std::runtime_error(program + " is not installed; the test setup installs it");
            // Ends the tool's standard input, so a tool that reads it sees the end instead of
            // waiting for more.
            process.closeWriteChannel();
            process.waitForFinished(kHangBoundMs);
            if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
                throw std::runtime_error(program + " failed: " + process.readAllStandardError().toStdString());
            outputs.push_back(process.readAllStandardOutput());
        }
        return outputs;
    }

    static QByteArray readAll(const QString& path) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + path.toStdString());
        return in.readAll();
    }

    static void writeBytes(const QString& target, const QByteArray& bytes) {
        QFile file(target);
        // A write that takes fewer bytes than given counts as a failure, like a failed open.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            throw std::runtime_error("cannot write " + target.toStdString());
    }

private:
    AudioFixtures() {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder for the audio fixtures");
    }

    // Channel c carries 300 + 100·c Hz at half scale, so a test can tell
    // which channels reached the mono output.
    static Command sox(const QString& target, int rate, int channels, double seconds) {
        // With -n there is no input file, so the rate, channel count and bit depth that follow
        // describe the target.
        QStringList arguments{QStringLiteral("-n"), QStringLiteral("-r"), QString::number(rate), QStringLiteral("-c"),
                              QString::number(channels)};
        if (!target.endsWith(QStringLiteral(".flac")))
            arguments += {QStringLiteral("-b"), QStringLiteral("16")};
        arguments += {target, QStringLiteral("synth"), QString::number(seconds)};
        // One sine per channel: six channels get 300, 400, 500, 600, 700 and 800 Hz. These
        // multiples of 100 lie on the 2 Hz grid that toneAmplitude() needs to tell them apart.
        for (int c = 0; c < channels; ++c)
            arguments += {QStringLiteral("sine"), QString::number(300 + 100 * c)};
        arguments += {QStringLiteral("vol"), QStringLiteral("0.5")};
        return {QStringLiteral("sox"), arguments};
    }

    // A 440 Hz sine (ffmpeg's own, at 1/8 scale) in `channels` channels,
    // encoded with `codec`, with a small test picture when `video` is set.
    static Command ffmpeg(const QString& target, int rate, int channels, const QString& codec, bool audio, bool video,
                          double seconds = 2.0) {
        // The -y lets a repeat after a failed run overwrite a partial file left behind.
        QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
        if (video)
            arguments += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("testsrc=size=64x48:rate=10:duration=%1").arg(seconds)};
        if (audio)
            arguments += {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2").arg(rate).arg(seconds)};
        // Both inputs must be listed before the first output option, because ffmpeg applies
        // options to the next file named after them.
        if (video)
            arguments += {QStringLiteral("-c:v"), QStringLiteral("mpeg4")};
        if (audio)
            arguments += {QStringLiteral("-ac"), QString::number(channels), QStringLiteral("-c:a"), codec};
        // The index at the front, so that a cut file still opens and runs short.
        if (target.endsWith(QStringLiteral(".m4a")) || target.endsWith(QStringLiteral(".mp4"))
            || target.endsWith(QStringLiteral(".mov")))
            arguments += {QStringLiteral("-movflags"), QStringLiteral("+faststart")};
        arguments += target;
        return {QStringLiteral("ffmpeg"), arguments};
    }

    static std::optional<Command> toolCommand(const QString& name, const QString& target) {
        const auto is = [&](const char* n) { return name == QLatin1String(n); };
        if (is("sine-8k-mono.wav")) return sox(target, 8'000, 1, 2.0);
        if (is("sine-16k-mono.wav")) return sox(target, 16'000, 1, 2.0);
        if (is("sine-16k-stereo.wav")) return sox(target, 16'000, 2, 2.0);
        if (is("sine-44k-mono.wav")) return sox(target, 44'100, 1, 2.0);
        if (is("sine-44k-stereo.wav")) return sox(target, 44'100, 2, 2.0);
        if (is("sine-48k-stereo.wav")) return sox(target, 48'000, 2, 2.0);
        if (is("sine-48k-6ch.wav")) return sox(target, 48'000, 6, 2.0);
        if (is("sine-44k-stereo.flac")) return sox(target, 44'100, 2, 2.0);
        // Ten seconds, so that the cut to 0.4 in makeDerived() still leaves several seconds of
        // audio.
        if (is("sine-16k-mono-10s.flac")) return sox(target, 16'000, 1, 10.0);
        if (is("sine-48k-stereo.mp3")) return ffmpeg(target, 48'000, 2, QStringLiteral("libmp3lame"), true, false);
        if (is("sine-48k-mono.ogg")) return ffmpeg(target, 48'000, 1, QStringLiteral("libopus"), true, false);
        if (is("sine-44k-stereo.m4a")) return ffmpeg(target, 44'100, 2, QStringLiteral("aac"), true, false);
        if (is("sine-48k-stereo-10s.m4a"))
            return ffmpeg(target, 48'000, 2, QStringLiteral("aac"), true, false, 10.0);
        if (is("sine-48k-stereo.mp4")) return ffmpeg(target, 48'000, 2, QStringLiteral("aac"), true, true);
        if (is("sine-44k-mono.mov")) return ffmpeg(target, 44'100, 1, QStringLiteral("aac"), true, true);
        // Without audio the rate, channel count and codec go unused.
        if (is("video-only.mp4") || is("video-only.mov")) return ffmpeg(target, 48'000, 1, {}, false, true);
        if (is("speech.wav"))
            return Command{QStringLiteral("espeak-ng"),
                           {QStringLiteral("-w"), target, QStringLiteral("Murmurscribe turns speech into text.")}};
        return std::nullopt;
    }

    // The first `fraction` of another fixture's bytes.
    void truncated(const QString& source, const QString& target, double fraction) {
        // path() makes the source first if needed. The kept size is rounded down, so 1,001 bytes
        // at 0.5 keep 500, and the cut may fall inside a packet.
        const QByteArray bytes = readAll(path(source));
        writeBytes(target, bytes.left(static_cast<qsizetype>(bytes.size() * fraction)));
    }

    // Another fixture cut where a packet begins, about `fraction` into the
    // file, as a download that stopped between two packets leaves it.
    void cutAtPacket(const QString& source, const QString& target, double fraction) {
        const QString file = path(source);
        // ffprobe prints the byte position of each audio packet, one per line, with no section
        // name in front.
        const QByteArray listing = runAll({{QStringLiteral("ffprobe"),
                                            {QStringLiteral("-v"), QStringLiteral("error"),
                                             QStringLiteral("-select_streams"), QStringLiteral("a"),
                                             QStringLiteral("-show_entries"), QStringLiteral("packet=pos"),
                                             QStringLiteral("-of"), QStringLiteral("csv=p=0"), file}}})
                                       .front();
        const QByteArray bytes = readAll(file);
        for (const QByteArray& position : listing.split('\n')) {
            // Text that is no number, such as the empty piece after the last newline, parses as 0
            // and so stays below the limit.
            const qint64 at = position.trimmed().toLongLong();
            // With 100,000 bytes and fraction 0.4, positions 39,800 and 40,150 lead to a cut at
            // 40,150: that packet and everything after it go.
            if (at >= bytes.size() * fraction)
                return writeBytes(target, bytes.left(at));
        }
        throw std::runtime_error("no packet to cut at");
    }

    // A name without a recipe reaches the throw at the end, so a misspelt fixture fails the test
    // that asks for it.
    void makeDerived(const QString& name, const QString& target) {
        const auto is = [&](const char* n) { return name == QLatin1String(n); };
        if (is("zero-frames.wav")) return writeBytes(target, WavWriter{}.bytes(0));
        if (is("rate-zero.wav")) {
            WavWriter writer;
            writer.sampleRate = 0;
            return writeBytes(target, writer.bytes(16'000));
        }
        // Keeps the 44-byte header and 64,000 two-byte samples, 128,044 bytes, while the header
        // still counts 160,000 samples.
        if (is("data-size-past-content.wav")) {
            // The header promises 10 s; 4 s follow.
            return writeBytes(target, WavWriter{}.bytes(160'000).left(44 + 64'000 * 2));
        }
        if (is("truncated.mp3")) return truncated(QStringLiteral("sine-48k-stereo.mp3"), target, 0.5);
        if (is("truncated.flac")) return truncated(QStringLiteral("sine-16k-mono-10s.flac"), target, 0.4);
        if (is("truncated.m4a")) return truncated(QStringLiteral("sine-48k-stereo-10s.m4a"), target, 0.4);
        // Same source and fraction as truncated.m4a, so the two differ only in whether the cut is
        // moved to a packet boundary.
        if (is("cut-at-packet.m4a")) return cutAtPacket(QStringLiteral("sine-48k-stereo-10s.m4a"), target, 0.4);
        throw std::runtime_error("no recipe for fixture " + name.toStdString());
    }

    QTemporaryDir m_dir;
    // Names whose files are complete; a name enters only after its tool or builder has succeeded.
    QSet<QString> m_made;
    int m_references = 0;
};
