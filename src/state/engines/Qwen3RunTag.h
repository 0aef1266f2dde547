#pragma once

#include <QString>

// The label the Qwen3-ASR 1.7B run, its failures and its result give their
// log lines and the outcome handlers.
inline const QString kQwen3Tag = QStringLiteral("[Qwen3ASR17B]");
