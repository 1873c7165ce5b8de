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
void convertToYuv420(const uint8_t* source, std::ptrdiff_t sourceStride, const QRect& area,
                     uint8_t* const planes[3], const int strides[3]);
