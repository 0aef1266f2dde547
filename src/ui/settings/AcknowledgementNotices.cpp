/*
 * Holds the fixed credits that AcknowledgementsViewModel turns into maps for the page, one list
 * for models and one for software. Each list is built inside its function at the first call and
 * then handed out by reference, so callers share one copy. Licence links that several notices need
 * are defined once and copied into the lists. Several bodies mention the licence texts below; the
 * view model takes those from the licence notices service, so a change on one side may need one on
 * the other.
 */
#include "ui/settings/AcknowledgementNotices.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// These are set up during the program's static initialisation, and the lists copy them when first
// built. The two functions must therefore not be called from another file's static initialiser,
// which might run before these have their values.
const NoticeLink kMitLicense{u"MIT License"_s, u"https://opensource.org/license/mit"_s};
const NoticeLink kApacheLicense{u"Apache License 2.0"_s, u"https://www.apache.org/licenses/LICENSE-2.0"_s};
const NoticeLink kCcBy4{u"CC BY 4.0"_s, u"https://creativecommons.org/licenses/by/4.0/"_s};

} // namespace

// The order here is the order in which noticeList() passes the notices on. A new link needs an
// address that parses strictly and names a scheme, or the page silently leaves it out while the
// rest of its notice still shows.
const QList<Notice>& modelNotices() {
    // The language guarantees that this is initialised once, even with concurrent first calls. In
    // the long bodies the compiler joins neighbouring literals as they stand, and the suffix after
    // the last piece covers the whole text. A piece therefore ends with a space where the sentence
    // runs on, as in "downloaded as " before "the whisper.cpp project".
    static const QList<Notice> notices{
        {u"Whisper"_s,
         u"Whisper Small and Whisper Large V3 Turbo by OpenAI, in the ggml format of whisper.cpp, downloaded as "
         "the whisper.cpp project publishes them. Provided as is, without warranties; no endorsement by OpenAI is "
         "implied."_s,
         {{u"Whisper (OpenAI)"_s, u"https://github.com/openai/whisper"_s},
          {u"ggml models (whisper.cpp)"_s, u"https://huggingface.co/ggerganov/whisper.cpp"_s},
          kMitLicense}},
        {u"Parakeet TDT 0.6B v3"_s,
         u"Parakeet TDT 0.6B v3 by NVIDIA, in the ggml format published by the ggml project, downloaded as "
         "published (full precision and 8-bit q8_0). Provided as is, without warranties; no endorsement by NVIDIA "
         "or the ggml project is implied."_s,
         {{u"Parakeet TDT 0.6B v3 (NVIDIA)"_s, u"https://huggingface.co/nvidia/parakeet-tdt-0.6b-v3"_s},
          {u"ggml conversion (ggml-org)"_s, u"https://huggingface.co/ggml-org/parakeet-GGUF"_s},
          kCcBy4}},
        {u"Gemma 4 E4B"_s,
         u"Gemma 4 E4B (instruction-tuned) by Google. The application downloads, as is, the GGUF quantization "
         "published by Unsloth (variant UD-Q4_K_XL)."_s,
         {{u"Gemma 4 E4B (Google)"_s, u"https://huggingface.co/google/gemma-4-E4B-it"_s},
          {u"GGUF quantization (Unsloth)"_s, u"https://huggingface.co/unsloth/gemma-4-E4B-it-GGUF"_s},
          kApacheLicense}},
        {u"CMU Sphinx acoustic model"_s,
         u"The US English acoustic and language models of CMU Sphinx, as the PocketSphinx package of the system "
         "provides them, recognise the spoken commands. Their licence notice is among the licence texts below."_s,
         {{u"CMU Sphinx"_s, u"https://cmusphinx.github.io"_s}}},
    };
    // The reference stays valid until the process's static objects are destroyed, so it may be
    // kept but not used from code that runs later than that.
    return notices;
}

// Built apart from the model list, so asking for one does not build the other.
const QList<Notice>& softwareNotices() {
    // Empty braces at the end of a notice mean that it has no links; such a notice still appears,
    // with its title and body.
    static const QList<Notice> notices{
        {u"whisper.cpp · llama.cpp · ggml"_s,
         u"Copyright (c) 2023-2026 The ggml authors. Licensed under the MIT License."_s,
         {{u"whisper.cpp"_s, u"https://github.com/ggml-org/whisper.cpp"_s},
          {u"llama.cpp"_s, u"https://github.com/ggml-org/llama.cpp"_s},
          kMitLicense}},
        {u"Qt"_s,
         u"Qt 6 by The Qt Company and its contributors, used under the GNU Lesser General Public License version 3 "
         "and linked dynamically; its licence notice is among the licence texts below."_s,
         {{u"Source"_s, u"https://code.qt.io"_s},
          {u"GNU LGPL 3.0"_s, u"https://www.gnu.org/licenses/lgpl-3.0.html"_s}}},
        {u"FFmpeg"_s,
         u"FFmpeg's libraries by the FFmpeg developers, used under the GNU Lesser General Public License version "
         "2.1 or later and linked dynamically."_s,
         {{u"Source"_s, u"https://ffmpeg.org"_s},
          {u"GNU LGPL 2.1"_s, u"https://www.gnu.org/licenses/old-licenses/lgpl-2.1.html"_s}}},
        {u"PocketSphinx"_s, u"PocketSphinx by Carnegie Mellon University, under a BSD-style licence."_s,
         {{u"Source"_s, u"https://github.com/cmusphinx/pocketsphinx"_s}}},
        {u"Apertium"_s,
         u"The Apertium translation engine and its language pairs by the Apertium project, under the GNU General "
         "Public License version 2 or later; the translation is run as a separate program."_s,
         {{u"Source"_s, u"https://github.com/apertium"_s},
          {u"GNU GPL 2.0"_s, u"https://www.gnu.org/licenses/old-licenses/gpl-2.0.html"_s}}},
        {u"OpenCC"_s, u"OpenCC by Carbo Kuo and its contributors, under the Apache License 2.0."_s,
         {{u"Source"_s, u"https://github.com/BYVoid/OpenCC"_s}, kApacheLicense}},
        {u"MARISA · Darts-clone (OpenCC components)"_s,
         u"libmarisa, used under the BSD 2-clause option of its dual licence, and Darts-clone, under the BSD "
         "2-clause license; their notices are among the licence texts below."_s,
         {}},
        {u"QCoro"_s, u"QCoro by Daniel Vrátil and its contributors, under the MIT License."_s,
         {{u"Source"_s, u"https://github.com/qcoro/qcoro"_s}, kMitLicense}},
        {u"Other libraries"_s,
         u"ICU (Unicode License); libsodium (ISC License); OpenSSL (Apache License 2.0); FFTW (GNU GPL 2.0 or "
         "later); OpenBLAS (BSD 3-clause); the PulseAudio client library (GNU LGPL 2.1 or later); libplist (GNU "
         "LGPL 2.1 or later); zlib (zlib License); AT-SPI (GNU LGPL 2.1 or later). Their licence notices are among "
         "the licence texts below."_s,
         {}},
    };
    return notices;
}
