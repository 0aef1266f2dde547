// The texts of a capture, made after it on another thread: its failure, and
// its addresses as image, offset and (outside our own executable) symbol.
#include "platform/stackcapture/MainThreadStackSampler.h"

#include "platform/process/ProcessInstances.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <link.h>

using namespace Qt::Literals::StringLiterals;

namespace MainThreadStackSampler {

namespace {

constexpr int kImageNameLimit = 64;
constexpr int kSymbolNameLimit = 120;

QString errorName(int errorNumber) {
    if (const char* name = ::strerrorname_np(errorNumber))
        return QString::fromLatin1(name);
    return QString::number(errorNumber);
}

// The program's own image in the loader's list.
const link_map* ownProgram() {
    static const link_map* const program = [] {
        const link_map* map = nullptr;
        if (void* handle = ::dlopen(nullptr, RTLD_NOW))
            ::dlinfo(handle, RTLD_DI_LINKMAP, &map);
        return map;
    }();
    return program;
}

// The loader names the program by argv[0], which may be a link the user
// named; the executable itself is what /proc/self/exe resolves to.
QString ownExecutableName() {
    static const QString name = ProcessInstances::ownExecutableFileName().value_or(QString());
    return name;
}

QString frameText(int index, quintptr address) {
    QString text = u'#' + QString::number(index);
    // A return address lies after its call; one byte back is inside it.
    const quintptr lookup = index > 0 && address > 0 ? address - 1 : address;
    Dl_info info = {};
    link_map* image = nullptr;
    const bool found = ::dladdr1(reinterpret_cast<void*>(lookup), &info, reinterpret_cast<void**>(&image),
                                 RTLD_DL_LINKMAP) != 0;
    const auto base = quintptr(info.dli_fbase);
    if (found && info.dli_fname && *info.dli_fname && base != 0 && base <= address) {
        const bool isOwnProgram = image && image == ownProgram();
        QString imageName = isOwnProgram ? ownExecutableName() : QString();
        if (imageName.isEmpty())
            imageName = QFileInfo(QFile::decodeName(info.dli_fname)).fileName();
        text += u' ' + sanitizedText(imageName, kImageNameLimit) + u" +0x"_s + QString::number(address - base, 16);
        const auto symbol = quintptr(info.dli_saddr);
        if (!isOwnProgram && info.dli_sname && *info.dli_sname && symbol != 0 && symbol <= address)
            text += u' ' + sanitizedText(QString::fromUtf8(info.dli_sname), kSymbolNameLimit) + u" + "_s +
                    QString::number(address - symbol);
        return text;
    }
    return text + u" ??? 0x"_s + QString::number(address, 16);
}

} // namespace

QString failureStatus(const CaptureError& error) {
    switch (error.kind) {
    case CaptureErrorKind::sameThread:
        return u"same_thread"_s;
    case CaptureErrorKind::signalFailed:
        return u"thread_signal_failed(errno="_s + errorName(error.errorNumber) + u')';
    case CaptureErrorKind::signalTimeout:
        return u"thread_signal_timeout"_s;
    }
    return {};
}

QStringList formatFrames(std::span<const quintptr> addresses, int limit) {
    const size_t count = std::min(addresses.size(), size_t(std::max(limit, 0)));
    QStringList texts;
    texts.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        texts.append(frameText(int(i), addresses[i]));
    return texts;
}

QString sanitizedText(QStringView text, int limit) {
    QString sanitized;
    for (const char32_t scalar : text.toUcs4()) {
        if (sanitized.size() >= limit) {
            sanitized += u"…"_s;
            break;
        }
        if (scalar == U'/')
            sanitized += u"%2F"_s;
        else if (scalar < 32 || scalar > 126)
            sanitized += u'?';
        else
            sanitized += QChar(scalar);
    }
    return sanitized;
}

} // namespace MainThreadStackSampler
