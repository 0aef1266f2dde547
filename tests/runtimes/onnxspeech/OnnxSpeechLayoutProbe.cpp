/*
 * Fills the library's config structs with telling values and records, under the path the library
 * prints, the text each should show up as. Apart from one field the dump leaves out, both fill
 * overloads go through helpers that write the field and append to m_expected together, so the two
 * stay in step. Strings carry their own path and the numbers within a config differ, so a value
 * read from another field shows as a mismatch. Flags have just two values and are told apart over
 * several variants instead. A probe serves one fill, since expectations and the flag count would
 * carry over into a second.
 */
#include "OnnxSpeechLayoutProbe.h"

#include <sstream>

// For the path "tokens" the field points at /probe/tokens, and the expected text is the same with
// quotes around it, because the dump reader keeps them.
void OnnxSpeechLayoutProbe::text(const char*& field, const std::string& path) {
    // The field borrows its characters from m_strings, so the probe must outlive any use of the
    // config. The container must also leave its elements in place as it grows: a short string can
    // hold its characters inside itself, and moving it would leave earlier fields dangling.
    const std::string& value = m_strings.emplace_back("/probe/" + path);
    field = value.c_str();
    m_expected.emplace_back(path, '"' + value + '"');
}

void OnnxSpeechLayoutProbe::number(int32_t& field, const std::string& path, int32_t value) {
    field = value;
    m_expected.emplace_back(path, std::to_string(value));
}

void OnnxSpeechLayoutProbe::number(float& field, const std::string& path, float value) {
    field = value;
    // The library prints its floats through a default std::ostream.
    std::ostringstream shown;
    // std::to_string would give "0.625000" where a stream gives "0.625". The stream keeps six
    // significant digits, so a value that needs more would be rounded in the expected text.
    shown << value;
    m_expected.emplace_back(path, shown.str());
}

// Gives each flag a number in call order and sets it to the bit of that number which the variant
// selects. Counting from 1, flag 1 is on in variant 0 and off in variant 1, flag 2 is the reverse,
// and flag 3 is on in both. Over enough variants no two flags share a pattern, and none stays off
// throughout.
void OnnxSpeechLayoutProbe::flag(int32_t& field, const std::string& path) {
    const bool on = ((++m_flags >> m_variant) & 1) != 0;
    field = on ? 1 : 0;
    m_expected.emplace_back(path, on ? "True" : "False");
}

// Stays on in every variant and takes no flag number, so a call here does not shift the patterns
// of the flags after it.
void OnnxSpeechLayoutProbe::debug(int32_t& field, const std::string& path) {
    field = 1;
    m_expected.emplace_back(path, "True");
}

// The numbers are distinct, and the floats exact in binary and short in print.
void OnnxSpeechLayoutProbe::fill(sherpa_onnx_c::OfflineRecognizerConfig& c) {
    // Must come first: it sets the whole struct to zero and null, and would wipe anything written
    // before it.
    c = {};
    // The path follows the dump, not the struct: the member sample_rate is printed as
    // sampling_rate, and the transducer's encoder as encoder_filename.
    number(c.feat_config.sample_rate, "feat_config.sampling_rate", 16001);
    number(c.feat_config.feature_dim, "feat_config.feature_dim", 81);

    sherpa_onnx_c::OfflineModelConfig& m = c.model_config;
    const std::string model = "model_config.";
    text(m.transducer.encoder, model + "transducer.encoder_filename");
    text(m.transducer.decoder, model + "transducer.decoder_filename");
    text(m.transducer.joiner, model + "transducer.joiner_filename");
    text(m.paraformer.model, model + "paraformer.model");
    text(m.nemo_ctc.model, model + "nemo_ctc.model");
    text(m.whisper.encoder, model + "whisper.encoder");
    text(m.whisper.decoder, model + "whisper.decoder");
    text(m.whisper.language, model + "whisper.language");
    text(m.whisper.task, model + "whisper.task");
    number(m.whisper.tail_paddings, model + "whisper.tail_paddings", 3001);
    flag(m.whisper.enable_token_timestamps, model + "whisper.enable_token_timestamps");
    flag(m.whisper.enable_segment_timestamps, model + "whisper.enable_segment_timestamps");
    text(m.tdnn.model, model + "tdnn.model");
    text(m.tokens, model + "tokens");
    number(m.num_threads, model + "num_threads", 7);
    debug(m.debug, model + "debug");
    text(m.provider, model + "provider");
    text(m.model_type, model + "model_type");
    text(m.modeling_unit, model + "modeling_unit");
    text(m.bpe_vocab, model + "bpe_vocab");
    text(m.telespeech_ctc, model + "telespeech_ctc");
    text(m.sense_voice.model, model + "sense_voice.model");
    text(m.sense_voice.language, model + "sense_voice.language");
    flag(m.sense_voice.use_itn, model + "sense_voice.use_itn");
    text(m.moonshine.preprocessor, model + "moonshine.preprocessor");
    text(m.moonshine.encoder, model + "moonshine.encoder");
    text(m.moonshine.uncached_decoder, model + "moonshine.uncached_decoder");
    text(m.moonshine.cached_decoder, model + "moonshine.cached_decoder");
    text(m.moonshine.merged_decoder, model + "moonshine.merged_decoder");
    text(m.fire_red_asr.encoder, model + "fire_red_asr.encoder");
    text(m.fire_red_asr.decoder, model + "fire_red_asr.decoder");
    text(m.dolphin.model, model + "dolphin.model");
    text(m.zipformer_ctc.model, model + "zipformer_ctc.model");
    text(m.canary.encoder, model + "canary.encoder");
    text(m.canary.decoder, model + "canary.decoder");
    text(m.canary.src_lang, model + "canary.src_lang");
    text(m.canary.tgt_lang, model + "canary.tgt_lang");
    flag(m.canary.use_pnc, model + "canary.use_pnc");
    text(m.wenet_ctc.model, model + "wenet_ctc.model");
    text(m.omnilingual.model, model + "omnilingual.model");
    text(m.medasr.model, model + "medasr.model");
    text(m.funasr_nano.encoder_adaptor, model + "funasr_nano.encoder_adaptor");
    text(m.funasr_nano.llm, model + "funasr_nano.llm");
    text(m.funasr_nano.embedding, model + "funasr_nano.embedding");
    text(m.funasr_nano.tokenizer, model + "funasr_nano.tokenizer");
    text(m.funasr_nano.system_prompt, model + "funasr_nano.system_prompt");
    text(m.funasr_nano.user_prompt, model + "funasr_nano.user_prompt");
    number(m.funasr_nano.max_new_tokens, model + "funasr_nano.max_new_tokens", 513);
    // If temperature and top_p changed places, the dump would show 0.625 where 0.125 is expected.
    number(m.funasr_nano.temperature, model + "funasr_nano.temperature", 0.125f);
    number(m.funasr_nano.top_p, model + "funasr_nano.top_p", 0.625f);
    number(m.funasr_nano.seed, model + "funasr_nano.seed", 43);
    text(m.funasr_nano.language, model + "funasr_nano.language");
    flag(m.funasr_nano.itn, model + "funasr_nano.itn");
    text(m.funasr_nano.hotwords, model + "funasr_nano.hotwords");
    text(m.fire_red_asr_ctc.model, model + "fire_red_asr_ctc.model");
    text(m.qwen3_asr.conv_frontend, model + "qwen3_asr.conv_frontend");
    text(m.qwen3_asr.encoder, model + "qwen3_asr.encoder");
    text(m.qwen3_asr.decoder, model + "qwen3_asr.decoder");
    text(m.qwen3_asr.tokenizer, model + "qwen3_asr.tokenizer");
    number(m.qwen3_asr.max_total_len, model + "qwen3_asr.max_total_len", 1025);
    number(m.qwen3_asr.max_new_tokens, model + "qwen3_asr.max_new_tokens", 449);
    number(m.qwen3_asr.temperature, model + "qwen3_asr.temperature", 0.375f);
    number(m.qwen3_asr.top_p, model + "qwen3_asr.top_p", 0.875f);
    number(m.qwen3_asr.seed, model + "qwen3_asr.seed", 44);
    text(m.qwen3_asr.hotwords, model + "qwen3_asr.hotwords");
    text(m.cohere_transcribe.encoder, model + "cohere_transcribe.encoder");
    text(m.cohere_transcribe.decoder, model + "cohere_transcribe.decoder");
    text(m.cohere_transcribe.language, model + "cohere_transcribe.language");
    // The sixth and seventh flags, binary 110 and 111, differ in variant 0 only: there use_punct
    // is off and use_itn is on. Numbers up to seven need three variants to be told apart.
    flag(m.cohere_transcribe.use_punct, model + "cohere_transcribe.use_punct");
    flag(m.cohere_transcribe.use_itn, model + "cohere_transcribe.use_itn");

    text(c.lm_config.model, "lm_config.model");
    number(c.lm_config.scale, "lm_config.scale", 0.75f);
    text(c.decoding_method, "decoding_method");
    number(c.max_active_paths, "max_active_paths", 5);
    text(c.hotwords_file, "hotwords_file");
    number(c.hotwords_score, "hotwords_score", 2.5f);
    text(c.rule_fsts, "rule_fsts");
    text(c.rule_fars, "rule_fars");
    number(c.blank_penalty, "blank_penalty", 0.25f);
    // The library no longer reads the homophone replacer's dictionary folder
    // and does not print it; a value keeps it from reading as a neighbour's.
    c.hr.dict_dir = m_strings.emplace_back("/probe/hr.dict_dir").c_str();
    // Recorded again, unlike dict_dir: if the library took that field for this one,
    // /probe/hr.dict_dir would appear here and fail the comparison.
    text(c.hr.lexicon, "hr.lexicon");
    text(c.hr.rule_fsts, "hr.rule_fsts");
}

// Numbers have to differ only within this config, as it is filled and dumped on its own; 0.375 and
// 0.625 also occur in the recognizer's.
void OnnxSpeechLayoutProbe::fill(sherpa_onnx_c::OfflineSpeakerDiarizationConfig& c) {
    c = {};
    text(c.segmentation.pyannote.model, "segmentation.pyannote.model");
    number(c.segmentation.pyannote.window_shift_ratio, "segmentation.pyannote.window_shift_ratio", 0.375f);
    number(c.segmentation.num_threads, "segmentation.num_threads", 2);
    debug(c.segmentation.debug, "segmentation.debug");
    text(c.segmentation.provider, "segmentation.provider");
    text(c.embedding.model, "embedding.model");
    number(c.embedding.num_threads, "embedding.num_threads", 3);
    // The first flag here, so it varies, while the segmentation's debug stays on throughout.
    flag(c.embedding.debug, "embedding.debug");
    text(c.embedding.provider, "embedding.provider");
    number(c.clustering.num_clusters, "clustering.num_clusters", 4);
    number(c.clustering.threshold, "clustering.threshold", 0.625f);
    // The second flag: off in variant 0 and on in variant 1, the opposite of embedding.debug.
    flag(c.clustering.compute_confidence, "clustering.compute_confidence");
    number(c.min_duration_on, "min_duration_on", 0.125f);
    number(c.min_duration_off, "min_duration_off", 0.875f);
}
