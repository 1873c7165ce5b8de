#pragma once

#include <QRect>

#include <cstdint>

// Converts 32-bit screen pixels (B, G, R and an unused byte in memory) into a
// 4:2:0 picture with BT.709 coefficients in limited range, as the segment
// writer stores them. Each chroma sample is the mean of its 2×2 pixels, so a
// pixel's values depend on its own 2×2 square only: converting a part of an
// image gives that part the same bytes as converting the whole of it.
//
// Converts the pixels of `area` (left, top, width and height even, inside
// the image) of the image whose row y starts at `source + y * sourceStride`
// into the same place of the picture whose planes (Y, Cb, Cr) and strides
// are given.
// The widest words the processor running it has are used.
void convertToYuv420(const uint8_t* source, std::ptrdiff_t sourceStride, const QRect& area,
                     uint8_t* const planes[3], const int strides[3]);

// How many pixels are converted at a time: one 2×2 square, 16 pixels with
// SSE2, or 32 with AVX2 (then 16 for what is left, then squares). Each gives
// the same bytes.
enum class Yuv420Words { Squares, Sse2, Avx2 };
// The widest this build and the processor running it have, chosen once at
// run time: a build for x86-64 runs on processors without AVX2 as well.
Yuv420Words widestYuv420Words();
// As above with `words` (at most `widestYuv420Words()`; a wider one falls
// back to the widest).
void convertToYuv420(const uint8_t* source, std::ptrdiff_t sourceStride, const QRect& area,
                     uint8_t* const planes[3], const int strides[3], Yuv420Words words);
