#pragma once

#include <QByteArray>

#include <optional>

// The index of the byte that closes the JSON object or array opened at
// `start` (a "{" or "[" in UTF-8 text), skipping over strings and their
// escapes; none when it is not closed, a closer does not match, or `start` is
// outside the bytes. One pass, a small stack.
std::optional<qsizetype> balancedJSONEnd(const QByteArray& bytes, qsizetype start);
