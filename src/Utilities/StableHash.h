#pragma once

#include <QString>

// djb2 over the UTF-8 bytes of a text: 5381, then h * 33 + byte for each
// byte, wrapping at 64 bits. The same text gives the same value in every run.
quint64 djb2Hash(const QString& text);

// An index from 0 to count - 1 for a text: the magnitude of its djb2 hash
// read as a signed 64-bit value, modulo count. The magnitude is taken as an
// unsigned value, so the smallest signed value (whose magnitude does not fit
// a signed 64-bit number) has an index too. Count must be positive.
int djb2PaletteIndex(const QString& text, int count);
