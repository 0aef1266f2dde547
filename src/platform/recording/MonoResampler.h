#pragma once

#include "core/Error.h"

#include <QtGlobal>

#include <memory>
#include <span>

class MonoResamplerError final : public Error {
public:
    MonoResamplerError(int status, const QString& detail);
    int status() const noexcept { return m_status; }

private:
    int m_status;
};

// One channel from one rate to another (libswresample), with the filter's
// state kept from one block to the next, so that blocks join without clicks
// or lost samples. Samples are 16-bit integers or 32-bit floats in −1…1. One
// thread at a time.
class MonoResampler {
public:
    enum class Format { int16, float32 };

    // Throws MonoResamplerError.
    MonoResampler(double inputRate, double outputRate, Format format);
    ~MonoResampler();
    MonoResampler(const MonoResampler&) = delete;
    MonoResampler& operator=(const MonoResampler&) = delete;

    double inputRate() const { return m_inputRate; }

    // The converted samples, valid until the next call; throws
    // MonoResamplerError. `samples` holds `count` values of the format.
    std::span<const std::byte> convert(const void* samples, int count);
    // What the filter still holds, at the end of the input.
    std::span<const std::byte> flush();
    int bytesPerSample() const { return m_format == Format::int16 ? 2 : 4; }

private:
    std::span<const std::byte> run(const void* samples, int count);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
    double m_inputRate;
    Format m_format;
};
