/*
 * Wraps OpenCC handles as converters that threads can share. Callers normally come through
 * shared(), which loads a configuration on the first request and hands out the same object
 * afterwards; convert() then passes the text through OpenCC as UTF-8 under that object's own lock.
 * A configuration that does not load gives a null pointer, and a failed conversion gives back the
 * input text.
 */
#include "text/ChineseScriptConverter.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <opencc/opencc.h>

#include <mutex>

using namespace Qt::Literals::StringLiterals;

struct ChineseScriptConverter::Impl {
    opencc_t handle = nullptr;
    // OpenCC promises nothing about concurrent conversions on one handle.
    mutable std::mutex lock;
};

ChineseScriptConverter::ChineseScriptConverter(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

ChineseScriptConverter::~ChineseScriptConverter() {
    // No check is needed: load() constructs a converter only around a handle that opened.
    opencc_close(m_impl->handle);
}

QString ChineseScriptConverter::defaultDataFolder() {
    return u"/usr/share/opencc"_s;
}

std::shared_ptr<const ChineseScriptConverter> ChineseScriptConverter::load(QStringView configuration,
                                                                           const QString& dataFolder) {
    // Only the configuration's bare name: it cannot name a file elsewhere.
    if (configuration.isEmpty() || configuration.contains(u'/') || configuration.contains(u".."))
        return nullptr;
    const QString path = dataFolder + u'/' + configuration.toString() + u".json"_s;
    if (!QFile::exists(path))
        return nullptr;
    const opencc_t handle = opencc_open(QFile::encodeName(path).constData());
    // opencc_open reports failure as -1 cast to the handle type, so a null test alone would let an
    // unusable handle through.
    if (handle == reinterpret_cast<opencc_t>(-1) || handle == nullptr)
        return nullptr;
    auto impl = std::make_unique<Impl>();
    impl->handle = handle;
    // The constructor is private, which rules out std::make_shared here.
    return std::shared_ptr<const ChineseScriptConverter>(new ChineseScriptConverter(std::move(impl)));
}

std::shared_ptr<const ChineseScriptConverter> ChineseScriptConverter::shared(QStringView configuration) {
    static std::mutex lock;
    static QHash<QString, std::shared_ptr<const ChineseScriptConverter>> loaded;
    // Held during the load as well, so two threads asking first for the same configuration cannot
    // both load it.
    std::lock_guard guard(lock);
    const QString key = configuration.toString();
    const auto found = loaded.constFind(key);
    if (found != loaded.cend())
        return *found;
    std::shared_ptr<const ChineseScriptConverter> converter = load(configuration, defaultDataFolder());
    // A null result is stored too: a configuration that failed once is not tried again in this
    // process.
    loaded.insert(key, converter);
    return converter;
}

QString ChineseScriptConverter::convert(QStringView text) const {
    if (text.isEmpty())
        return QString();
    // OpenCC reads and writes C strings: the pieces between NULs are
    // converted one by one, so nothing after a NUL is lost.
    if (text.contains(QChar(u'\0'))) {
        QStringList pieces;
        // The recursion runs before the lock is taken, as a std::mutex must not be locked twice by
        // one thread. Empty pieces are kept, so two adjacent NULs both survive the join.
        for (const QStringView piece : text.split(QChar(u'\0')))
            pieces.append(convert(piece));
        return pieces.join(QChar(u'\0'));
    }
    const QByteArray input = text.toUtf8();
    std::lock_guard guard(m_impl->lock);
    char* output = opencc_convert_utf8(m_impl->handle, input.constData(), static_cast<size_t>(input.size()));
    if (!output)
        return text.toString();
    const QString converted = QString::fromUtf8(output);
    // The buffer was allocated by OpenCC and must go back through its own function, after the text
    // has been copied out.
    opencc_convert_utf8_free(output);
    return converted;
}
