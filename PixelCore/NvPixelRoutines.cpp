#include "NvPixelRoutines.h"

#include <QtGlobal>

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace NvPixelRoutines {

namespace {

// Rows are split into stripes of roughly this many bytes for OpenCV's workers.
const double STRIPE_BYTES = 256.0 * 1024.0;

template <typename RowRange>
void forRows(const cv::Mat& block, RowRange&& rows)
{
    const double stripes = std::max(1.0, double(block.total() * block.elemSize()) / STRIPE_BYTES);
    cv::parallel_for_(cv::Range(0, block.rows), rows, stripes);
}

inline unsigned char clampByte(int value)
{
    return static_cast<unsigned char>(std::clamp(value, 0, 255));
}

// ---- LUV: linear-light RGB, Rec. 709 primaries, D65 white, L 0..100, u -134..220, v -140..122
// stored over 0..255.

const float LUV_U_WHITE = 0.19784f;
const float LUV_V_WHITE = 0.46834f;

void rgbPixelToLuv(const unsigned char* in, unsigned char* out)
{
    const float r = in[0] / 255.0f, g = in[1] / 255.0f, b = in[2] / 255.0f;
    const float x = 0.412453f * r + 0.357580f * g + 0.180423f * b;
    const float y = 0.212671f * r + 0.715160f * g + 0.072169f * b;
    const float z = 0.019334f * r + 0.119193f * g + 0.950227f * b;
    const float l = y > 0.008856f ? 116.0f * std::cbrt(y) - 16.0f : 903.3f * y;
    const float denominator = x + 15.0f * y + 3.0f * z;
    float u = 0.0f, v = 0.0f;
    if (denominator > 0.0f) {
        u = 13.0f * l * (4.0f * x / denominator - LUV_U_WHITE);
        v = 13.0f * l * (9.0f * y / denominator - LUV_V_WHITE);
    }
    out[0] = cv::saturate_cast<unsigned char>(l * 255.0f / 100.0f);
    out[1] = cv::saturate_cast<unsigned char>((u + 134.0f) * 255.0f / 354.0f);
    out[2] = cv::saturate_cast<unsigned char>((v + 140.0f) * 255.0f / 262.0f);
}

void luvPixelToRgb(const unsigned char* in, unsigned char* out)
{
    if (in[0] == 0) {
        out[0] = out[1] = out[2] = 0;
        return;
    }
    const float l = in[0] * 100.0f / 255.0f;
    const float u = in[1] * 354.0f / 255.0f - 134.0f;
    const float v = in[2] * 262.0f / 255.0f - 140.0f;
    const float cubeRoot = (l + 16.0f) / 116.0f;
    const float y = l > 8.0f ? cubeRoot * cubeRoot * cubeRoot : l / 903.3f;
    const float up = u / (13.0f * l) + LUV_U_WHITE;
    // Guards the division for byte triples that name no real colour.
    const float vp = std::max(v / (13.0f * l) + LUV_V_WHITE, 1e-6f);
    const float x = y * 9.0f * up / (4.0f * vp);
    const float z = y * (12.0f - 3.0f * up - 20.0f * vp) / (4.0f * vp);
    out[0] = cv::saturate_cast<unsigned char>(255.0f * (3.240479f * x - 1.537150f * y - 0.498535f * z));
    out[1] = cv::saturate_cast<unsigned char>(255.0f * (-0.969256f * x + 1.875991f * y + 0.041556f * z));
    out[2] = cv::saturate_cast<unsigned char>(255.0f * (0.055648f * x - 0.204043f * y + 1.057311f * z));
}

// ---- HLS and HSV with the hue stored as degrees * 255 / 360, in integers, rounding halves up.

// n / d for 0 <= n, 0 < d <= 510 and n * d < 2^32 by a multiplication: exact in that range, and
// several times faster than the division in the per-pixel loops.
struct Reciprocals
{
    quint64 of[511];
    Reciprocals()
    {
        of[0] = 0;
        for (int d = 1; d <= 510; ++d)
            of[d] = ((quint64(1) << 32) + quint64(d) - 1) / quint64(d);
    }
};

const Reciprocals& reciprocals()
{
    static const Reciprocals table;
    return table;
}

inline int divide(int n, int d)
{
    return int((quint64(n) * reciprocals().of[d]) >> 32);
}

// Hue byte of a pixel whose spread max - min is d > 0.
inline int hueByte(int r, int g, int b, int max, int d)
{
    // Hue in bytes is offset + 42.5 * k / d; work in units of 1 / (2d).
    int numerator;
    if (max == r)
        numerator = 85 * (g - b);
    else if (max == g)
        numerator = 2 * d * 85 + 85 * (b - r);
    else
        numerator = 2 * d * 170 + 85 * (r - g);
    if (numerator < 0)
        numerator += 2 * d * 255;
    return divide(numerator + d, 2 * d);
}

void rgbPixelToHls(const unsigned char* in, unsigned char* out)
{
    const int r = in[0], g = in[1], b = in[2];
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    const int d = max - min, sum = max + min;
    out[1] = static_cast<unsigned char>((sum + 1) / 2);
    if (d == 0) {
        out[0] = out[2] = 0;
        return;
    }
    const int denominator = sum <= 255 ? sum : 510 - sum;
    out[0] = static_cast<unsigned char>(hueByte(r, g, b, max, d));
    out[2] = static_cast<unsigned char>(divide(510 * d + denominator, 2 * denominator));
}

void rgbPixelToHsv(const unsigned char* in, unsigned char* out)
{
    const int r = in[0], g = in[1], b = in[2];
    const int max = std::max({r, g, b}), min = std::min({r, g, b});
    const int d = max - min;
    out[2] = static_cast<unsigned char>(max);
    if (d == 0) {
        out[0] = out[1] = 0;
        return;
    }
    out[0] = static_cast<unsigned char>(hueByte(r, g, b, max, d));
    out[1] = static_cast<unsigned char>(divide(510 * d + max, 2 * max));
}

inline float hlsComponent(float m1, float m2, float hue)
{
    if (hue < 0.0f)
        hue += 360.0f;
    else if (hue >= 360.0f)
        hue -= 360.0f;
    if (hue < 60.0f)
        return m1 + (m2 - m1) * hue / 60.0f;
    if (hue < 180.0f)
        return m2;
    if (hue < 240.0f)
        return m1 + (m2 - m1) * (240.0f - hue) / 60.0f;
    return m1;
}

void hlsPixelToRgb(const unsigned char* in, unsigned char* out)
{
    if (in[2] == 0) {
        out[0] = out[1] = out[2] = in[1];
        return;
    }
    const float hue = in[0] * 360.0f / 255.0f, l = in[1] / 255.0f, s = in[2] / 255.0f;
    const float m2 = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    const float m1 = 2.0f * l - m2;
    out[0] = cv::saturate_cast<unsigned char>(255.0f * hlsComponent(m1, m2, hue + 120.0f));
    out[1] = cv::saturate_cast<unsigned char>(255.0f * hlsComponent(m1, m2, hue));
    out[2] = cv::saturate_cast<unsigned char>(255.0f * hlsComponent(m1, m2, hue - 120.0f));
}

void hsvPixelToRgb(const unsigned char* in, unsigned char* out)
{
    const float v = in[2];
    if (in[1] == 0) {
        out[0] = out[1] = out[2] = in[2];
        return;
    }
    const float s = in[1] / 255.0f;
    const float sector = in[0] * 6.0f / 255.0f;
    const int index = std::min(int(sector), 5);
    const float f = sector - float(index);
    const float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    float rgb[3];
    switch (index) {
    case 0: rgb[0] = v, rgb[1] = t, rgb[2] = p; break;
    case 1: rgb[0] = q, rgb[1] = v, rgb[2] = p; break;
    case 2: rgb[0] = p, rgb[1] = v, rgb[2] = t; break;
    case 3: rgb[0] = p, rgb[1] = q, rgb[2] = v; break;
    case 4: rgb[0] = t, rgb[1] = p, rgb[2] = v; break;
    default: rgb[0] = v, rgb[1] = p, rgb[2] = q; break;
    }
    for (int k = 0; k < 3; ++k)
        out[k] = cv::saturate_cast<unsigned char>(rgb[k]);
}

template <typename PixelConversion>
void convertPixels(const cv::Mat& src, cv::Mat& dst, PixelConversion convert)
{
    const int srcChannels = src.channels(), dstChannels = dst.channels();
    forRows(src, [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            const unsigned char* in = src.ptr(row);
            unsigned char* out = dst.ptr(row);
            for (int col = 0; col < src.cols; ++col, in += srcChannels, out += dstChannels) {
                // Read the whole pixel first: src and dst may be the same block.
                const unsigned char pixel[3] = {in[0], in[1], in[2]};
                convert(pixel, out);
            }
        }
    });
}

// ---- YUV with the analog coefficients, in 16-bit fixed point.

struct YuvTables
{
    int rv[256], gu[256], gv[256], bu[256];
    YuvTables()
    {
        for (int c = 0; c < 256; ++c) {
            rv[c] = int(std::lround(1.140 * (c - 128) * 65536.0));
            gu[c] = int(std::lround(-0.394 * (c - 128) * 65536.0));
            gv[c] = int(std::lround(-0.581 * (c - 128) * 65536.0));
            bu[c] = int(std::lround(2.032 * (c - 128) * 65536.0));
        }
    }
};

const YuvTables& yuvTables()
{
    static const YuvTables tables;
    return tables;
}

inline void yuvPixel(const YuvTables& t, int y, int u, int v, unsigned char* out)
{
    const int base = (y << 16) + 32768;
    out[0] = clampByte((base + t.rv[v]) >> 16);
    out[1] = clampByte((base + t.gu[u] + t.gv[v]) >> 16);
    out[2] = clampByte((base + t.bu[u]) >> 16);
}



// ---- Alpha compositing: colour = (S * wS + F * wF) / 255^2, alpha = (aS * kS + aF * kF) / 255.

inline void operatorFactors(int op, int alphaS, int alphaF, int& kS, int& kF)
{
    switch (op) {
    case 0: kS = 255, kF = 255 - alphaS; break;
    case 1: kS = alphaF, kF = 0; break;
    case 2: kS = 255 - alphaF, kF = 0; break;
    case 3: kS = alphaF, kF = 255 - alphaS; break;
    case 4: kS = 255 - alphaF, kF = 255 - alphaS; break;
    default: kS = 255, kF = 255; break;
    }
}

inline unsigned char composite(int value)
{
    return static_cast<unsigned char>(std::min(255, (value + 65025 / 2) / 65025));
}

} // namespace

void rgbToModel(const cv::Mat& src, cv::Mat& dst, ColourModel model)
{
    if (model == MODEL_LUV)
        convertPixels(src, dst, [](const unsigned char* in, unsigned char* out) { rgbPixelToLuv(in, out); });
    else if (model == MODEL_HLS)
        convertPixels(src, dst, [](const unsigned char* in, unsigned char* out) { rgbPixelToHls(in, out); });
    else
        convertPixels(src, dst, [](const unsigned char* in, unsigned char* out) { rgbPixelToHsv(in, out); });
}

void modelToRgb(const cv::Mat& src, cv::Mat& dst, ColourModel model)
{
    if (model == MODEL_LUV)
        convertPixels(src, dst, [](const unsigned char* in, unsigned char* out) { luvPixelToRgb(in, out); });
    else if (model == MODEL_HLS)
        convertPixels(src, dst, [](const unsigned char* in, unsigned char* out) { hlsPixelToRgb(in, out); });
    else
        convertPixels(src, dst, [](const unsigned char* in, unsigned char* out) { hsvPixelToRgb(in, out); });
}

bool isAlphaCompType(int type)
{
    return type >= 0 && type <= 11;
}

void alphaComposite(const cv::Mat& first, const cv::Mat& second, cv::Mat& out, int type, bool writeAlpha)
{
    const int cnF = first.channels(), cnS = second.channels(), cnOut = out.channels();
    const bool premultiplied = type >= 6;
    const int op = type % 6;
    writeAlpha = writeAlpha && cnOut == 4;
    forRows(out, [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            const unsigned char* f = first.ptr(row);
            const unsigned char* s = second.ptr(row);
            unsigned char* o = out.ptr(row);
            for (int col = 0; col < out.cols; ++col, f += cnF, s += cnS, o += cnOut) {
                const int alphaF = cnF == 4 ? f[3] : 255, alphaS = cnS == 4 ? s[3] : 255;
                int kS, kF;
                operatorFactors(op, alphaS, alphaF, kS, kF);
                const int wS = premultiplied ? 255 * kS : alphaS * kS;
                const int wF = premultiplied ? 255 * kF : alphaF * kF;
                const int alpha = alphaS * kS + alphaF * kF;
                const int c0 = s[0] * wS + f[0] * wF, c1 = s[1] * wS + f[1] * wF, c2 = s[2] * wS + f[2] * wF;
                o[0] = composite(c0);
                o[1] = composite(c1);
                o[2] = composite(c2);
                if (writeAlpha)
                    o[3] = static_cast<unsigned char>(std::min(255, (alpha + 127) / 255));
            }
        }
    });
}

void yuv420ToRgb(const unsigned char* y, const unsigned char* u, const unsigned char* v, int width, cv::Mat& dst)
{
    const YuvTables& tables = yuvTables();
    const int evenWidth = dst.cols & ~1, chromaWidth = width / 2;
    const int pairs = (dst.rows & ~1) / 2;
    cv::parallel_for_(cv::Range(0, pairs), [&](const cv::Range& range) {
        for (int pair = range.start; pair < range.end; ++pair) {
            const unsigned char* uRow = u + size_t(pair) * chromaWidth;
            const unsigned char* vRow = v + size_t(pair) * chromaWidth;
            for (int half = 0; half < 2; ++half) {
                const int row = 2 * pair + half;
                const unsigned char* yRow = y + size_t(row) * width;
                unsigned char* out = dst.ptr(row);
                for (int col = 0; col < evenWidth; col += 2, out += 6) {
                    const int u0 = uRow[col / 2], v0 = vRow[col / 2];
                    yuvPixel(tables, yRow[col], u0, v0, out);
                    yuvPixel(tables, yRow[col + 1], u0, v0, out + 3);
                }
            }
        }
    }, std::max(1.0, double(dst.total() * 3) / STRIPE_BYTES));
}

void yuv422ToRgb(const cv::Mat& src, cv::Mat& dst)
{
    const YuvTables& tables = yuvTables();
    const int pairs = src.cols / 2;
    forRows(dst, [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            const unsigned char* in = src.ptr(row);
            unsigned char* out = dst.ptr(row);
            for (int pair = 0; pair < pairs; ++pair, in += 4, out += 6) {
                yuvPixel(tables, in[0], in[1], in[3], out);
                yuvPixel(tables, in[2], in[1], in[3], out + 3);
            }
        }
    });
}

void swapRedBlue(cv::Mat& block)
{
    // A row at a time through a cache-resident buffer: OpenCV's vector code for the swap, without
    // copying the whole block as cvtColor does in place.
    const int code = block.channels() == 3 ? cv::COLOR_RGB2BGR : cv::COLOR_RGBA2BGRA;
    forRows(block, [&](const cv::Range& rows) {
        cv::Mat buffer(1, block.cols, block.type());
        for (int row = rows.start; row < rows.end; ++row) {
            cv::Mat line = block.row(row);
            cv::cvtColor(line, buffer, code);
            buffer.copyTo(line);
        }
    });
}

Table linearTable(const int* levels, const int* values, int n)
{
    Table table;
    for (int value = 0; value < 256; ++value) {
        int mapped = value;
        for (int k = 0; k + 1 < n; ++k) {
            if (levels[k] <= value && value < levels[k + 1]) {
                mapped = values[k] + (value - levels[k]) * (values[k + 1] - values[k]) / (levels[k + 1] - levels[k]);
                break;
            }
        }
        table[value] = clampByte(mapped);
    }
    return table;
}

void imageRamp(cv::Mat& block, unsigned char a, unsigned char b, int direction, bool mirror, int mirrorDirection)
{
    const int w = block.cols, h = block.rows, cn = block.channels();
    const int colourChannels = cn == 1 ? 1 : 3;
    const double slope = direction == 0   ? (double(b) - a) / h
                         : direction == 2 ? (double(b) - a) / (double(w) * h)
                                          : (double(b) - a) / w;
    const bool flipX = mirror && mirrorDirection != 1;
    const bool flipY = mirror && mirrorDirection != 0;
    // One row of values along x, scaled per row: by 0 (only a) along y, by 1 along x, by y along x * y.
    std::vector<double> along(static_cast<size_t>(w));
    for (int col = 0; col < w; ++col)
        along[size_t(col)] = flipX ? w - 1 - col : col;
    forRows(block, [&](const cv::Range& rows) {
        std::vector<unsigned char> values(static_cast<size_t>(w) * cn);
        for (int row = rows.start; row < rows.end; ++row) {
            const int y = flipY ? h - 1 - row : row;
            const double base = direction == 0 ? a + slope * y : a;
            const double rowSlope = direction == 0 ? 0.0 : direction == 2 ? slope * y : slope;
            unsigned char* pixel = block.ptr(row);
            if (cn == 4) {
                for (int col = 0; col < w; ++col, pixel += 4)
                    pixel[0] = pixel[1] = pixel[2] = cv::saturate_cast<unsigned char>(base + rowSlope * along[size_t(col)]);
                continue;
            }
            if (row == rows.start || direction != 1) {
                unsigned char* value = values.data();
                for (int col = 0; col < w; ++col, value += cn)
                    std::fill(value, value + colourChannels,
                              cv::saturate_cast<unsigned char>(base + rowSlope * along[size_t(col)]));
            }
            std::copy(values.begin(), values.end(), pixel);
        }
    });
}

} // namespace NvPixelRoutines
