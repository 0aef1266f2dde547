#pragma once

#include "platform/media/MediaDecoder.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

// Another decoder's files, whose reads stop at a gate once a reader has
// read `holdAfterFrames` source frames, until the test opens the gate: a
// run over a real recording then stands still at a point of the test's
// choosing, on its own thread, however fast or loaded the machine is. Any
// thread; the gate, once open, stays open.
class GatedMediaDecoder final : public MediaDecoder {
public:
    explicit GatedMediaDecoder(MediaDecoder& decoder, qint64 holdAfterFrames)
        : m_decoder(decoder), m_gate(std::make_shared<Gate>()), m_holdAfterFrames(holdAfterFrames) {}
    // Nothing may be left waiting at a gate that nobody opens.
    ~GatedMediaDecoder() override { open(); }

    std::unique_ptr<MediaAudioReader> openAudioFile(const QString& path) override {
        return std::make_unique<Reader>(m_decoder.openAudioFile(path), m_gate, m_holdAfterFrames);
    }
    std::unique_ptr<MediaAudioReader> openAsset(const QString& path) override {
        return std::make_unique<Reader>(m_decoder.openAsset(path), m_gate, m_holdAfterFrames);
    }

    // Whether a read waits at the gate now, waiting up to `timeout` for one.
    bool waitForHeldRead(std::chrono::milliseconds timeout) {
        std::unique_lock lock(m_gate->mutex);
        return m_gate->changed.wait_for(lock, timeout, [&] { return m_gate->held > 0; });
    }
    void open() {
        {
            std::lock_guard lock(m_gate->mutex);
            m_gate->open = true;
        }
        m_gate->changed.notify_all();
    }

    // Opens the gate when it goes, whatever the test did before: a run
    // still held would otherwise keep its owner from ending. Declared after
    // whatever joins the runs' threads, so that it goes first.
    struct OpensAtTheEnd {
        GatedMediaDecoder& decoder;
        ~OpensAtTheEnd() { decoder.open(); }
    };

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int held = 0;
    };

    class Reader final : public MediaAudioReader {
    public:
        Reader(std::unique_ptr<MediaAudioReader> reader, std::shared_ptr<Gate> gate, qint64 holdAfterFrames)
            : m_reader(std::move(reader)), m_gate(std::move(gate)), m_holdAfterFrames(holdAfterFrames) {}

        MediaAudioFormat format() const override { return m_reader->format(); }
        double containerDuration() const override { return m_reader->containerDuration(); }
        void configureOutput(MonoMix mix) override { m_reader->configureOutput(mix); }
        void configureInterleavedOutput(int sampleRate, int channels) override {
            m_reader->configureInterleavedOutput(sampleRate, channels);
        }
        Block read(qint64 maxSourceFrames) override {
            if (m_read >= m_holdAfterFrames) {
                std::unique_lock lock(m_gate->mutex);
                ++m_gate->held;
                m_gate->changed.notify_all();
                m_gate->changed.wait(lock, [&] { return m_gate->open; });
                --m_gate->held;
            }
            const Block block = m_reader->read(maxSourceFrames);
            m_read += block.sourceFrames;
            return block;
        }
        std::span<const float> flush() override { return m_reader->flush(); }
        void seek(qint64 sourceFrame) override { m_reader->seek(sourceFrame); }

    private:
        std::unique_ptr<MediaAudioReader> m_reader;
        std::shared_ptr<Gate> m_gate;
        const qint64 m_holdAfterFrames;
        qint64 m_read = 0;
    };

    MediaDecoder& m_decoder;
    std::shared_ptr<Gate> m_gate;
    const qint64 m_holdAfterFrames;
};
