/*
 * Checks that the speech library reads its config fields from the places where the test's struct
 * declarations put them. A child process runs once per flag variant, and ConfigDumpReader turns
 * the config the library printed on its stderr into a map. That map is compared with the paths and
 * texts an OnnxSpeechLayoutProbe recorded for the same variant. The comparison runs one way: a
 * field that only the dump has is ignored. The reader's own test needs no library, while the two
 * layout tests skip without it.
 */
#include "OnnxSpeechLayoutProbe.h"
#include "OnnxSpeechTestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>

using namespace Qt::Literals::StringLiterals;

namespace {

// Flattens the library's config dump, "Type(a=1, b=Type2(c="x"), )", into
// {"a": "1", "b.c": "\"x\""}; strings keep their quotes.
class ConfigDumpReader {
public:
    // Keeps a view, not a copy: the text must outlive the reader.
    explicit ConfigDumpReader(std::string_view text) : m_text(text) {}

    std::map<std::string, std::string> read() {
        std::map<std::string, std::string> fields;
        skipName();
        if (!take('('))
            return fields;
        readFields({}, fields);
        return fields;
    }

    bool failed() const { return m_failed; }

private:
    // Reads up to the closing bracket of the current type and comes back here through readValue
    // for nested ones. Text that ends before that bracket has no further '=', so a dump cut short
    // sets m_failed instead of passing as a smaller map.
    void readFields(const std::string& prefix, std::map<std::string, std::string>& fields) {
        while (!m_failed) {
            // Separators go before the bracket is tested, so "d=True, )" ends cleanly after its
            // trailing comma.
            while (m_at < m_text.size() && (m_text[m_at] == ',' || m_text[m_at] == ' '))
                ++m_at;
            if (take(')'))
                return;
            const size_t equals = m_text.find('=', m_at);
            if (equals == std::string_view::npos) {
                m_failed = true;
                return;
            }
            const std::string key = prefix + std::string(m_text.substr(m_at, equals - m_at));
            m_at = equals + 1;
            readValue(key, fields);
        }
    }

    void readValue(const std::string& key, std::map<std::string, std::string>& fields) {
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            // A string runs to the next quote, with no escapes, so commas and brackets inside it
            // stay part of the value.
            const size_t close = m_text.find('"', m_at + 1);
            if (close == std::string_view::npos) {
                m_failed = true;
                return;
            }
            fields[key] = std::string(m_text.substr(m_at, close + 1 - m_at));
            m_at = close + 1;
            return;
        }
        const size_t start = m_at;
        // Stops at the delimiter without consuming it. A '(' shows that the word was a nested
        // type's name, which is dropped; ',' and ')' are left for readFields.
        while (m_at < m_text.size() && m_text[m_at] != ',' && m_text[m_at] != ')' && m_text[m_at] != '(')
            ++m_at;
        if (take('(')) {
            readFields(key + '.', fields);
            return;
        }
        fields[key] = std::string(m_text.substr(start, m_at - start));
    }

    void skipName() {
        while (m_at < m_text.size() && m_text[m_at] != '(')
            ++m_at;
    }

    bool take(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    std::string_view m_text;
    size_t m_at = 0;
    bool m_failed = false;
};

#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY
// The library's stderr for the probe's config: its dump, then its refusal.
std::string probeDump(const char* what, int variant) {
    QProcess probe;
    probe.start(QStringLiteral(ONNX_SPEECH_LAYOUT_PROBE), {QString::fromLatin1(what), QString::number(variant)});
    // Waits at most two minutes. The empty result of a failed run then also fails the caller's
    // search for the config's name.
    if (!probe.waitForFinished(120000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0) {
        ADD_FAILURE() << "the probe did not finish cleanly";
        return {};
    }
    EXPECT_TRUE(probe.readAllStandardOutput().isEmpty()) << "the probe's own output stays empty";
    return probe.readAllStandardError().toStdString();
}

template <typename Config>
void expectEveryFieldInPlace(const char* what, const std::string& dumpName) {
    for (int variant = 0; variant < OnnxSpeechLayoutProbe::kFlagVariants; ++variant) {
        SCOPED_TRACE("flag variant " + std::to_string(variant));
        OnnxSpeechLayoutProbe probe(variant);
        Config config;
        // The filled config goes no further here; filling it is what records the expected texts,
        // and these hold for this variant's flags only.
        probe.fill(config);

        const std::string dump = probeDump(what, variant);
        // With the bracket in the search, a longer type name that begins the same way does not
        // match.
        const size_t start = dump.find(dumpName + '(');
        ASSERT_NE(start, std::string::npos) << "no " << dumpName << " in the library's output:\n" << dump;
        ConfigDumpReader reader(std::string_view(dump).substr(start));
        const std::map<std::string, std::string> shown = reader.read();
        ASSERT_FALSE(reader.failed()) << "unreadable dump:\n" << dump.substr(start);
        for (const auto& [path, text] : probe.expected()) {
            SCOPED_TRACE(path);
            const auto found = shown.find(path);
            ASSERT_NE(found, shown.end()) << "the dump has no such field";
            EXPECT_EQ(found->second, text);
        }
    }
}
#endif

}  // namespace

TEST(OnnxSpeechCApi, readsEveryRecognizerFieldWhereItWasPut) {
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY
    expectEveryFieldInPlace<sherpa_onnx_c::OfflineRecognizerConfig>("recognizer", "OfflineRecognizerConfig");
#else
    GTEST_SKIP() << kNoLibrary;
#endif
}

TEST(OnnxSpeechCApi, readsEverySpeakerDiarizationFieldWhereItWasPut) {
#ifdef MURMURSCRIBE_HAVE_ONNX_SPEECH_LIBRARY
    expectEveryFieldInPlace<sherpa_onnx_c::OfflineSpeakerDiarizationConfig>("diarization",
                                                                             "OfflineSpeakerDiarizationConfig");
#else
    GTEST_SKIP() << kNoLibrary;
#endif
}

TEST(OnnxSpeechCApi, dumpReaderFlattensNestedFields) {
    // The comma inside the quotes must not split c, and e must be back at the top level once Inner
    // has closed.
    ConfigDumpReader reader(R"(Outer(a=1, b=Inner(c="x, y", d=True, ), e=0.25))");
    const std::map<std::string, std::string> fields = reader.read();
    EXPECT_FALSE(reader.failed());
    const std::map<std::string, std::string> expected = {
        {"a", "1"}, {"b.c", "\"x, y\""}, {"b.d", "True"}, {"e", "0.25"}};
    EXPECT_EQ(fields, expected);
}
