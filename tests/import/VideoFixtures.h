/*
 * Supplies test videos by name and makes each one the first time it is asked for. A name is either
 * a recipe, whose text becomes the arguments of an ffmpeg run, or a derived file, made from a
 * finished recipe file or from generated bytes. Requests go through make(), which runs the missing
 * recipes as one batch and then builds the derived files one by one. The file's presence in the
 * shared temporary folder is the only record that it was made.
 */
#pragma once

#include "audio/AudioFixtures.h"

#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <stdexcept>

// Video files made by ffmpeg at test time, once per test binary, in a
// private temporary folder; all that a test asks for are made side by side.
class VideoFixtures {
public:
    // Built at the first call and destroyed at program exit. If the constructor throws, the static
    // stays uninitialised and the next call tries again.
    static VideoFixtures& shared() {
        static VideoFixtures fixtures;
        return fixtures;
    }

    // Makes the named files that do not exist yet.
    void make(const QStringList& names) {
        std::vector<AudioFixtures::Command> commands;
        QStringList derived;
        for (const QString& name : names) {
            // A file made earlier in this run is reused, so tests must not change a fixture in
            // place.
            if (QFile::exists(m_dir.filePath(name)))
                continue;
            if (const auto recipe = kRecipes().constFind(name); recipe != kRecipes().cend())
                commands.push_back({QStringLiteral("ffmpeg"), arguments(*recipe, m_dir.filePath(name))});
            else
                derived.append(name);
        }
        // The recipes run before the derived files, which may need one of them as their source. A
        // name that is neither lands in the derived list and throws there, after this batch has
        // run.
        AudioFixtures::runAll(commands);
        for (const QString& name : derived)
            makeDerived(name);
    }

    // Makes the file on demand, one at a time; a test that needs several gets them as one batch by
    // calling make() with all the names first.
    QString path(const QString& name) {
        make({name});
        return m_dir.filePath(name);
    }

private:
    VideoFixtures() {
        if (!m_dir.isValid())
            throw std::runtime_error("no temporary folder for the video fixtures");
    }

    // The recipe is cut at every space, so no single argument may contain one. Quotes do not group
    // words here: those in the geq filters are meant for ffmpeg, where they keep the commas of
    // clip() from ending the filter. The target comes last because ffmpeg applies output options
    // to the file that follows them.
    static QStringList arguments(const QString& recipe, const QString& target) {
        QStringList list{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
        list += recipe.split(u' ', Qt::SkipEmptyParts);
        list += target;
        return list;
    }

    // A 160×90 blue picture whose top-left quarter is red, so a test can
    // tell how a frame was turned; brightness that grows with time, so it
    // can tell which frame was taken; sound as a 440 Hz sine.
    static const QMap<QString, QString>& kRecipes() {
        static const QString quarter =
            QStringLiteral("-f lavfi -i color=blue:size=160x90:rate=10:duration=2,"
                           "drawbox=x=0:y=0:w=80:h=45:color=red:t=fill");
        // %1 is the sample rate and %2 the length in seconds, filled in that order by the two
        // arg() calls.
        static const QString sine = QStringLiteral("-f lavfi -i sine=frequency=440:sample_rate=%1:duration=%2");
        // Where a recipe has both picture and sound, the picture is input 0 and the sine input 1,
        // which the six-channel mapping relies on. The ramp's luma is 20 × T, so a frame at 3 s
        // has 60; it reaches 255 at 12.75 s, and later frames of the 100 s ramp all look alike.
        static const QMap<QString, QString> recipes{
            {QStringLiteral("quarter.mp4"), quarter + u' ' + sine.arg(48'000).arg(2)
                                                + QStringLiteral(" -c:v mpeg4 -c:a aac -shortest")},
            {QStringLiteral("quarter-large.mp4"),
             QStringLiteral("-f lavfi -i color=blue:size=1280x720:rate=10:duration=1,"
                            "drawbox=x=0:y=0:w=640:h=360:color=red:t=fill ")
                 + sine.arg(44'100).arg(1) + QStringLiteral(" -c:v mpeg4 -c:a aac -shortest")},
            {QStringLiteral("silent.mp4"), quarter + QStringLiteral(" -c:v mpeg4")},
            {QStringLiteral("audio-only.mp4"), sine.arg(44'100).arg(2) + QStringLiteral(" -c:a aac")},
            {QStringLiteral("quarter.mkv"), quarter + u' ' + sine.arg(48'000).arg(2)
                                                + QStringLiteral(" -c:v mpeg4 -c:a libopus -shortest")},
            {QStringLiteral("quarter.webm"), quarter + u' ' + sine.arg(48'000).arg(2)
                                                 + QStringLiteral(" -c:v libvpx -c:a libopus -shortest")},
            // 12 s, with key frames 6.4 s apart, the luma 20 × the time.
            {QStringLiteral("ramp-12s.mp4"),
             QStringLiteral("-f lavfi -i color=black:size=64x64:rate=10:duration=12,"
                            "geq=lum='clip(20*T,0,255)':cb=128:cr=128 ")
                 + sine.arg(16'000).arg(12) + QStringLiteral(" -c:v mpeg4 -g 64 -q:v 2 -c:a aac -shortest")},
            // 6 s of the ramp's picture over 4 s of its sound.
            {QStringLiteral("ramp-6s-sound-4s.mp4"),
             QStringLiteral("-f lavfi -i color=black:size=64x64:rate=10:duration=6,"
                            "geq=lum='clip(20*T,0,255)':cb=128:cr=128 ")
                 + sine.arg(16'000).arg(4) + QStringLiteral(" -c:v mpeg4 -g 64 -q:v 2 -c:a aac")},
            {QStringLiteral("ramp-100s.mp4"),
             QStringLiteral("-f lavfi -i color=black:size=64x64:rate=10:duration=100,"
                            "geq=lum='clip(20*T,0,255)':cb=128:cr=128 ")
                 + sine.arg(16'000).arg(100) + QStringLiteral(" -c:v mpeg4 -g 64 -q:v 2 -c:a aac -shortest")},
            // Six channels at 32 kHz for 3 s, under a video.
            {QStringLiteral("six-channels.mkv"),
             quarter + u' ' + sine.arg(32'000).arg(3)
                 + QStringLiteral(" -filter_complex [1:a]aformat=channel_layouts=5.1[a] -map 0:v -map [a]"
                                  " -c:v mpeg4 -c:a flac")},
            // The index at the end, so that a cut file has none.
            {QStringLiteral("long.mp4"), QStringLiteral("-f lavfi -i testsrc=size=64x48:rate=10:duration=6 ")
                                             + sine.arg(48'000).arg(6)
                                             + QStringLiteral(" -c:v mpeg4 -c:a aac -shortest")},
            // The index at the front, so that a cut file still opens.
            {QStringLiteral("long-index-first.mp4"),
             QStringLiteral("-f lavfi -i testsrc=size=64x48:rate=10:duration=6 ") + sine.arg(48'000).arg(6)
                 + QStringLiteral(" -c:v mpeg4 -c:a aac -shortest -movflags +faststart")},
        };
        return recipes;
    }

    void makeDerived(const QString& name) {
        const QString target = m_dir.filePath(name);
        if (name == QLatin1String("rotated-90.mp4") || name == QLatin1String("rotated-90-large.mp4")) {
            // This calls make() again, but goes no deeper, since the source is a recipe and not
            // another derived file.
            const QString source = path(name == QLatin1String("rotated-90.mp4") ? QStringLiteral("quarter.mp4")
                                                                                 : QStringLiteral("quarter-large.mp4"));
            // The streams are copied, not encoded again, so the picture data stays as in the
            // source and only the rotation tag is added.
            AudioFixtures::runAll({{QStringLiteral("ffmpeg"),
                                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                                     QStringLiteral("-i"), source, QStringLiteral("-c"), QStringLiteral("copy"),
                                     QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), target}}});
            return;
        }
        if (name == QLatin1String("random.mkv")) {
            QByteArray bytes(64 * 1024, '\0');
            // The fixed seed gives the same bytes in every run; only the file's name says mkv.
            QRandomGenerator generator(20'240'501);
            for (char& byte : bytes)
                byte = static_cast<char>(generator.bounded(256));
            return AudioFixtures::writeBytes(target, bytes);
        }
        if (name == QLatin1String("truncated.mp4")) {
            const QByteArray bytes = AudioFixtures::readAll(path(QStringLiteral("long.mp4")));
            return AudioFixtures::writeBytes(target, bytes.left(bytes.size() / 2));
        }
        // Keeps the first 60 %, so 1000 bytes become 600. Multiplying first matters: 6 / 10 alone
        // is 0 in integers.
        if (name == QLatin1String("truncated-index-first.mp4")) {
            const QByteArray bytes = AudioFixtures::readAll(path(QStringLiteral("long-index-first.mp4")));
            return AudioFixtures::writeBytes(target, bytes.left(bytes.size() * 6 / 10));
        }
        throw std::runtime_error("no recipe for video fixture " + name.toStdString());
    }

    // Removes the folder and all fixtures in it when the shared instance is destroyed.
    QTemporaryDir m_dir;
};
