/*
 * Pins the exact contents of four sets of status placeholder texts and of their union. The arrays
 * list the expected texts, and placeholderSets() pairs each array with the function that returns
 * the real set, so the first two tests loop over the same four cases. Together they check that
 * nothing is lacking from a set or the union and that nothing extra is in them. The last test
 * checks that a lookup compares whole strings. A text added to or removed from a set therefore
 * needs the same change here, or the equality fails.
 */
#include "text/StatusPlaceholderTexts.h"

#include "support/PrintTo.h"

#include <gtest/gtest.h>

#include <QStringView>

#include <functional>

using namespace Qt::Literals::StringLiterals;

namespace {

// The order of the entries carries no meaning, because the test collects them in a QSet before it
// compares. Each text ends in three full stops; comparesExactly checks that the single ellipsis
// character in their place is no match.
const QStringView kTranscribingTexts[] = {
    u"A transcrever...", u"Litteroidaan...", u"Mentranskripsi...", u"Mentranskripsikan...",
    u"Menyalin teks...", u"Prepisujem...", u"Přepisuji...", u"Se transcrie...", u"Transcrevendo...",
    u"Transcriberen...", u"Transcribiendo...", u"Transcribing...", u"Transcription en cours...",
    u"Transcriu...", u"Transkriberar...", u"Transkriberer...", u"Transkribieren...", u"Transkrypcja...",
    u"Transskriberer...", u"Trascrizione in corso...", u"Yazıya dökülüyor...", u"Átírás folyamatban...",
    u"Çevriliyor...", u"Đang chép lời...", u"Đang phiên âm...", u"Απομαγνητοφώνηση...", u"Μεταγραφή...",
    u"Расшифровка...", u"Розпізнавання...", u"מתמלל...", u"جاري النسخ...", u"جارٍ التفريغ...",
    u"अनुलेखन हो रहा है...", u"ट्रांसक्राइब हो रहा है...", u"กำลังถอดความ...", u"กำลังถอดเสียง...",
    u"文字起こし中...", u"轉錄中...", u"转录中...", u"문자 변환 중...",
};

const QStringView kLoadingModelTexts[] = {
    u"A carregar modelo...", u"Cargando modelo...", u"Caricamento modello...", u"Carregando modelo...",
    u"Chargement du modèle...", u"Indlæser model...", u"Ladataan mallia...", u"Laddar modell...",
    u"Laster modell...", u"Loading model...", u"Memuat model...", u"Memuatkan model...", u"Model laden...",
    u"Model yükleniyor...", u"Modell betöltése...", u"Modell wird geladen...", u"Načítavam model...",
    u"Načítání modelu...", u"Încărcare model...", u"Đang tải mô hình...", u"Ładowanie modelu...",
    u"Φόρτωση μοντέλου...", u"Завантаження моделі...", u"Загрузка модели...", u"טוען מודל...",
    u"جاري تحميل النموذج...", u"मॉडल लोड हो रहा है...", u"กำลังโหลดโมเดล...", u"モデルを読み込み中...", u"加载模型中...",
    u"載入模型中...", u"모델 로딩 중...",
};

const QStringView kProcessingAudioTexts[] = {
    u"A processar áudio...", u"Audio verwerken...", u"Audio wird verarbeitet...", u"Bearbetar ljud...",
    u"Behandler lyd...", u"Elaborazione audio...", u"Hang feldolgozása...", u"Käsitellään ääntä...",
    u"Memproses audio...", u"Procesando audio...", u"Processando áudio...", u"Processing audio...",
    u"Przetwarzanie dźwięku...", u"Se procesează audio...", u"Ses işleniyor...", u"Spracovanie zvuku...",
    u"Traitement audio...", u"Zpracování zvuku...", u"Đang xử lý âm thanh...", u"Επεξεργασία ήχου...",
    u"Обработка аудио...", u"Обробка аудіо...", u"מעבד אודיו...", u"جارٍ معالجة الصوت...",
    u"ऑडियो प्रोसेस हो रहा है...", u"กำลังประมวลผลเสียง...", u"オーディオを処理中...", u"处理音频中...", u"處理音訊中...",
    u"오디오 처리 중...",
};

// The three entries that begin with 提取 differ from one another in a single character. They are not
// duplicates: lookups compare exact strings, so dropping one makes the equality check fail.
const QStringView kExtractingAudioTexts[] = {
    u"A extrair áudio...", u"Audio extraheren...", u"Audio wird extrahiert...",
    u"Estrazione audio in corso...", u"Extracting audio...", u"Extraction audio en cours...",
    u"Extrag audio...", u"Extraherar ljud...", u"Extrahujem zvuk...", u"Extrahuji zvuk...",
    u"Extraindo áudio...", u"Extrayendo audio...", u"Hang kinyerése...", u"Henter ut lyd...",
    u"Mengekstrak audio...", u"Puretaan ääntä...", u"Rozbaľujem zvuk...", u"Se extrage audio...",
    u"Ses çıkarılıyor...", u"Udtrækker lyd...", u"Wyodrębnianie dźwięku...", u"Đang trích xuất âm thanh...",
    u"Εξαγωγή ήχου...", u"Витягування аудіо...", u"Извлечение аудио...", u"מחלץ אודיו...",
    u"استخراج الصوت...", u"ऑडियो निकाला जा रहा है...", u"กำลังแยกไฟล์เสียง...", u"提取音訊中...", u"提取音頻中...",
    u"提取音频中...", u"音声を抽出中...", u"오디오 추출 중...",
};

// Ties one expected list to the set it describes; the name only labels a failure.
struct PlaceholderSetCase {
    const char* name;
    // Hands out a reference, so the functions stored here have to return a set that outlives the
    // call. One that returned by value would leave the caller with a dangling reference.
    std::function<const PlaceholderTextSet&()> set;
    // The views point into string literals, which live as long as the program, so copying the
    // vector copies no text.
    std::vector<QStringView> texts;
};

// Builds the list anew on each call. The range-for loops below may iterate over the temporary
// directly, since the language keeps it alive until the loop ends.
std::vector<PlaceholderSetCase> placeholderSets() {
    return {
        {"transcribing", transcribingPlaceholderTexts, {std::begin(kTranscribingTexts), std::end(kTranscribingTexts)}},
        {"loadingModel", loadingModelPlaceholderTexts, {std::begin(kLoadingModelTexts), std::end(kLoadingModelTexts)}},
        {"processingAudio", processingAudioPlaceholderTexts,
         {std::begin(kProcessingAudioTexts), std::end(kProcessingAudioTexts)}},
        {"extractingAudio", extractingAudioPlaceholderTexts,
         {std::begin(kExtractingAudioTexts), std::end(kExtractingAudioTexts)}},
    };
}

} // namespace

TEST(StatusPlaceholderTexts, eachSetHoldsExactlyItsTextsInEveryLanguage) {
    for (const PlaceholderSetCase& c : placeholderSets()) {
        SCOPED_TRACE(c.name);
        QSet<QString> expected;
        for (QStringView text : c.texts) {
            SCOPED_TRACE(text.toString().toStdString());
            // These two checks name the lacking text through the trace; the set comparison after
            // the loop could only report that the sets differ.
            EXPECT_TRUE(c.set().contains(text.toString()));
            EXPECT_TRUE(allStatusPlaceholderTexts().contains(text.toString()));
            expected.insert(text.toString());
        }
        // Catches what the lookups above cannot: a text in the set that the array does not list.
        EXPECT_EQ(c.set().texts(), expected);
    }
}

TEST(StatusPlaceholderTexts, unionHoldsNothingBeyondTheFourSets) {
    QSet<QString> expected;
    // Sums what the sets themselves hold and not the arrays, so this test fails only when the
    // union and its parts disagree, whatever the wording of the texts.
    for (const PlaceholderSetCase& c : placeholderSets())
        expected += c.set().texts();
    EXPECT_EQ(allStatusPlaceholderTexts().texts(), expected);
}

TEST(StatusPlaceholderTexts, comparesExactly) {
    // Near misses of real texts: a blank after or before, another letter case, a full stop too few
    // and the one-character ellipsis. A lookup that trimmed, folded case or normalized would
    // accept one of them.
    const QString near[] = {u"Transcribing... "_s, u" Transcribing..."_s, u"transcribing..."_s, u"Transcribing.."_s,
                            u"Transcribing\u2026"_s, u"Loading Model..."_s, u""_s};
    for (const QString& text : near) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(allStatusPlaceholderTexts().contains(text));
    }
    // A transcript that begins like a placeholder is none.
    EXPECT_FALSE(transcribingPlaceholderTexts().contains(u"Transcribing... and then the meeting began"_s));
}
