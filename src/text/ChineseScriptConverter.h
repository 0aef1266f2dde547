#pragma once

#include <QString>
#include <QStringView>

#include <memory>

// One of OpenCC's packaged conversions between Chinese scripts, named by its
// configuration ("s2tw", "t2s", "tw2sp", "s2twp"). Safe to use from any
// thread. A configuration that cannot be loaded gives no converter: the
// callers then leave the text as it is.
class ChineseScriptConverter {
public:
    ~ChineseScriptConverter();
    ChineseScriptConverter(const ChineseScriptConverter&) = delete;
    ChineseScriptConverter& operator=(const ChineseScriptConverter&) = delete;

    // The converter of the configuration from OpenCC's data folder, loaded
    // once per process; null when it cannot be loaded.
    static std::shared_ptr<const ChineseScriptConverter> shared(QStringView configuration);
    // From a given data folder, never cached (tests).
    static std::shared_ptr<const ChineseScriptConverter> load(QStringView configuration, const QString& dataFolder);
    // The folder of the installed configurations.
    static QString defaultDataFolder();

    QString convert(QStringView text) const;

private:
    struct Impl;
    explicit ChineseScriptConverter(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};
