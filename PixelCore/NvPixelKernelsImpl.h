// The pixel routines' vector code, compiled once per instruction set: each path's source file
// names its namespace (NV_PIXEL_PATH) and sets the instruction set before including this file, so
// that the same source gives the same bytes on every path. Everything here has internal linkage
// except the path's table of entry points. No include guard: one inclusion per path.

#include "NvPixelKernels.h"

#include <QtGlobal>

#include <opencv2/core/hal/intrin.hpp>
#include <opencv2/core/utility.hpp>

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace NvPixelRoutines {
namespace NV_PIXEL_PATH {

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

// Cube root of a positive float the way the C library computes cbrtf: frexp, a quadratic first
// guess, one rational step in double precision, rounded to float and scaled back. Kept here so
// that the vector form gives the same bits.
const double CUBE_ROOT_FACTORS[5] = {0.6299605249474365, 0.7937005259840997, 1.0, 1.2599210498948732,
                                     1.5874010519681996};

inline double cubeRootGuess(double mantissa)
{
    return (0.697570460207922770 - 0.191502161678719066 * mantissa) * mantissa + 0.492659620528969547;
}

inline float cubeRoot(float value)
{
    int exponent;
    const double mantissa = std::frexp(value, &exponent);
    const float guess = float(cubeRootGuess(mantissa));
    const double cube = guess * guess * guess;
    const double root =
        double(guess) * (cube + (mantissa + mantissa)) / ((cube + cube) + mantissa) * CUBE_ROOT_FACTORS[2 + exponent % 3];
    return std::ldexp(float(root), exponent / 3);
}

void rgbPixelToLuv(const unsigned char* in, unsigned char* out)
{
    const float r = in[0] / 255.0f, g = in[1] / 255.0f, b = in[2] / 255.0f;
    const float x = 0.412453f * r + 0.357580f * g + 0.180423f * b;
    const float y = 0.212671f * r + 0.715160f * g + 0.072169f * b;
    const float z = 0.019334f * r + 0.119193f * g + 0.950227f * b;
    const float l = y > 0.008856f ? 116.0f * cubeRoot(y) - 16.0f : 903.3f * y;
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

#if CV_SIMD
// The bytes of one register as four registers of floats, and whole numbers 0..255 back to bytes.
inline void toFloats(const cv::v_uint8& bytes, cv::v_float32 (&floats)[4])
{
    cv::v_uint16 low, high;
    cv::v_expand(bytes, low, high);
    cv::v_uint32 words[4];
    cv::v_expand(low, words[0], words[1]);
    cv::v_expand(high, words[2], words[3]);
    for (int k = 0; k < 4; ++k)
        floats[k] = cv::v_cvt_f32(cv::v_reinterpret_as_s32(words[k]));
}

inline cv::v_uint8 toBytes(const cv::v_int32 (&values)[4])
{
    return cv::v_pack_u(cv::v_pack(values[0], values[1]), cv::v_pack(values[2], values[3]));
}

// floor(n / d) for whole numbers 0 <= n < 2^24 and 1 <= d <= 510 with a quotient below 256, as
// divide() gives it: a float division is exact there, since a quotient that is not whole lies at
// least 1/d from the next whole number. Lanes where `valid` is clear give 0.
inline cv::v_int32 quotientLanes(const cv::v_float32& n, const cv::v_float32& d, const cv::v_float32& valid)
{
    const cv::v_float32 safe = cv::v_select(valid, d, cv::vx_setall_f32(1.0f));
    return cv::v_trunc(n / safe) & cv::v_reinterpret_as_s32(valid);
}

// hueByte() for lanes whose spread max - min is d; 0 where d is 0.
inline cv::v_int32 hueLanes(const cv::v_float32& r, const cv::v_float32& g, const cv::v_float32& b,
                            const cv::v_float32& max, const cv::v_float32& d)
{
    const cv::v_float32 zero = cv::vx_setzero_f32(), k85 = cv::vx_setall_f32(85.0f);
    const cv::v_float32 fromGreen = cv::vx_setall_f32(170.0f) * d + k85 * (b - r);
    const cv::v_float32 fromBlue = cv::vx_setall_f32(340.0f) * d + k85 * (r - g);
    cv::v_float32 numerator = cv::v_select(max == r, k85 * (g - b), cv::v_select(max == g, fromGreen, fromBlue));
    numerator = numerator + (cv::vx_setall_f32(510.0f) * d & (numerator < zero));
    return quotientLanes(numerator + d, d + d, d != zero);
}
#endif

// Each conversion gives pixel(), one pixel, and, with vector registers, lanes(), the three
// channels of a register of pixels in place; both compute the same bytes.
struct RgbToHsv
{
    static void pixel(const unsigned char* in, unsigned char* out) { rgbPixelToHsv(in, out); }
#if CV_SIMD
    static void lanes(cv::v_uint8& c0, cv::v_uint8& c1, cv::v_uint8& c2)
    {
        cv::v_float32 r[4], g[4], b[4];
        toFloats(c0, r);
        toFloats(c1, g);
        toFloats(c2, b);
        cv::v_int32 hue[4], saturation[4];
        for (int k = 0; k < 4; ++k) {
            const cv::v_float32 max = cv::v_max(r[k], cv::v_max(g[k], b[k]));
            const cv::v_float32 d = max - cv::v_min(r[k], cv::v_min(g[k], b[k]));
            hue[k] = hueLanes(r[k], g[k], b[k], max, d);
            saturation[k] = quotientLanes(cv::vx_setall_f32(510.0f) * d + max, max + max, d != cv::vx_setzero_f32());
        }
        c2 = cv::v_max(c0, cv::v_max(c1, c2));
        c0 = toBytes(hue);
        c1 = toBytes(saturation);
    }
#endif
};

struct RgbToHls
{
    static void pixel(const unsigned char* in, unsigned char* out) { rgbPixelToHls(in, out); }
#if CV_SIMD
    static void lanes(cv::v_uint8& c0, cv::v_uint8& c1, cv::v_uint8& c2)
    {
        cv::v_float32 r[4], g[4], b[4];
        toFloats(c0, r);
        toFloats(c1, g);
        toFloats(c2, b);
        cv::v_int32 hue[4], lightness[4], saturation[4];
        for (int k = 0; k < 4; ++k) {
            const cv::v_float32 max = cv::v_max(r[k], cv::v_max(g[k], b[k]));
            const cv::v_float32 min = cv::v_min(r[k], cv::v_min(g[k], b[k]));
            const cv::v_float32 d = max - min, sum = max + min;
            const cv::v_float32 denominator = cv::v_select(sum <= cv::vx_setall_f32(255.0f), sum,
                                                           cv::vx_setall_f32(510.0f) - sum);
            hue[k] = hueLanes(r[k], g[k], b[k], max, d);
            lightness[k] = cv::v_trunc((sum + cv::vx_setall_f32(1.0f)) * cv::vx_setall_f32(0.5f));
            saturation[k] = quotientLanes(cv::vx_setall_f32(510.0f) * d + denominator, denominator + denominator,
                                          d != cv::vx_setzero_f32());
        }
        c0 = toBytes(hue);
        c1 = toBytes(lightness);
        c2 = toBytes(saturation);
    }
#endif
};

#if CV_SIMD
// saturate_cast<unsigned char> of four registers of floats: rounded to nearest even, saturated.
inline cv::v_uint8 roundToBytes(const cv::v_float32 (&values)[4])
{
    const cv::v_int32 rounded[4] = {cv::v_round(values[0]), cv::v_round(values[1]), cv::v_round(values[2]),
                                    cv::v_round(values[3])};
    return toBytes(rounded);
}

// hlsComponent() for lanes, with the same float operations in the same order.
inline cv::v_float32 hlsComponentLanes(const cv::v_float32& m1, const cv::v_float32& m2, cv::v_float32 hue)
{
    const cv::v_float32 full = cv::vx_setall_f32(360.0f), zero = cv::vx_setzero_f32();
    hue = cv::v_select(hue < zero, hue + full, cv::v_select(hue >= full, hue - full, hue));
    const cv::v_float32 sixty = cv::vx_setall_f32(60.0f), rise = m2 - m1, toEnd = cv::vx_setall_f32(240.0f) - hue;
    // One division for the rising and the falling edge: only one of them is used.
    const cv::v_float32 edge = m1 + cv::v_select(hue < sixty, rise * hue, rise * toEnd) / sixty;
    return cv::v_select(hue < sixty, edge,
                        cv::v_select(hue < cv::vx_setall_f32(180.0f), m2,
                                     cv::v_select(hue < cv::vx_setall_f32(240.0f), edge, m1)));
}
#endif

struct HlsToRgb
{
    static void pixel(const unsigned char* in, unsigned char* out) { hlsPixelToRgb(in, out); }
#if CV_SIMD
    static void lanes(cv::v_uint8& c0, cv::v_uint8& c1, cv::v_uint8& c2)
    {
        cv::v_float32 h[4], l[4], s[4], rgb[3][4];
        toFloats(c0, h);
        toFloats(c1, l);
        toFloats(c2, s);
        const cv::v_float32 byteScale = cv::vx_setall_f32(255.0f), one = cv::vx_setall_f32(1.0f);
        const cv::v_float32 third = cv::vx_setall_f32(120.0f);
        for (int k = 0; k < 4; ++k) {
            const cv::v_float32 hue = h[k] * cv::vx_setall_f32(360.0f) / byteScale;
            const cv::v_float32 light = l[k] / byteScale, saturation = s[k] / byteScale;
            const cv::v_float32 m2 = cv::v_select(light <= cv::vx_setall_f32(0.5f), light * (one + saturation),
                                                  light + saturation - light * saturation);
            const cv::v_float32 m1 = cv::vx_setall_f32(2.0f) * light - m2;
            rgb[0][k] = byteScale * hlsComponentLanes(m1, m2, hue + third);
            rgb[1][k] = byteScale * hlsComponentLanes(m1, m2, hue);
            rgb[2][k] = byteScale * hlsComponentLanes(m1, m2, hue - third);
        }
        // A saturation of 0 is gray at the lightness byte.
        const cv::v_uint8 gray = c2 == cv::vx_setzero_u8();
        c0 = cv::v_select(gray, c1, roundToBytes(rgb[0]));
        c2 = cv::v_select(gray, c1, roundToBytes(rgb[2]));
        c1 = cv::v_select(gray, c1, roundToBytes(rgb[1]));
    }
#endif
};

struct HsvToRgb
{
    static void pixel(const unsigned char* in, unsigned char* out) { hsvPixelToRgb(in, out); }
#if CV_SIMD
    // A saturation of 0 needs no case of its own here: p, q and t all equal v.
    static void lanes(cv::v_uint8& c0, cv::v_uint8& c1, cv::v_uint8& c2)
    {
        cv::v_float32 h[4], s[4], v[4], rgb[3][4];
        toFloats(c0, h);
        toFloats(c1, s);
        toFloats(c2, v);
        const cv::v_float32 one = cv::vx_setall_f32(1.0f);
        for (int k = 0; k < 4; ++k) {
            const cv::v_float32 saturation = s[k] / cv::vx_setall_f32(255.0f);
            const cv::v_float32 sector = h[k] * cv::vx_setall_f32(6.0f) / cv::vx_setall_f32(255.0f);
            // min(int(sector), 5): the sector is below 5 or truncates to 5 or 6.
            const cv::v_int32 whole = cv::v_trunc(cv::v_min(sector, cv::vx_setall_f32(5.0f)));
            const cv::v_float32 index = cv::v_cvt_f32(whole);
            const cv::v_float32 f = sector - index;
            // Odd sectors use q = v (1 - s f), even ones t = v (1 - s (1 - f)): never both.
            const cv::v_float32 odd =
                cv::v_reinterpret_as_f32((whole & cv::vx_setall_s32(1)) == cv::vx_setall_s32(1));
            const cv::v_float32 p = v[k] * (one - saturation);
            const cv::v_float32 middle = v[k] * (one - saturation * cv::v_select(odd, f, one - f));
            // Each channel is v, the middle value or p by the sector's distance from a centre:
            // red is p in sectors 2 and 3, the middle value in 1 and 4, v in 0 and 5; green and
            // blue are v near their centres 1.5 and 3.5, then the middle value, then p.
            const cv::v_float32 near = cv::vx_setall_f32(1.0f), middleDistance = cv::vx_setall_f32(2.0f);
            const auto pick = [&](float centre, const cv::v_float32& inner, const cv::v_float32& outer) {
                const cv::v_float32 distance = cv::v_abs(index - cv::vx_setall_f32(centre));
                return cv::v_select(distance < near, inner, cv::v_select(distance < middleDistance, middle, outer));
            };
            rgb[0][k] = pick(2.5f, p, v[k]);
            rgb[1][k] = pick(1.5f, v[k], p);
            rgb[2][k] = pick(3.5f, v[k], p);
        }
        c0 = roundToBytes(rgb[0]);
        c1 = roundToBytes(rgb[1]);
        c2 = roundToBytes(rgb[2]);
    }
#endif
};

#if CV_SIMD
// cubeRoot() for lanes holding positive normal floats.
inline cv::v_float32 cubeRootLanes(const cv::v_float32& value)
{
    const cv::v_int32 bits = cv::v_reinterpret_as_s32(value);
    const cv::v_int32 exponent = ((bits >> 23) & cv::vx_setall_s32(0xff)) - cv::vx_setall_s32(126);
    const cv::v_float32 mantissa =
        cv::v_reinterpret_as_f32((bits & cv::vx_setall_s32(0x007fffff)) | cv::vx_setall_s32(0x3f000000));
    // exponent / 3 and exponent % 3 truncated toward zero as in C; exact in float for these exponents.
    const cv::v_int32 third = cv::v_trunc(cv::v_cvt_f32(exponent) / cv::vx_setall_f32(3.0f));
    const cv::v_int32 rest = exponent - (third + third + third);
    const cv::v_float64 mantissas[2] = {cv::v_cvt_f64(mantissa), cv::v_cvt_f64_high(mantissa)};
    const cv::v_float64 rests[2] = {cv::v_cvt_f64(rest), cv::v_cvt_f64_high(rest)};
    const cv::v_float32 guess = cv::v_cvt_f32(
        cv::vx_setall_f64(0.492659620528969547) +
            (cv::vx_setall_f64(0.697570460207922770) - cv::vx_setall_f64(0.191502161678719066) * mantissas[0]) *
                mantissas[0],
        cv::vx_setall_f64(0.492659620528969547) +
            (cv::vx_setall_f64(0.697570460207922770) - cv::vx_setall_f64(0.191502161678719066) * mantissas[1]) *
                mantissas[1]);
    const cv::v_float32 cube = guess * guess * guess;
    const cv::v_float64 guesses[2] = {cv::v_cvt_f64(guess), cv::v_cvt_f64_high(guess)};
    const cv::v_float64 cubes[2] = {cv::v_cvt_f64(cube), cv::v_cvt_f64_high(cube)};
    cv::v_float64 roots[2];
    for (int k = 0; k < 2; ++k) {
        const auto restIs = [&](double n) { return rests[k] == cv::vx_setall_f64(n); };
        const cv::v_float64 factor = cv::v_select(
            restIs(-2.0), cv::vx_setall_f64(CUBE_ROOT_FACTORS[0]),
            cv::v_select(restIs(-1.0), cv::vx_setall_f64(CUBE_ROOT_FACTORS[1]),
                         cv::v_select(restIs(0.0), cv::vx_setall_f64(CUBE_ROOT_FACTORS[2]),
                                      cv::v_select(restIs(1.0), cv::vx_setall_f64(CUBE_ROOT_FACTORS[3]),
                                                   cv::vx_setall_f64(CUBE_ROOT_FACTORS[4])))));
        roots[k] = guesses[k] * (cubes[k] + (mantissas[k] + mantissas[k])) / ((cubes[k] + cubes[k]) + mantissas[k]) *
                   factor;
    }
    // Scaling by a power of two is exact, as ldexp is.
    const cv::v_float32 scale = cv::v_reinterpret_as_f32((third + cv::vx_setall_s32(127)) << 23);
    return cv::v_cvt_f32(roots[0], roots[1]) * scale;
}
#endif

struct RgbToLuv
{
    static void pixel(const unsigned char* in, unsigned char* out) { rgbPixelToLuv(in, out); }
#if CV_SIMD
    static void lanes(cv::v_uint8& c0, cv::v_uint8& c1, cv::v_uint8& c2)
    {
        cv::v_float32 red[4], green[4], blue[4], bytes[3][4];
        toFloats(c0, red);
        toFloats(c1, green);
        toFloats(c2, blue);
        const auto all = [](float value) { return cv::vx_setall_f32(value); };
        const cv::v_float32 byteScale = all(255.0f), zero = cv::vx_setzero_f32();
        for (int k = 0; k < 4; ++k) {
            const cv::v_float32 r = red[k] / byteScale, g = green[k] / byteScale, b = blue[k] / byteScale;
            const cv::v_float32 x = all(0.412453f) * r + all(0.357580f) * g + all(0.180423f) * b;
            const cv::v_float32 y = all(0.212671f) * r + all(0.715160f) * g + all(0.072169f) * b;
            const cv::v_float32 z = all(0.019334f) * r + all(0.119193f) * g + all(0.950227f) * b;
            const cv::v_float32 cubic = y > all(0.008856f);
            // The cube root only of lanes that use it; the others get a harmless 1.
            const cv::v_float32 root = cubeRootLanes(cv::v_select(cubic, y, all(1.0f)));
            const cv::v_float32 l = cv::v_select(cubic, all(116.0f) * root - all(16.0f), all(903.3f) * y);
            const cv::v_float32 denominator = x + all(15.0f) * y + all(3.0f) * z;
            const cv::v_float32 positive = denominator > zero;
            const cv::v_float32 u = all(13.0f) * l * (all(4.0f) * x / denominator - all(LUV_U_WHITE));
            const cv::v_float32 v = all(13.0f) * l * (all(9.0f) * y / denominator - all(LUV_V_WHITE));
            bytes[0][k] = l * byteScale / all(100.0f);
            bytes[1][k] = (cv::v_select(positive, u, zero) + all(134.0f)) * byteScale / all(354.0f);
            bytes[2][k] = (cv::v_select(positive, v, zero) + all(140.0f)) * byteScale / all(262.0f);
        }
        c0 = roundToBytes(bytes[0]);
        c1 = roundToBytes(bytes[1]);
        c2 = roundToBytes(bytes[2]);
    }
#endif
};

struct LuvToRgb
{
    static void pixel(const unsigned char* in, unsigned char* out) { luvPixelToRgb(in, out); }
#if CV_SIMD
    static void lanes(cv::v_uint8& c0, cv::v_uint8& c1, cv::v_uint8& c2)
    {
        cv::v_float32 lBytes[4], uBytes[4], vBytes[4], rgb[3][4];
        toFloats(c0, lBytes);
        toFloats(c1, uBytes);
        toFloats(c2, vBytes);
        const auto all = [](float value) { return cv::vx_setall_f32(value); };
        const cv::v_float32 byteScale = all(255.0f);
        for (int k = 0; k < 4; ++k) {
            const cv::v_float32 l = lBytes[k] * all(100.0f) / byteScale;
            const cv::v_float32 u = uBytes[k] * all(354.0f) / byteScale - all(134.0f);
            const cv::v_float32 v = vBytes[k] * all(262.0f) / byteScale - all(140.0f);
            const cv::v_float32 cubeRoot = (l + all(16.0f)) / all(116.0f);
            const cv::v_float32 y = cv::v_select(l > all(8.0f), cubeRoot * cubeRoot * cubeRoot, l / all(903.3f));
            const cv::v_float32 up = u / (all(13.0f) * l) + all(LUV_U_WHITE);
            const cv::v_float32 vp = cv::v_max(v / (all(13.0f) * l) + all(LUV_V_WHITE), all(1e-6f));
            const cv::v_float32 x = y * all(9.0f) * up / (all(4.0f) * vp);
            const cv::v_float32 z = y * (all(12.0f) - all(3.0f) * up - all(20.0f) * vp) / (all(4.0f) * vp);
            rgb[0][k] = byteScale * (all(3.240479f) * x - all(1.537150f) * y - all(0.498535f) * z);
            rgb[1][k] = byteScale * (all(-0.969256f) * x + all(1.875991f) * y + all(0.041556f) * z);
            rgb[2][k] = byteScale * (all(0.055648f) * x - all(0.204043f) * y + all(1.057311f) * z);
        }
        // An L byte of 0 is black.
        const cv::v_uint8 black = c0 == cv::vx_setzero_u8(), zero = cv::vx_setzero_u8();
        c0 = cv::v_select(black, zero, roundToBytes(rgb[0]));
        c1 = cv::v_select(black, zero, roundToBytes(rgb[1]));
        c2 = cv::v_select(black, zero, roundToBytes(rgb[2]));
    }
#endif
};

// Per-pixel conversions that have no register form.
template <void (*PIXEL)(const unsigned char*, unsigned char*)>
struct PixelOnly
{
    static void pixel(const unsigned char* in, unsigned char* out) { PIXEL(in, out); }
    static const bool vectorised = false;
};

template <typename Conversion, typename = void>
struct HasLanes : std::true_type
{
};

template <typename Conversion>
struct HasLanes<Conversion, decltype(void(Conversion::vectorised))> : std::false_type
{
};

template <typename Conversion, int SRC_CN, int DST_CN>
void convertRow(const unsigned char* in, unsigned char* out, int cols)
{
    int col = 0;
#if CV_SIMD
    if constexpr (HasLanes<Conversion>::value) {
        for (const int lanes = cv::v_uint8::nlanes; col + lanes <= cols; col += lanes) {
            cv::v_uint8 c0, c1, c2, c3;
            if (SRC_CN == 3)
                cv::v_load_deinterleave(in + 3 * col, c0, c1, c2);
            else
                cv::v_load_deinterleave(in + 4 * col, c0, c1, c2, c3);
            Conversion::lanes(c0, c1, c2);
            if (DST_CN == 3) {
                cv::v_store_interleave(out + 3 * col, c0, c1, c2);
            } else {
                // The fourth channel is kept; it is read after the source, which may be the same.
                cv::v_uint8 old0, old1, old2, alpha;
                cv::v_load_deinterleave(out + 4 * col, old0, old1, old2, alpha);
                cv::v_store_interleave(out + 4 * col, c0, c1, c2, alpha);
            }
        }
    }
#endif
    for (; col < cols; ++col) {
        // Read the whole pixel first: src and dst may be the same block.
        const unsigned char pixel[3] = {in[SRC_CN * col], in[SRC_CN * col + 1], in[SRC_CN * col + 2]};
        Conversion::pixel(pixel, out + DST_CN * col);
    }
}

template <typename Conversion>
void convertPixels(const cv::Mat& src, cv::Mat& dst)
{
    const bool srcRgb = src.channels() == 3, dstRgb = dst.channels() == 3;
    forRows(src, [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            const unsigned char* in = src.ptr(row);
            unsigned char* out = dst.ptr(row);
            if (srcRgb)
                dstRgb ? convertRow<Conversion, 3, 3>(in, out, src.cols) : convertRow<Conversion, 3, 4>(in, out, src.cols);
            else
                dstRgb ? convertRow<Conversion, 4, 3>(in, out, src.cols) : convertRow<Conversion, 4, 4>(in, out, src.cols);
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

// What the chroma of one pixel pair adds to Y in each colour channel. Y enters the fixed-point sum
// as a whole number, so (Y * 65536 + 32768 + t) >> 16 is Y + ((32768 + t) >> 16): one offset per
// channel and pair, then a saturating add per pixel.
struct ChromaRow
{
    std::vector<short> red, green, blue;

    explicit ChromaRow(int pairs) : red(size_t(pairs)), green(size_t(pairs)), blue(size_t(pairs)) {}

    void set(const YuvTables& t, int pair, int u, int v)
    {
        red[size_t(pair)] = static_cast<short>((32768 + t.rv[v]) >> 16);
        green[size_t(pair)] = static_cast<short>((32768 + t.gu[u] + t.gv[v]) >> 16);
        blue[size_t(pair)] = static_cast<short>((32768 + t.bu[u]) >> 16);
    }
};

// One row of `pairs` pixel pairs from its Y bytes and its pairs' offsets.
void yuvRow(const unsigned char* luma, const ChromaRow& chroma, int pairs, unsigned char* out)
{
    int pair = 0;
#if CV_SIMD
    // A register of Y bytes covers as many pairs as a register of offsets has lanes.
    for (const int step = cv::v_int16::nlanes; pair + step <= pairs; pair += step) {
        cv::v_uint16 first, second;
        cv::v_expand(cv::vx_load(luma + 2 * pair), first, second);
        const auto channel = [&](const std::vector<short>& offsets) {
            const cv::v_int16 perPair = cv::vx_load(offsets.data() + pair);
            cv::v_int16 perPixelFirst, perPixelSecond;
            cv::v_zip(perPair, perPair, perPixelFirst, perPixelSecond);
            return cv::v_pack_u(cv::v_reinterpret_as_s16(first) + perPixelFirst,
                                cv::v_reinterpret_as_s16(second) + perPixelSecond);
        };
        cv::v_store_interleave(out + 6 * pair, channel(chroma.red), channel(chroma.green), channel(chroma.blue));
    }
#endif
    for (; pair < pairs; ++pair) {
        for (int k = 0; k < 2; ++k) {
            const int y = luma[2 * pair + k];
            unsigned char* pixel = out + 6 * pair + 3 * k;
            pixel[0] = clampByte(y + chroma.red[size_t(pair)]);
            pixel[1] = clampByte(y + chroma.green[size_t(pair)]);
            pixel[2] = clampByte(y + chroma.blue[size_t(pair)]);
        }
    }
}

// Channels 0 and 2 exchanged in place, three vector registers of pixels at a time: cvtColor would
// first copy the whole block, and a plain loop over 3-byte pixels is not vectorised. Three
// registers hold a whole number of pixels; in each, a byte takes itself (green), its neighbour two
// places on (red) or two places back (blue), selected by masks of the byte's place in its pixel.
void swapRowRgb(unsigned char* pixels, int cols)
{
    int col = 0;
#if CV_SIMD
    const int lanes = cv::v_uint8::nlanes;
    unsigned char place[3 * cv::v_uint8::nlanes];
    for (int k = 0; k < 3 * lanes; ++k)
        place[k] = static_cast<unsigned char>(k % 3);
    cv::v_uint8 itself[3], fromNext[3], fromPrevious[3];
    for (int k = 0; k < 3; ++k) {
        const cv::v_uint8 placeOf = cv::vx_load(place + k * lanes);
        itself[k] = placeOf == cv::vx_setall_u8(1);
        fromNext[k] = placeOf == cv::vx_setzero_u8();
        fromPrevious[k] = placeOf == cv::vx_setall_u8(2);
    }
    for (; col + lanes <= cols; col += lanes) {
        unsigned char* group = pixels + 3 * col;
        // Every load comes before the stores, and none reaches outside the three registers.
        const cv::v_uint8 in[3] = {cv::vx_load(group), cv::vx_load(group + lanes), cv::vx_load(group + 2 * lanes)};
        const cv::v_uint8 next[3] = {cv::vx_load(group + 2), cv::vx_load(group + lanes + 2), cv::v_rotate_right<2>(in[2])};
        const cv::v_uint8 previous[3] = {cv::v_rotate_left<2>(in[0]), cv::vx_load(group + lanes - 2),
                                         cv::vx_load(group + 2 * lanes - 2)};
        for (int k = 0; k < 3; ++k)
            cv::v_store(group + k * lanes,
                        (in[k] & itself[k]) | (next[k] & fromNext[k]) | (previous[k] & fromPrevious[k]));
    }
#endif
    for (; col < cols; ++col)
        std::swap(pixels[3 * col], pixels[3 * col + 2]);
}

void swapRowRgba(unsigned char* pixels, int cols)
{
    int col = 0;
#if CV_SIMD
    for (const int lanes = cv::v_uint8::nlanes; col + lanes <= cols; col += lanes) {
        cv::v_uint8 red, green, blue, alpha;
        cv::v_load_deinterleave(pixels + 4 * col, red, green, blue, alpha);
        cv::v_store_interleave(pixels + 4 * col, blue, green, red, alpha);
    }
#endif
    for (; col < cols; ++col)
        std::swap(pixels[4 * col], pixels[4 * col + 2]);
}

// ---- Alpha compositing: colour = (S * wS + F * wF) / 255^2, alpha = (aS * kS + aF * kF) / 255.

inline unsigned char composite(int value)
{
    return static_cast<unsigned char>(std::min(255, (value + 65025 / 2) / 65025));
}

// ---- Image ramp.

// saturate_cast<unsigned char>(base + slope * along[col]) for a row of w values.
void rampValues(double base, double slope, const double* along, int w, unsigned char* out)
{
    int col = 0;
#if CV_SIMD_64F
    const int lanes = cv::v_float64::nlanes;
    const cv::v_float64 start = cv::vx_setall_f64(base), step = cv::vx_setall_f64(slope);
    for (; col + cv::v_uint8::nlanes <= w; col += cv::v_uint8::nlanes) {
        cv::v_int32 rounded[4];
        for (int k = 0; k < 4; ++k) {
            const double* at = along + col + 2 * k * lanes;
            rounded[k] = cv::v_round(start + step * cv::vx_load(at), start + step * cv::vx_load(at + lanes));
        }
        cv::v_store(out + col, toBytes(rounded));
    }
#endif
    for (; col < w; ++col)
        out[col] = cv::saturate_cast<unsigned char>(base + slope * along[col]);
}

// One value per pixel into the colour channels of a row; a fourth channel is kept.
void writeRamp(const unsigned char* values, int w, int cn, unsigned char* out)
{
    if (cn == 1) {
        std::copy(values, values + w, out);
        return;
    }
    int col = 0;
#if CV_SIMD
    for (const int lanes = cv::v_uint8::nlanes; col + lanes <= w; col += lanes) {
        const cv::v_uint8 value = cv::vx_load(values + col);
        if (cn == 3) {
            cv::v_store_interleave(out + 3 * col, value, value, value);
        } else {
            cv::v_uint8 c0, c1, c2, alpha;
            cv::v_load_deinterleave(out + 4 * col, c0, c1, c2, alpha);
            cv::v_store_interleave(out + 4 * col, value, value, value, alpha);
        }
    }
#endif
    for (; col < w; ++col)
        std::fill(out + cn * col, out + cn * col + 3, values[col]);
}

#if CV_SIMD
// Pixels of CN channels as four byte registers; a three-channel pixel counts as opaque.
template <int CN>
inline void loadComposite(const unsigned char* at, cv::v_uint8 (&c)[4])
{
    if (CN == 4) {
        cv::v_load_deinterleave(at, c[0], c[1], c[2], c[3]);
    } else {
        cv::v_load_deinterleave(at, c[0], c[1], c[2]);
        c[3] = cv::vx_setall_u8(255);
    }
}

// min(255, (n + 32512) / 65025) for 0 <= n < 2^26: a float estimate that is off by at most one,
// corrected with the exact remainder (q * 65025 = (q << 16) - (q << 9) + q). Saturated later by
// the packs.
inline cv::v_int32 compositeLanes(const cv::v_uint32& sum)
{
    const cv::v_int32 n = cv::v_reinterpret_as_s32(sum) + cv::vx_setall_s32(32512);
    cv::v_int32 q = cv::v_trunc(cv::v_cvt_f32(n) * cv::vx_setall_f32(1.0f / 65025.0f));
    const cv::v_int32 remainder = n - ((q << 16) - (q << 9) + q);
    // A comparison's mask is -1 where it holds.
    q = q + (remainder < cv::vx_setzero_s32());
    q = q - (remainder >= cv::vx_setall_s32(65025));
    return q;
}

// One colour channel of a register of pixels: (S * wS + F * wF) / 255^2, rounded and saturated.
inline cv::v_uint8 compositeChannel(const cv::v_uint8& s, const cv::v_uint8& f, const cv::v_uint16 (&wS)[2],
                                    const cv::v_uint16 (&wF)[2])
{
    cv::v_uint16 sHalves[2], fHalves[2];
    cv::v_expand(s, sHalves[0], sHalves[1]);
    cv::v_expand(f, fHalves[0], fHalves[1]);
    cv::v_int32 values[4];
    for (int half = 0; half < 2; ++half) {
        cv::v_uint32 fromS[2], fromF[2];
        cv::v_mul_expand(sHalves[half], wS[half], fromS[0], fromS[1]);
        cv::v_mul_expand(fHalves[half], wF[half], fromF[0], fromF[1]);
        values[2 * half] = compositeLanes(fromS[0] + fromF[0]);
        values[2 * half + 1] = compositeLanes(fromS[1] + fromF[1]);
    }
    return toBytes(values);
}
#endif

// The operator's factors kS and kF for the second and first operand (0..255 each).
template <typename T>
inline void operatorFactors(int op, const T& alphaS, const T& alphaF, const T& full, const T& none, T& kS, T& kF)
{
    switch (op) {
    case 0: kS = full, kF = full - alphaS; break;
    case 1: kS = alphaF, kF = none; break;
    case 2: kS = full - alphaF, kF = none; break;
    case 3: kS = alphaF, kF = full - alphaS; break;
    case 4: kS = full - alphaF, kF = full - alphaS; break;
    default: kS = full, kF = full; break;
    }
}

template <int CNF, int CNS, int CNO>
void compositeRow(const unsigned char* f, const unsigned char* s, unsigned char* o, int cols, int op,
                  bool premultiplied, bool writeAlpha)
{
    int col = 0;
#if CV_SIMD
    for (const int lanes = cv::v_uint8::nlanes; col + lanes <= cols; col += lanes) {
        cv::v_uint8 first[4], second[4];
        loadComposite<CNF>(f + CNF * col, first);
        loadComposite<CNS>(s + CNS * col, second);
        cv::v_uint16 alphaS[2], alphaF[2], kS[2], kF[2], wS[2], wF[2];
        cv::v_expand(second[3], alphaS[0], alphaS[1]);
        cv::v_expand(first[3], alphaF[0], alphaF[1]);
        const cv::v_uint16 full = cv::vx_setall_u16(255), none = cv::vx_setzero_u16();
        cv::v_int32 alpha[4];
        for (int half = 0; half < 2; ++half) {
            operatorFactors(op, alphaS[half], alphaF[half], full, none, kS[half], kF[half]);
            // Products up to 255 * 255 fit 16 bits.
            wS[half] = cv::v_mul_wrap(premultiplied ? full : alphaS[half], kS[half]);
            wF[half] = cv::v_mul_wrap(premultiplied ? full : alphaF[half], kF[half]);
            cv::v_uint32 fromS[2], fromF[2];
            cv::v_mul_expand(alphaS[half], kS[half], fromS[0], fromS[1]);
            cv::v_mul_expand(alphaF[half], kF[half], fromF[0], fromF[1]);
            // (a + 127) / 255 below 2^24: exact as a float division.
            for (int k = 0; k < 2; ++k)
                alpha[2 * half + k] = cv::v_trunc(cv::v_cvt_f32(cv::v_reinterpret_as_s32(fromS[k] + fromF[k]) +
                                                                cv::vx_setall_s32(127)) /
                                                  cv::vx_setall_f32(255.0f));
        }
        const cv::v_uint8 c0 = compositeChannel(second[0], first[0], wS, wF);
        const cv::v_uint8 c1 = compositeChannel(second[1], first[1], wS, wF);
        const cv::v_uint8 c2 = compositeChannel(second[2], first[2], wS, wF);
        if (CNO == 3) {
            cv::v_store_interleave(o + 3 * col, c0, c1, c2);
        } else {
            cv::v_uint8 old[4];
            cv::v_load_deinterleave(o + 4 * col, old[0], old[1], old[2], old[3]);
            cv::v_store_interleave(o + 4 * col, c0, c1, c2, writeAlpha ? toBytes(alpha) : old[3]);
        }
    }
#endif
    for (; col < cols; ++col) {
        const unsigned char* fp = f + CNF * col;
        const unsigned char* sp = s + CNS * col;
        unsigned char* pixel = o + CNO * col;
        const int alphaF = CNF == 4 ? fp[3] : 255, alphaS = CNS == 4 ? sp[3] : 255;
        int kS, kF;
        operatorFactors(op, alphaS, alphaF, 255, 0, kS, kF);
        const int wS = premultiplied ? 255 * kS : alphaS * kS;
        const int wF = premultiplied ? 255 * kF : alphaF * kF;
        const int alpha = alphaS * kS + alphaF * kF;
        const int c0 = sp[0] * wS + fp[0] * wF, c1 = sp[1] * wS + fp[1] * wF, c2 = sp[2] * wS + fp[2] * wF;
        pixel[0] = composite(c0);
        pixel[1] = composite(c1);
        pixel[2] = composite(c2);
        if (CNO == 4 && writeAlpha)
            pixel[3] = static_cast<unsigned char>(std::min(255, (alpha + 127) / 255));
    }
}


void rgbToModel(const cv::Mat& src, cv::Mat& dst, ColourModel model)
{
    if (model == MODEL_LUV)
        convertPixels<RgbToLuv>(src, dst);
    else if (model == MODEL_HLS)
        convertPixels<RgbToHls>(src, dst);
    else
        convertPixels<RgbToHsv>(src, dst);
}

void modelToRgb(const cv::Mat& src, cv::Mat& dst, ColourModel model)
{
    if (model == MODEL_LUV)
        convertPixels<LuvToRgb>(src, dst);
    else if (model == MODEL_HLS)
        convertPixels<HlsToRgb>(src, dst);
    else
        convertPixels<HsvToRgb>(src, dst);
}

void alphaComposite(const cv::Mat& first, const cv::Mat& second, cv::Mat& out, int type, bool writeAlpha)
{
    const bool premultiplied = type >= 6;
    const int op = type % 6;
    writeAlpha = writeAlpha && out.channels() == 4;
    const int layout = (first.channels() == 4 ? 4 : 0) + (second.channels() == 4 ? 2 : 0) + (out.channels() == 4 ? 1 : 0);
    forRows(out, [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            const unsigned char* f = first.ptr(row);
            const unsigned char* s = second.ptr(row);
            unsigned char* o = out.ptr(row);
            switch (layout) {
            case 0: compositeRow<3, 3, 3>(f, s, o, out.cols, op, premultiplied, writeAlpha); break;
            case 1: compositeRow<3, 3, 4>(f, s, o, out.cols, op, premultiplied, writeAlpha); break;
            case 2: compositeRow<3, 4, 3>(f, s, o, out.cols, op, premultiplied, writeAlpha); break;
            case 3: compositeRow<3, 4, 4>(f, s, o, out.cols, op, premultiplied, writeAlpha); break;
            case 4: compositeRow<4, 3, 3>(f, s, o, out.cols, op, premultiplied, writeAlpha); break;
            case 5: compositeRow<4, 3, 4>(f, s, o, out.cols, op, premultiplied, writeAlpha); break;
            case 6: compositeRow<4, 4, 3>(f, s, o, out.cols, op, premultiplied, writeAlpha); break;
            default: compositeRow<4, 4, 4>(f, s, o, out.cols, op, premultiplied, writeAlpha); break;
            }
        }
    });
}

void yuv420ToRgb(const unsigned char* y, const unsigned char* u, const unsigned char* v, int width, cv::Mat& dst)
{
    const YuvTables& tables = yuvTables();
    const int pairsPerRow = dst.cols / 2, chromaWidth = width / 2;
    const int rowPairs = dst.rows / 2;
    cv::parallel_for_(cv::Range(0, rowPairs), [&](const cv::Range& range) {
        ChromaRow chroma(pairsPerRow);
        for (int rowPair = range.start; rowPair < range.end; ++rowPair) {
            const unsigned char* uRow = u + size_t(rowPair) * chromaWidth;
            const unsigned char* vRow = v + size_t(rowPair) * chromaWidth;
            for (int pair = 0; pair < pairsPerRow; ++pair)
                chroma.set(tables, pair, uRow[pair], vRow[pair]);
            for (int half = 0; half < 2; ++half) {
                const int row = 2 * rowPair + half;
                yuvRow(y + size_t(row) * width, chroma, pairsPerRow, dst.ptr(row));
            }
        }
    }, std::max(1.0, double(dst.total() * 3) / STRIPE_BYTES));
}

void yuv422ToRgb(const cv::Mat& src, cv::Mat& dst)
{
    const YuvTables& tables = yuvTables();
    const int pairs = src.cols / 2;
    forRows(dst, [&](const cv::Range& rows) {
        ChromaRow chroma(pairs);
        std::vector<unsigned char> luma(2 * size_t(pairs));
        for (int row = rows.start; row < rows.end; ++row) {
            const unsigned char* in = src.ptr(row);
            for (int pair = 0; pair < pairs; ++pair, in += 4) {
                luma[2 * size_t(pair)] = in[0];
                luma[2 * size_t(pair) + 1] = in[2];
                chroma.set(tables, pair, in[1], in[3]);
            }
            yuvRow(luma.data(), chroma, pairs, dst.ptr(row));
        }
    });
}

void swapRedBlue(cv::Mat& block)
{
    const int cn = block.channels();
    forRows(block, [&](const cv::Range& rows) {
        for (int row = rows.start; row < rows.end; ++row) {
            if (cn == 3)
                swapRowRgb(block.ptr(row), block.cols);
            else
                swapRowRgba(block.ptr(row), block.cols);
        }
    });
}

void imageRamp(cv::Mat& block, unsigned char a, unsigned char b, int direction, bool mirror, int mirrorDirection)
{
    const int w = block.cols, h = block.rows, cn = block.channels();
    const double slope = direction == 0   ? (double(b) - a) / h
                         : direction == 2 ? (double(b) - a) / (double(w) * h)
                                          : (double(b) - a) / w;
    const bool flipX = mirror && mirrorDirection != 1;
    const bool flipY = mirror && mirrorDirection != 0;
    // One row of values along x, scaled per row: by 0 (only a) along y, by 1 along x, by y along x * y.
    std::vector<double> along(static_cast<size_t>(w));
    for (int col = 0; col < w; ++col)
        along[size_t(col)] = flipX ? w - 1 - col : col;
    const bool sameRows = direction != 0 && direction != 2;
    forRows(block, [&](const cv::Range& rows) {
        std::vector<unsigned char> values(static_cast<size_t>(w)), pixels;
        for (int row = rows.start; row < rows.end; ++row) {
            unsigned char* out = block.ptr(row);
            if (sameRows && !pixels.empty()) {
                std::copy(pixels.begin(), pixels.end(), out);
                continue;
            }
            const int y = flipY ? h - 1 - row : row;
            if (direction == 0)
                std::fill(values.begin(), values.end(), cv::saturate_cast<unsigned char>(a + slope * y));
            else
                rampValues(a, direction == 2 ? slope * y : slope, along.data(), w, values.data());
            writeRamp(values.data(), w, cn, out);
            // Three-channel and gray rows along x are all alike: later rows are copies.
            if (sameRows && cn != 4)
                pixels.assign(out, out + size_t(w) * cn);
        }
    });
}

// ---- Band maps: three comparisons and three selections per byte.

#if CV_SIMD
// The map's bytes as registers; unsigned order is compared as signed after flipping the top bit.
struct BandLanes
{
    cv::v_int8 from, to;
    cv::v_uint8 below, at, inside, above;
};

inline cv::v_int8 signedOrder(const cv::v_uint8& bytes)
{
    return cv::v_reinterpret_as_s8(bytes ^ cv::vx_setall_u8(0x80));
}

inline cv::v_uint8 bandLanes(const cv::v_uint8& x, const BandLanes& map)
{
    const cv::v_int8 ordered = signedOrder(x);
    cv::v_uint8 out = cv::v_select(cv::v_reinterpret_as_u8(ordered > map.to), map.above, map.inside);
    out = cv::v_select(cv::v_reinterpret_as_u8(ordered == map.from), map.at, out);
    return cv::v_select(cv::v_reinterpret_as_u8(ordered < map.from), map.below, out);
}

#endif

inline unsigned char bandByte(unsigned char x, const BandMap& map)
{
    return x < map.from ? map.below : x == map.from ? map.at : x <= map.to ? map.inside : map.above;
}

// The maps of CN-channel rows; with four channels the alpha bytes of the destination stay.
template <int CN>
void applyBands(const cv::Mat& src, cv::Mat& dst, const BandMap (&maps)[3])
{
#if CV_SIMD
    // Lane i of a register holds channel i % CN, since a register's lanes are a multiple of four;
    // three-channel pixels repeat only every three registers. The maps are laid out the same way,
    // so the pixels need no deinterleaving.
    const int lanes = cv::v_uint8::nlanes, group = CN == 3 ? 3 : 1;
    unsigned char fields[7][3 * cv::v_uint8::nlanes];
    for (int b = 0; b < group * lanes; ++b) {
        const int channel = b % CN;
        const BandMap& map = maps[channel == 3 ? 0 : channel];
        const unsigned char values[7] = {map.from,   map.to,    map.below, map.at,
                                         map.inside, map.above, static_cast<unsigned char>(channel == 3 ? 0xff : 0)};
        for (int field = 0; field < 7; ++field)
            fields[field][b] = values[field];
    }
    BandLanes registers[3];
    for (int j = 0; j < group; ++j) {
        const auto field = [&](int k) { return cv::vx_load(fields[k] + j * lanes); };
        registers[j] = {signedOrder(field(0)), signedOrder(field(1)), field(2), field(3), field(4), field(5)};
    }
    const cv::v_uint8 alpha = cv::vx_load(fields[6]);
#endif
    forRows(src, [&](const cv::Range& rows) {
#if CV_SIMD
        // Copies of the stripe's own: stores to the rows could otherwise alias the shared ones
        // and force a reload after every store.
        const BandLanes local[3] = {registers[0], registers[1], registers[2]};
        const cv::v_uint8 keep = alpha;
#endif
        for (int row = rows.start; row < rows.end; ++row) {
            const unsigned char* in = src.ptr(row);
            unsigned char* out = dst.ptr(row);
            const int bytes = CN * src.cols;
            int i = 0;
#if CV_SIMD
            for (; i + group * lanes <= bytes; i += group * lanes) {
                for (int j = 0; j < group; ++j) {
                    const cv::v_uint8 mapped = bandLanes(cv::vx_load(in + i + j * lanes), local[j]);
                    // The alpha byte is read after the source byte: in and out may be the same row.
                    cv::v_store(out + i + j * lanes,
                                CN == 4 ? cv::v_select(keep, cv::vx_load(out + i + j * lanes), mapped) : mapped);
                }
            }
#endif
            for (; i < bytes; ++i) {
                const int channel = i % CN;
                if (channel != 3)
                    out[i] = bandByte(in[i], maps[channel]);
            }
        }
    });
}

void applyBandMaps(const cv::Mat& src, cv::Mat& dst, const BandMap maps[3])
{
    const BandMap all[3] = {maps[0], maps[1], maps[2]};
    if (src.channels() == 1)
        applyBands<1>(src, dst, all);
    else if (src.channels() == 3)
        applyBands<3>(src, dst, all);
    else
        applyBands<4>(src, dst, all);
}

} // namespace

const Kernels& kernels()
{
    static const Kernels table{rgbToModel, modelToRgb, alphaComposite, yuv420ToRgb, yuv422ToRgb, swapRedBlue, imageRamp, applyBandMaps};
    return table;
}

} // namespace NV_PIXEL_PATH
} // namespace NvPixelRoutines
