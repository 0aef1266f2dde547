#!/usr/bin/python3
# Writes tiny ONNX speech models for the tests of the ONNX speech runtime:
# a SenseVoice folder and a Qwen3-ASR folder in the layouts of the real
# downloads, a speaker segmentation and a speaker-embedding model, the 16 kHz
# fixtures they are meant to hear, and damaged copies of each for the failure
# tests. The weights are set by hand, so the
# toolkit's answers are exact and known (see docs/design/onnx-speech.md); nothing random
# is drawn for them, and two runs write the same bytes.
#
#   onnx_speech_models.py OUTPUT_FOLDER
#   onnx_speech_models.py --sense-voice-real-size LAYERS OUTPUT_FOLDER
#   onnx_speech_models.py --bench-speaker-models OUTPUT_FOLDER
#
# The second writes only a SenseVoice folder of the real model's size with
# random weights from a fixed seed, for the benchmarks. The third writes only
# a speaker segmentation and a speaker-embedding model of the real models'
# shapes and sizes with seeded random weights, for the speaker diarization
# benchmark: what they find means nothing, the work they make the library do
# is the real models'.
#
# Needs Debian's python3-onnx and python3-numpy.
import json
import math
import os
import shutil
import struct
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

SAMPLE_RATE = 16000
OPSET = 13
# ONNX Runtime 1.28 reads every IR version up to 10; 8 is what onnx 1.12
# writes for opset 13 and what the trial loaded.
IR_VERSION = 8

# --- the fixture ---------------------------------------------------------------

# Three seconds: a 220 Hz tone at 0.5-1.2 s and a 1000 Hz tone at 1.8-2.5 s,
# with silence (exact zeros) around them. Each tone starts and ends at a zero
# crossing and fades over 10 ms, so neither spreads into the other's band.
FIXTURE_SECONDS = 3.0
FIXTURE_TONES = ((220.0, 0.5, 1.2), (1000.0, 1.8, 2.5))
FIXTURE_AMPLITUDE = 0.3
FADE_SECONDS = 0.01


def fixture_samples():
    t = np.arange(int(FIXTURE_SECONDS * SAMPLE_RATE)) / SAMPLE_RATE
    samples = np.zeros_like(t)
    for frequency, start, end in FIXTURE_TONES:
        inside = (t >= start) & (t < end)
        fade = np.clip(np.minimum(t - start, end - t) / FADE_SECONDS, 0.0, 1.0)
        samples += np.where(inside, FIXTURE_AMPLITUDE * fade * np.sin(2 * math.pi * frequency * (t - start)), 0.0)
    return samples


def write_fixture(path, samples=None):
    # 32-bit float samples, as the toolkit takes them, so the file holds
    # exactly what the models were set by.
    data = (fixture_samples() if samples is None else samples).astype("<f4").tobytes()
    fmt = struct.pack("<HHIIHHH", 3, 1, SAMPLE_RATE, SAMPLE_RATE * 4, 4, 32, 0)
    fact = struct.pack("<I", len(data) // 4)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"fact" + struct.pack("<I", len(fact)) + fact
            + b"data" + struct.pack("<I", len(data)) + data)
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


# --- shared writers --------------------------------------------------------------


def save_model(nodes, inputs, outputs, initializers, path, metadata=None):
    graph = helper.make_graph(nodes, os.path.splitext(os.path.basename(path))[0], inputs, outputs, initializers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", OPSET)],
                              producer_name="murmurscribe-onnx-speech-model-gen")
    model.ir_version = IR_VERSION
    for key, value in (metadata or {}).items():
        entry = model.metadata_props.add()
        entry.key = key
        entry.value = str(value)
    onnx.checker.check_model(model)
    onnx.save(model, path)


def tensor(name, array):
    return numpy_helper.from_array(array, name)


def value(name, element_type, shape):
    return helper.make_tensor_value_info(name, element_type, shape)


# --- SenseVoice ----------------------------------------------------------------

# The toolkit's SenseVoice loader feeds 80 log-mel bands stacked over
# lfr_window_size frames every lfr_window_shift frames (10 ms frames, so one
# model frame per 60 ms), normalised with neg_mean and inv_stddev. Its
# answer is CTC over the logits: the first four model frames give the
# language, emotion, event and text-normalisation tags, the rest the text.
SV_BANDS = 80
SV_LFR_WINDOW = 7
SV_LFR_SHIFT = 6
SV_FEATURE_DIM = SV_BANDS * SV_LFR_WINDOW
# The bands a 220 Hz and a 1000 Hz tone fill on the toolkit's mel scale.
SV_LOW_BANDS = range(4, 11)
SV_HIGH_BANDS = range(24, 31)

SV_TOKENS = ["<unk>", "<s>", "</s>", "▁hello", "▁world", "▁good", "▁morning",
             "<|zh|>", "<|en|>", "<|yue|>", "<|ja|>", "<|ko|>",
             "<|HAPPY|>", "<|NEUTRAL|>", "<|Speech|>", "<|withitn|>", "<|woitn|>"]
SV_ID = {token: index for index, token in enumerate(SV_TOKENS)}
SV_BLANK = SV_ID["<unk>"]

# The values the loader passes in the model's `language` input, as the real
# model's metadata gives them; the real model's embedding table has 16 rows.
SV_LANGUAGE_INPUTS = dict(lang_auto=0, lang_zh=3, lang_en=4, lang_yue=7, lang_ja=11, lang_ko=12)
SV_LANGUAGE_ROWS = 16
# What the model says it heard for each hint: the hint's own language, and
# English when it was asked to find out.
SV_LANGUAGE_ANSWER = dict(lang_auto="<|en|>", lang_zh="<|zh|>", lang_en="<|en|>", lang_yue="<|yue|>",
                          lang_ja="<|ja|>", lang_ko="<|ko|>")
SV_EMOTION = "<|HAPPY|>"
SV_EVENT = "<|Speech|>"
SV_TEXT_NORM = "<|woitn|>"

# A tag frame's winning logit, and the logit of a token a frame never says.
SV_CERTAIN = 20.0
SV_NEVER = -20.0
# The blank's logit: a frame says a word only when its band's mean log energy
# exceeds the other band's by more than this. Silence is equal in every band.
SV_BLANK_LOGIT = 1.0


def sense_voice_metadata():
    metadata = dict(vocab_size=len(SV_TOKENS), lfr_window_size=SV_LFR_WINDOW, lfr_window_shift=SV_LFR_SHIFT,
                    normalize_samples=0, with_itn=14, without_itn=15,
                    neg_mean=",".join(["0"] * SV_FEATURE_DIM), inv_stddev=",".join(["1"] * SV_FEATURE_DIM))
    metadata.update(SV_LANGUAGE_INPUTS)
    return metadata


def write_sense_voice_model(path, low_word, high_word, metadata):
    """A model that says low_word while the 220 Hz band is louder, high_word
    while the 1000 Hz band is, and blank otherwise."""
    vocab = len(SV_TOKENS)
    weights = np.zeros((SV_FEATURE_DIM, vocab), np.float32)
    # Each word's logit is the mean log energy of its band minus the other's,
    # over the window's frames.
    scale = 1.0 / (SV_LFR_WINDOW * len(SV_LOW_BANDS))
    for frame in range(SV_LFR_WINDOW):
        low = [frame * SV_BANDS + band for band in SV_LOW_BANDS]
        high = [frame * SV_BANDS + band for band in SV_HIGH_BANDS]
        weights[low, SV_ID[low_word]] += scale
        weights[high, SV_ID[low_word]] -= scale
        weights[high, SV_ID[high_word]] += scale
        weights[low, SV_ID[high_word]] -= scale
    bias = np.full((vocab,), SV_NEVER, np.float32)
    bias[SV_ID[low_word]] = 0.0
    bias[SV_ID[high_word]] = 0.0
    bias[SV_BLANK] = SV_BLANK_LOGIT

    # The four tag frames, one row per value of the language input.
    tags = np.full((SV_LANGUAGE_ROWS, 4, vocab), SV_NEVER, np.float32)
    for key, row in SV_LANGUAGE_INPUTS.items():
        for position, token in enumerate((SV_LANGUAGE_ANSWER[key], SV_EMOTION, SV_EVENT, SV_TEXT_NORM)):
            tags[row, position, SV_ID[token]] = SV_CERTAIN
    for row in set(range(SV_LANGUAGE_ROWS)) - set(SV_LANGUAGE_INPUTS.values()):
        tags[row] = tags[SV_LANGUAGE_INPUTS["lang_auto"]]

    nodes = [helper.make_node("MatMul", ["x", "weights"], ["projected"]),
             helper.make_node("Add", ["projected", "bias"], ["words"]),
             helper.make_node("Gather", ["tags", "language"], ["tag_frames"], axis=0),
             helper.make_node("Concat", ["tag_frames", "words"], ["logits"], axis=1)]
    inputs = [value("x", TensorProto.FLOAT, [1, "T", SV_FEATURE_DIM]),
              value("x_length", TensorProto.INT32, [1]),
              value("language", TensorProto.INT32, [1]),
              value("text_norm", TensorProto.INT32, [1])]
    outputs = [value("logits", TensorProto.FLOAT, [1, "T4", vocab])]
    save_model(nodes, inputs, outputs,
               [tensor("weights", weights), tensor("bias", bias), tensor("tags", tags)], path, metadata)


# The file names of the real folder: the default int8 file and the float32
# one the engine takes when asked for full precision.
SV_MODEL = "model.int8.onnx"
SV_FLOAT32_MODEL = "model.onnx"
SV_TOKENS_FILE = "tokens.txt"


def write_sense_voice_folder(folder):
    os.makedirs(folder, exist_ok=True)
    # The default file and the float32 one say different words, so a test can
    # tell which of the two the engine loaded.
    write_sense_voice_model(os.path.join(folder, SV_MODEL), "▁hello", "▁world", sense_voice_metadata())
    write_sense_voice_model(os.path.join(folder, SV_FLOAT32_MODEL), "▁good", "▁morning", sense_voice_metadata())
    with open(os.path.join(folder, SV_TOKENS_FILE), "w", encoding="utf-8") as out:
        out.writelines(f"{token} {index}\n" for index, token in enumerate(SV_TOKENS))


# --- SenseVoice of the real model's size ------------------------------------------

# For the benchmarks: SenseVoice Small's input and output contract, metadata,
# vocabulary, size and compute, with random weights drawn from a fixed seed
# (its text means nothing). The real encoder stacks 70 SANM layers of width
# 512 (50 encoder layers and 20 more after them), each a query/key/value
# projection to 1536, an output projection and a 2048-wide feed-forward; here
# each layer is those matrices in a chain of MatMul, Add and Relu, the three
# projections summed where attention would mix them. Like the real model, the
# graph puts four query frames before the features (the language and the
# text normalisation picked from one embedding table by the model's inputs,
# the event and emotion queries fixed) and answers CTC logits over the whole
# vocabulary for all of them.
SV_REAL_VOCAB = 25055
SV_REAL_WIDTH = 512
SV_REAL_FEED_FORWARD = 2048
SV_REAL_LAYERS = 70
SV_REAL_SEED = 20240717
# The real model's event and emotion query rows of its embedding table.
SV_REAL_EVENT_EMOTION_ROWS = [1, 2]


def sense_voice_real_tokens():
    """The tags first, as in the small model, then word pieces to the real
    vocabulary's size."""
    pieces = [f"▁w{index}" if index % 3 else f"p{index}" for index in range(len(SV_TOKENS), SV_REAL_VOCAB)]
    return SV_TOKENS + pieces


def write_sense_voice_real_size_model(path, layers):
    rng = np.random.default_rng(SV_REAL_SEED)
    initializers = []

    def weights(name, rows, columns):
        # A scale that keeps the activations finite through every layer.
        initializers.append(tensor(name, (rng.standard_normal((rows, columns), np.float32)
                                          * np.float32(0.5 / math.sqrt(rows)))))
        return name

    def bias(name, size):
        initializers.append(tensor(name, rng.standard_normal((size,), np.float32) * np.float32(0.02)))
        return name

    initializers.append(tensor("embedding", rng.standard_normal((SV_LANGUAGE_ROWS, SV_FEATURE_DIM), np.float32)))
    initializers.append(tensor("event_emotion_rows", np.array([SV_REAL_EVENT_EMOTION_ROWS], np.int64)))
    initializers.append(tensor("query_axis", np.array([1], np.int64)))
    nodes = [helper.make_node("Gather", ["embedding", "language"], ["language_row"], axis=0),
             helper.make_node("Unsqueeze", ["language_row", "query_axis"], ["language_query"]),
             helper.make_node("Gather", ["embedding", "event_emotion_rows"], ["event_emotion_query"], axis=0),
             helper.make_node("Gather", ["embedding", "text_norm"], ["text_norm_row"], axis=0),
             helper.make_node("Unsqueeze", ["text_norm_row", "query_axis"], ["text_norm_query"]),
             helper.make_node("Concat", ["language_query", "event_emotion_query", "text_norm_query", "x"],
                              ["queried"], axis=1),
             helper.make_node("MatMul", ["queried", weights("input_weights", SV_FEATURE_DIM, SV_REAL_WIDTH)],
                              ["input_projected"]),
             helper.make_node("Add", ["input_projected", bias("input_bias", SV_REAL_WIDTH)], ["layer0"])]
    width, wide = SV_REAL_WIDTH, SV_REAL_FEED_FORWARD
    for layer in range(layers):
        x, n = f"layer{layer}", f"l{layer}_"
        nodes += [
            helper.make_node("MatMul", [x, weights(n + "qkv_weights", width, 3 * width)], [n + "qkv"]),
            helper.make_node("Add", [n + "qkv", bias(n + "qkv_bias", 3 * width)], [n + "qkv_biased"]),
            helper.make_node("Split", [n + "qkv_biased"], [n + "q", n + "k", n + "v"], axis=2),
            helper.make_node("Add", [n + "q", n + "k"], [n + "qk"]),
            helper.make_node("Add", [n + "qk", n + "v"], [n + "mixed"]),
            helper.make_node("MatMul", [n + "mixed", weights(n + "out_weights", width, width)], [n + "out"]),
            helper.make_node("Add", [n + "out", bias(n + "out_bias", width)], [n + "out_biased"]),
            helper.make_node("Add", [x, n + "out_biased"], [n + "attended"]),
            helper.make_node("MatMul", [n + "attended", weights(n + "up_weights", width, wide)], [n + "up"]),
            helper.make_node("Add", [n + "up", bias(n + "up_bias", wide)], [n + "up_biased"]),
            helper.make_node("Relu", [n + "up_biased"], [n + "up_relu"]),
            helper.make_node("MatMul", [n + "up_relu", weights(n + "down_weights", wide, width)], [n + "down"]),
            helper.make_node("Add", [n + "down", bias(n + "down_bias", width)], [n + "down_biased"]),
            helper.make_node("Add", [n + "attended", n + "down_biased"], [f"layer{layer + 1}"])]
    nodes += [helper.make_node("MatMul", [f"layer{layers}", weights("ctc_weights", width, SV_REAL_VOCAB)],
                               ["ctc"]),
              helper.make_node("Add", ["ctc", bias("ctc_bias", SV_REAL_VOCAB)], ["logits"])]
    inputs = [value("x", TensorProto.FLOAT, [1, "T", SV_FEATURE_DIM]),
              value("x_length", TensorProto.INT32, [1]),
              value("language", TensorProto.INT32, [1]),
              value("text_norm", TensorProto.INT32, [1])]
    outputs = [value("logits", TensorProto.FLOAT, [1, "T4", SV_REAL_VOCAB])]
    metadata = sense_voice_metadata()
    metadata["vocab_size"] = SV_REAL_VOCAB
    save_model(nodes, inputs, outputs, initializers, path, metadata)


def write_sense_voice_real_size_folder(out_folder, layers):
    """The installed folder's two files, written beside it and renamed in."""
    stage = out_folder + ".partial"
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    write_sense_voice_real_size_model(os.path.join(stage, SV_MODEL), layers)
    with open(os.path.join(stage, SV_TOKENS_FILE), "w", encoding="utf-8") as out:
        out.writelines(f"{token} {index}\n" for index, token in enumerate(sense_voice_real_tokens()))
    shutil.rmtree(out_folder, ignore_errors=True)
    os.rename(stage, out_folder)


# --- Qwen3-ASR -----------------------------------------------------------------

# The toolkit's Qwen3-ASR loader runs three graphs: the convolutional front end
# on 128 log-mel bands, the audio encoder, and a decoder with a key/value
# cache that it runs once over the prompt and then once per new token. Its
# tokenizer is a byte-level BPE folder; its answer is the decoded tokens up to
# <|im_end|>, markers included.
Q3_BANDS = 128
Q3_HIDDEN = 16
Q3_FRAMES_PER_AUDIO_TOKEN = 8
# The loader takes the cache's length from the decoder's past_key_0 input;
# this covers a 30 s chunk's audio placeholders and the prompt around them.
Q3_MAX_TOTAL_LEN = 512
Q3_KV_HEADS = 1
Q3_HEAD_DIM = 4

Q3_SPECIALS = ["<|endoftext|>", "<|im_start|>", "<|im_end|>", "<|audio_start|>", "<|audio_end|>", "<|audio_pad|>",
               "<asr_text>"]
# Whole words as single tokens, so that each token of the answer is distinct
# and a table of "next token after this one" spells the answer out.
Q3_WORDS = ["language", "ĠEnglish", "hello", "Ġthere"]
Q3_ANSWER_AFTER_PROMPT = ["language", "ĠEnglish", "<asr_text>", "hello", "Ġthere", "<|im_end|>"]
# A model whose answer is long and whose cache is long enough for it beside a
# 30 s window's audio: 200 words ("w000" to "w199"), more than the 512
# positions the library takes by default leave for new tokens after that audio.
Q3_LONG_WORDS = ["language", "ĠEnglish"] + ["w000"] + ["Ġw%03d" % index for index in range(1, 200)]
Q3_LONG_ANSWER_AFTER_PROMPT = ["language", "ĠEnglish", "<asr_text>"] + Q3_LONG_WORDS[2:] + ["<|im_end|>"]
Q3_LONG_MAX_TOTAL_LEN = 1024


def bytes_to_unicode():
    """The byte-level BPE alphabet: every byte as a printable character."""
    printable = (list(range(ord("!"), ord("~") + 1)) + list(range(ord("¡"), ord("¬") + 1))
                 + list(range(ord("®"), ord("ÿ") + 1)))
    codes = printable[:]
    extra = 0
    for byte in range(256):
        if byte not in printable:
            printable.append(byte)
            codes.append(256 + extra)
            extra += 1
    return {byte: chr(code) for byte, code in zip(printable, codes)}


def qwen3_ids(words):
    alphabet = bytes_to_unicode()
    vocab = {alphabet[byte]: byte for byte in range(256)}
    for word in words:
        vocab[word] = len(vocab)
    specials = {token: len(vocab) + index for index, token in enumerate(Q3_SPECIALS)}
    return vocab, specials


def write_qwen3_tokenizer(folder, words):
    vocab, specials = qwen3_ids(words)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "vocab.json"), "w", encoding="utf-8") as out:
        json.dump(vocab, out, ensure_ascii=False)
    with open(os.path.join(folder, "merges.txt"), "w", encoding="utf-8") as out:
        out.write("#version: 0.2\n")
    config = {"added_tokens_decoder": {str(index): {"content": token, "special": True}
                                       for token, index in specials.items()},
              "eos_token": "<|im_end|>"}
    with open(os.path.join(folder, "tokenizer_config.json"), "w", encoding="utf-8") as out:
        json.dump(config, out, ensure_ascii=False, indent=2)


def write_qwen3_conv_frontend(path):
    # Every eighth feature frame, projected to the hidden size.
    save_model([helper.make_node("Slice", ["x", "starts", "ends", "axes", "steps"], ["kept"]),
                helper.make_node("MatMul", ["kept", "projection"], ["y"])],
               [value("x", TensorProto.FLOAT, [1, "T", Q3_BANDS])],
               [value("y", TensorProto.FLOAT, [1, "A", Q3_HIDDEN])],
               [tensor("starts", np.array([0], np.int64)), tensor("ends", np.array([1 << 30], np.int64)),
                tensor("axes", np.array([1], np.int64)),
                tensor("steps", np.array([Q3_FRAMES_PER_AUDIO_TOKEN], np.int64)),
                tensor("projection", np.full((Q3_BANDS, Q3_HIDDEN), 0.01, np.float32))], path)


def write_qwen3_encoder(path):
    # The identity; the mask is taken and not needed.
    save_model([helper.make_node("MatMul", ["x", "identity"], ["y"])],
               [value("x", TensorProto.FLOAT, [1, "A", Q3_HIDDEN]), value("mask", TensorProto.BOOL, [1, "M"])],
               [value("y", TensorProto.FLOAT, [1, "A", Q3_HIDDEN])],
               [tensor("identity", np.eye(Q3_HIDDEN, dtype=np.float32))], path)


def write_qwen3_decoder(path, words, answer, max_total_len):
    vocab, specials = qwen3_ids(words)
    ids = dict(vocab, **specials)
    size = len(ids)
    # Row a holds the logits after token a: each token of the answer leads to
    # the next, the prompt's last token (the newline after "assistant") to the
    # first, and every other token to the end of the turn.
    following = np.full((size, size), -10.0, np.float32)
    following[:, ids["<|im_end|>"]] = 10.0

    def then(token, successor):
        following[ids[token], :] = -10.0
        following[ids[token], ids[successor]] = 10.0

    previous = bytes_to_unicode()[ord("\n")]
    for token in answer:
        then(previous, token)
        previous = token
    then("<|im_end|>", "<|endoftext|>")

    # The cache's deltas are zeros of the positions asked for.
    zeros = np.zeros((max_total_len, Q3_KV_HEADS, Q3_HEAD_DIM), np.float32)
    nodes = [helper.make_node("Gather", ["following", "input_ids"], ["logits"], axis=0),
             helper.make_node("Gather", ["zero_keys", "cache_position"], ["keys"], axis=0),
             helper.make_node("Unsqueeze", ["keys", "batch_axis"], ["present_key_0"]),
             helper.make_node("Gather", ["zero_values", "cache_position"], ["values"], axis=0),
             helper.make_node("Unsqueeze", ["values", "batch_axis"], ["present_value_0"])]
    cache = [1, max_total_len, Q3_KV_HEADS, Q3_HEAD_DIM]
    save_model(nodes,
               [value("input_ids", TensorProto.INT64, [1, "S"]),
                value("audio_features", TensorProto.FLOAT, [1, "A", Q3_HIDDEN]),
                value("attention_mask", TensorProto.INT64, [1, "M"]),
                value("cache_position", TensorProto.INT64, ["S"]),
                value("past_key_0", TensorProto.FLOAT, cache), value("past_value_0", TensorProto.FLOAT, cache)],
               [value("logits", TensorProto.FLOAT, [1, "S", size]),
                value("present_key_0", TensorProto.FLOAT, [1, "S", Q3_KV_HEADS, Q3_HEAD_DIM]),
                value("present_value_0", TensorProto.FLOAT, [1, "S", Q3_KV_HEADS, Q3_HEAD_DIM])],
               [tensor("following", following), tensor("zero_keys", zeros), tensor("zero_values", zeros),
                tensor("batch_axis", np.array([0], np.int64))], path)


# The file names of the real model_1.7B folder.
Q3_CONV_FRONTEND = "conv_frontend.onnx"
Q3_ENCODER = "encoder.int8.onnx"
Q3_DECODER = "decoder.int8.onnx"
Q3_TOKENIZER = "tokenizer"


def write_qwen3_folder(folder, words=Q3_WORDS, answer=Q3_ANSWER_AFTER_PROMPT, max_total_len=Q3_MAX_TOTAL_LEN):
    os.makedirs(folder, exist_ok=True)
    write_qwen3_conv_frontend(os.path.join(folder, Q3_CONV_FRONTEND))
    write_qwen3_encoder(os.path.join(folder, Q3_ENCODER))
    write_qwen3_decoder(os.path.join(folder, Q3_DECODER), words, answer, max_total_len)
    write_qwen3_tokenizer(os.path.join(folder, Q3_TOKENIZER), words)



# --- speakers ------------------------------------------------------------------

# Three voices, each a marker tone far above speech's formants, so that speech
# mixed with its speaker's tone is told apart by the tone alone. The fixture
# speaks A, B, C and A again with a second of silence between the turns.
SPK_TONES = (3000.0, 4500.0, 6000.0)
SPK_FIXTURE_SECONDS = 26.0
SPK_FIXTURE_TURNS = ((0, 0.0, 6.0), (1, 7.0, 13.0), (2, 14.0, 20.0), (0, 21.0, 25.0))

# The toolkit's pyannote loader reads these; the receptive field and its
# shift are the real model's, so a 10 s window gives its 589 frames.
SEG_WINDOW = 160000
SEG_FIELD = 991
SEG_SHIFT = 270
SEG_CLASSES = 7
# Powerset classes of three local speakers, at most two at once: the empty
# set, each speaker alone, then the pairs.
SEG_SILENCE_LOGIT = 1.0
SEG_NEVER = -100.0
# A tone of amplitude 0.3 gives its band an energy near 5500; scaled by this,
# its speaker's logit is far above the silence's, and a tenth of that
# amplitude still is.
SEG_SCALE = 0.02


def tone_samples(turns, seconds):
    t = np.arange(int(seconds * SAMPLE_RATE)) / SAMPLE_RATE
    samples = np.zeros_like(t)
    for speaker, start, end in turns:
        inside = (t >= start) & (t < end)
        fade = np.clip(np.minimum(t - start, end - t) / FADE_SECONDS, 0.0, 1.0)
        frequency = SPK_TONES[speaker]
        samples += np.where(inside, FIXTURE_AMPLITUDE * fade * np.sin(2 * math.pi * frequency * (t - start)), 0.0)
    return samples


def write_segmentation_model(path, metadata=None):
    """Each frame's energy at the three tones, through a sine and a cosine
    filter each; a tone makes its local speaker the frame's class, and no
    tone makes the frame silent."""
    t = np.arange(SEG_FIELD) / SAMPLE_RATE
    window = np.hanning(SEG_FIELD)
    filters = []
    for frequency in SPK_TONES:
        filters.append(np.sin(2 * math.pi * frequency * t) * window)
        filters.append(np.cos(2 * math.pi * frequency * t) * window)
    filters = np.stack(filters)[:, None, :].astype(np.float32)
    weights = np.zeros((SEG_CLASSES, 2 * len(SPK_TONES), 1), np.float32)
    bias = np.full((SEG_CLASSES,), SEG_NEVER, np.float32)
    bias[0] = SEG_SILENCE_LOGIT
    for speaker in range(len(SPK_TONES)):
        # The class of this speaker alone: its energy minus the others'.
        weights[1 + speaker, :, 0] = -SEG_SCALE
        weights[1 + speaker, 2 * speaker:2 * speaker + 2, 0] = SEG_SCALE
        bias[1 + speaker] = 0.0
    nodes = [
        helper.make_node("Conv", ["x", "filters"], ["bands"], kernel_shape=[SEG_FIELD], strides=[SEG_SHIFT]),
        helper.make_node("Mul", ["bands", "bands"], ["energy"]),
        helper.make_node("Conv", ["energy", "weights", "bias"], ["logits"], kernel_shape=[1]),
        helper.make_node("Transpose", ["logits"], ["frames"], perm=[0, 2, 1]),
        helper.make_node("LogSoftmax", ["frames"], ["y"], axis=-1),
    ]
    if metadata is None:
        metadata = dict(model_type="pyannote-segmentation-3.0", sample_rate=SAMPLE_RATE, window_size=SEG_WINDOW,
                        receptive_field_size=SEG_FIELD, receptive_field_shift=SEG_SHIFT,
                        num_speakers=len(SPK_TONES), powerset_max_classes=2, num_classes=SEG_CLASSES)
    save_model(nodes, [value("x", TensorProto.FLOAT, ["N", 1, "T"])],
               [value("y", TensorProto.FLOAT, ["N", "F", SEG_CLASSES])],
               [tensor("filters", filters), tensor("weights", weights), tensor("bias", bias)], path, metadata)


# The toolkit's fbank: 80 triangular bands, even on the mel scale from 20 Hz
# to the Nyquist frequency.
EMB_BANDS = 80


def mel(frequency):
    return 1127.0 * np.log(1.0 + frequency / 700.0)


def tone_band_weights(frequency):
    """How much each band holds of a tone: the band's triangle at it."""
    points = np.linspace(mel(20.0), mel(SAMPLE_RATE / 2), EMB_BANDS + 2)
    at = mel(frequency)
    left, centre, right = points[:-2], points[1:-1], points[2:]
    rising = (at - left) / (centre - left)
    falling = (right - at) / (right - centre)
    return np.clip(np.minimum(rising, falling), 0.0, None)


def write_embedding_model(path, metadata=None):
    """The mean log energy of each tone's bands, less their mean: each voice
    points its own way (cosine distance 1.5 between two voices, 0 within
    one)."""
    bands = np.stack([tone_band_weights(f) / tone_band_weights(f).sum() for f in SPK_TONES], axis=1)
    centred = bands - bands.mean(axis=1, keepdims=True)
    nodes = [
        helper.make_node("ReduceMean", ["x"], ["mean"], axes=[1], keepdims=0),
        helper.make_node("MatMul", ["mean", "projection"], ["embedding"]),
    ]
    if metadata is None:
        metadata = dict(framework="3d-speaker", output_dim=len(SPK_TONES), sample_rate=SAMPLE_RATE,
                        normalize_samples=1, language="English")
    save_model(nodes, [value("x", TensorProto.FLOAT, [1, "T", EMB_BANDS])],
               [value("embedding", TensorProto.FLOAT, [1, len(SPK_TONES)])],
               [tensor("projection", centred.astype(np.float32))], path, metadata)


SPK_SEGMENTATION = "segmentation.onnx"
SPK_EMBEDDING = "embedding.onnx"


def write_speaker_folder(folder):
    os.makedirs(folder)
    write_segmentation_model(os.path.join(folder, SPK_SEGMENTATION))
    write_embedding_model(os.path.join(folder, SPK_EMBEDDING))


# --- speaker models of the real dimensions, for the benchmark ------------------

BENCH_SEED = 20240917


def write_bench_segmentation_model(path, rng):
    """pyannote segmentation 3.0's shape: a SincNet-like front end of three
    convolutions and poolings (10 ms stride, three poolings of 3: 589 frames of
    a 10 s window, receptive field 991, shift 270), four bidirectional LSTM
    layers of 128 and two linear layers; 1.47 M parameters."""
    initializers = []
    nodes = []

    def weight(name, shape, fan_in):
        initializers.append(tensor(name, (rng.standard_normal(shape) * math.sqrt(2.0 / fan_in)).astype(np.float32)))
        return name

    def zeros(name, shape):
        initializers.append(tensor(name, np.zeros(shape, np.float32)))
        return name

    x = "x"
    for index, (inputs, outputs, kernel, stride) in enumerate([(1, 80, 251, 10), (80, 60, 5, 1), (60, 60, 5, 1)]):
        conv = "conv%d" % index
        nodes.append(helper.make_node("Conv", [x, weight(conv + "_w", (outputs, inputs, kernel), inputs * kernel),
                                               zeros(conv + "_b", (outputs,))], [conv], strides=[stride]))
        source = conv
        if index == 0:
            nodes.append(helper.make_node("Abs", [conv], [conv + "_abs"]))
            source = conv + "_abs"
        nodes.append(helper.make_node("MaxPool", [source], [conv + "_pool"], kernel_shape=[3], strides=[3]))
        nodes.append(helper.make_node("LeakyRelu", [conv + "_pool"], [conv + "_act"], alpha=0.01))
        x = conv + "_act"
    # [N, C, T] to the LSTM's [T, N, C].
    nodes.append(helper.make_node("Transpose", [x], ["sequence0"], perm=[2, 0, 1]))
    x = "sequence0"
    hidden = 128
    inputs = 60
    limit = 1.0 / math.sqrt(hidden)
    for layer in range(4):
        name = "lstm%d" % layer
        for part, shape in (("_w", (2, 4 * hidden, inputs)), ("_r", (2, 4 * hidden, hidden)), ("_b", (2, 8 * hidden))):
            initializers.append(tensor(name + part, rng.uniform(-limit, limit, shape).astype(np.float32)))
        nodes.append(helper.make_node("LSTM", [x, name + "_w", name + "_r", name + "_b"], [name + "_y"],
                                      hidden_size=hidden, direction="bidirectional"))
        # [T, 2, N, H] to [T, N, 2 H].
        nodes.append(helper.make_node("Transpose", [name + "_y"], [name + "_t"], perm=[0, 2, 1, 3]))
        nodes.append(helper.make_node("Reshape", [name + "_t", "keep_two"], ["sequence%d" % (layer + 1)]))
        x = "sequence%d" % (layer + 1)
        inputs = 2 * hidden
    initializers.append(tensor("keep_two", np.array([0, 0, -1], np.int64)))
    nodes.append(helper.make_node("Transpose", [x], ["frames"], perm=[1, 0, 2]))
    x = "frames"
    for index, (inputs, outputs) in enumerate([(256, 128), (128, 128)]):
        linear = "linear%d" % index
        nodes.append(helper.make_node("MatMul", [x, weight(linear + "_w", (inputs, outputs), inputs)], [linear]))
        nodes.append(helper.make_node("Add", [linear, zeros(linear + "_b", (outputs,))], [linear + "_b_out"]))
        nodes.append(helper.make_node("LeakyRelu", [linear + "_b_out"], [linear + "_act"], alpha=0.01))
        x = linear + "_act"
    # Speakers alone are likelier than silence or pairs, so the library
    # computes embeddings throughout, as it does for speech.
    bias = np.array([0.0, 1.0, 1.0, 1.0, -1.0, -1.0, -1.0], np.float32)
    initializers.append(tensor("classes_b", bias))
    nodes.append(helper.make_node("MatMul", [x, weight("classes_w", (128, SEG_CLASSES), 128)], ["classes"]))
    nodes.append(helper.make_node("Add", ["classes", "classes_b"], ["logits"]))
    nodes.append(helper.make_node("LogSoftmax", ["logits"], ["y"], axis=-1))
    metadata = dict(model_type="pyannote-segmentation-3.0", sample_rate=SAMPLE_RATE, window_size=SEG_WINDOW,
                    receptive_field_size=SEG_FIELD, receptive_field_shift=SEG_SHIFT, num_speakers=3,
                    powerset_max_classes=2, num_classes=SEG_CLASSES)
    save_model(nodes, [value("x", TensorProto.FLOAT, ["N", 1, "T"])],
               [value("y", TensorProto.FLOAT, ["N", "F", SEG_CLASSES])], initializers, path, metadata)


def write_bench_embedding_model(path, rng):
    """A speaker-embedding model of ERes2Net base's size: a residual-free
    2-D convolution stack over the 80 fbank bands (32 to 256 channels, the
    bands halved three times), mean and standard deviation over time and two
    linear layers to 512 values; 5.8 M parameters."""
    initializers = []
    nodes = [helper.make_node("Unsqueeze", ["x", "channel_axis"], ["image0"])]
    initializers.append(tensor("channel_axis", np.array([1], np.int64)))
    x = "image0"
    layers = [(1, 32, 1), (32, 32, 1), (32, 32, 1), (32, 64, 2), (64, 64, 1), (64, 128, 2), (128, 128, 1),
              (128, 256, 2), (256, 256, 1), (256, 256, 1), (256, 256, 1), (256, 256, 1)]
    for index, (inputs, outputs, stride) in enumerate(layers):
        conv = "conv%d" % index
        scale = math.sqrt(2.0 / (inputs * 9))
        initializers.append(tensor(conv + "_w", (rng.standard_normal((outputs, inputs, 3, 3)) * scale)
                                   .astype(np.float32)))
        initializers.append(tensor(conv + "_b", np.zeros((outputs,), np.float32)))
        # Time keeps its length, the bands are halved at each stride.
        nodes.append(helper.make_node("Conv", [x, conv + "_w", conv + "_b"], [conv], kernel_shape=[3, 3],
                                      pads=[1, 1, 1, 1], strides=[1, stride]))
        nodes.append(helper.make_node("Relu", [conv], [conv + "_act"]))
        x = conv + "_act"
    # [1, 256, T, 10] to [1, T, 2560], then statistics over time.
    nodes.append(helper.make_node("Transpose", [x], ["by_time"], perm=[0, 2, 1, 3]))
    initializers.append(tensor("flat_shape", np.array([0, 0, -1], np.int64)))
    nodes.append(helper.make_node("Reshape", ["by_time", "flat_shape"], ["frames"]))
    nodes.append(helper.make_node("ReduceMean", ["frames"], ["mean"], axes=[1], keepdims=0))
    nodes.append(helper.make_node("Mul", ["frames", "frames"], ["squares"]))
    nodes.append(helper.make_node("ReduceMean", ["squares"], ["mean_square"], axes=[1], keepdims=0))
    nodes.append(helper.make_node("Mul", ["mean", "mean"], ["square_mean"]))
    nodes.append(helper.make_node("Sub", ["mean_square", "square_mean"], ["variance"]))
    nodes.append(helper.make_node("Relu", ["variance"], ["variance_positive"]))
    initializers.append(tensor("epsilon", np.array([1e-5], np.float32)))
    nodes.append(helper.make_node("Add", ["variance_positive", "epsilon"], ["variance_safe"]))
    nodes.append(helper.make_node("Sqrt", ["variance_safe"], ["deviation"]))
    nodes.append(helper.make_node("Concat", ["mean", "deviation"], ["statistics"], axis=1))
    x = "statistics"
    for index, (inputs, outputs) in enumerate([(5120, 512), (512, 512)]):
        linear = "linear%d" % index
        initializers.append(tensor(linear + "_w", (rng.standard_normal((inputs, outputs)) * math.sqrt(1.0 / inputs))
                                   .astype(np.float32)))
        initializers.append(tensor(linear + "_b", np.zeros((outputs,), np.float32)))
        nodes.append(helper.make_node("MatMul", [x, linear + "_w"], [linear]))
        nodes.append(helper.make_node("Add", [linear, linear + "_b"], [linear + "_out"]))
        x = linear + "_out"
    nodes.append(helper.make_node("Identity", [x], ["embedding"]))
    metadata = dict(framework="3d-speaker", output_dim=512, sample_rate=SAMPLE_RATE, normalize_samples=1,
                    language="Chinese")
    save_model(nodes, [value("x", TensorProto.FLOAT, [1, "T", EMB_BANDS])],
               [value("embedding", TensorProto.FLOAT, [1, 512])], initializers, path, metadata)


def write_bench_speaker_models(out_folder):
    rng = np.random.default_rng(BENCH_SEED)
    stage = out_folder + ".partial"
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    write_bench_segmentation_model(os.path.join(stage, SPK_SEGMENTATION), rng)
    write_bench_embedding_model(os.path.join(stage, SPK_EMBEDDING), rng)
    shutil.rmtree(out_folder, ignore_errors=True)
    os.rename(stage, out_folder)
    return 0

# --- damaged copies ------------------------------------------------------------


def garbage_bytes(count):
    # A fixed linear congruential sequence: not an ONNX file, the same in
    # every run.
    state = 0x2545F491
    out = bytearray()
    for _ in range(count):
        state = (state * 1103515245 + 12345) & 0x7FFFFFFF
        out.append(state >> 16 & 0xFF)
    return bytes(out)


def write_damaged(out_folder, sense_voice, qwen3, speakers):
    """Copies of the good folders, each with one file spoilt."""

    def read(path):
        with open(path, "rb") as source:
            return source.read()

    def half_of(path):
        data = read(path)
        return data[:len(data) // 2]

    def bytes_of(data):
        def write(path):
            with open(path, "wb") as out:
                out.write(data)
        return write

    def sense_voice_with(**changes):
        metadata = sense_voice_metadata()
        metadata.update(changes)
        for key in [key for key, value in metadata.items() if value is None]:
            del metadata[key]
        return lambda path: write_sense_voice_model(path, "▁hello", "▁world", metadata)

    garbage = bytes_of(garbage_bytes(4096))
    cases = [
        # Without its vocabulary size the loader ends the process with exit(255).
        (sense_voice, SV_MODEL, "sense-voice-missing-metadata", sense_voice_with(vocab_size=None)),
        # Metadata that stacks five frames where the graph takes seven: the
        # toolkit refuses the input and answers an empty result, as for silence.
        (sense_voice, SV_MODEL, "sense-voice-wrong-feature-size",
         sense_voice_with(lfr_window_size=5, neg_mean=",".join(["0"] * SV_BANDS * 5),
                          inv_stddev=",".join(["1"] * SV_BANDS * 5))),
        # Not an ONNX file, half of one, and nothing: the toolkit throws
        # through C.
        (sense_voice, SV_MODEL, "sense-voice-garbage", garbage),
        (sense_voice, SV_MODEL, "sense-voice-truncated", bytes_of(half_of(os.path.join(sense_voice, SV_MODEL)))),
        (sense_voice, SV_MODEL, "sense-voice-empty", bytes_of(b"")),
        (qwen3, Q3_DECODER, "qwen3-asr-garbage-decoder", garbage),
        (qwen3, Q3_DECODER, "qwen3-asr-truncated-decoder", bytes_of(half_of(os.path.join(qwen3, Q3_DECODER)))),
        (qwen3, Q3_CONV_FRONTEND, "qwen3-asr-empty-conv-frontend", bytes_of(b"")),
        # The wrong engine's file: no SenseVoice metadata (exit(255)), an
        # encoder of four inputs where two are expected (exit(255) too).
        (sense_voice, SV_MODEL, "sense-voice-qwen3-encoder", bytes_of(read(os.path.join(qwen3, Q3_ENCODER)))),
        (qwen3, Q3_ENCODER, "qwen3-asr-sense-voice-encoder", bytes_of(read(os.path.join(sense_voice, SV_MODEL)))),
        # The speaker models: not an ONNX file, half of one and nothing throw
        # through C; a segmentation model without its metadata ends the
        # process; an embedding model without its framework loads and
        # crashes the process at its first embedding.
        (speakers, SPK_SEGMENTATION, "speakers-segmentation-garbage", garbage),
        (speakers, SPK_SEGMENTATION, "speakers-segmentation-truncated",
         bytes_of(half_of(os.path.join(speakers, SPK_SEGMENTATION)))),
        (speakers, SPK_SEGMENTATION, "speakers-segmentation-empty", bytes_of(b"")),
        (speakers, SPK_SEGMENTATION, "speakers-segmentation-missing-metadata",
         lambda path: write_segmentation_model(path, metadata={})),
        (speakers, SPK_EMBEDDING, "speakers-embedding-garbage", garbage),
        (speakers, SPK_EMBEDDING, "speakers-embedding-missing-framework",
         lambda path: write_embedding_model(path, metadata=dict(output_dim=len(SPK_TONES), sample_rate=SAMPLE_RATE,
                                                                normalize_samples=1))),
    ]
    for source, spoilt, name, write in cases:
        folder = os.path.join(out_folder, "damaged", name)
        shutil.copytree(source, folder)
        write(os.path.join(folder, spoilt))


USAGE = ("usage: onnx_speech_models.py OUTPUT_FOLDER\n"
         f"       onnx_speech_models.py --sense-voice-real-size LAYERS OUTPUT_FOLDER   (LAYERS 1-{SV_REAL_LAYERS}; "
         f"{SV_REAL_LAYERS} is the real model's)\n"
         "       onnx_speech_models.py --bench-speaker-models OUTPUT_FOLDER\n")


def main(argv):
    if len(argv) == 4 and argv[1] == "--sense-voice-real-size":
        layers = int(argv[2]) if argv[2].isdigit() else 0
        if not 1 <= layers <= SV_REAL_LAYERS:
            sys.stderr.write(USAGE)
            return 2
        write_sense_voice_real_size_folder(argv[3], layers)
        return 0
    if len(argv) == 3 and argv[1] == "--bench-speaker-models":
        return write_bench_speaker_models(argv[2])
    if len(argv) != 2:
        sys.stderr.write(USAGE)
        return 2
    out_folder = argv[1]
    # Written beside the output and renamed into place, so that an
    # interrupted run never leaves a set that looks complete.
    stage = out_folder + ".partial"
    shutil.rmtree(stage, ignore_errors=True)
    os.makedirs(stage)
    sense_voice = os.path.join(stage, "sense-voice")
    qwen3 = os.path.join(stage, "qwen3-asr")
    write_sense_voice_folder(sense_voice)
    write_qwen3_folder(qwen3)
    write_qwen3_folder(os.path.join(stage, "qwen3-asr-long-answer"), Q3_LONG_WORDS, Q3_LONG_ANSWER_AFTER_PROMPT,
                       Q3_LONG_MAX_TOTAL_LEN)
    speakers = os.path.join(stage, "speakers")
    write_speaker_folder(speakers)
    write_damaged(stage, sense_voice, qwen3, speakers)
    write_fixture(os.path.join(stage, "two-tones-16k.wav"))
    write_fixture(os.path.join(stage, "three-voices-16k.wav"), tone_samples(SPK_FIXTURE_TURNS, SPK_FIXTURE_SECONDS))
    shutil.rmtree(out_folder, ignore_errors=True)
    os.rename(stage, out_folder)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
