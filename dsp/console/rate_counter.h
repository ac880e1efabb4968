// SPDX-License-Identifier: MIT
// The global rate counter that clocks every envelope and the noise generator.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace tonvex::console {

// The counter runs 0x77FF down to 0 and wraps: 30720 is a multiple of every period below.
inline constexpr int32_t kCounterStart = 0x77FF;
inline constexpr int kEveryRate = 31;

inline int32_t counterStep(int32_t counter) {
    return counter == 0 ? kCounterStart : counter - 1;
}

struct RateEntry {
    int32_t period; // samples; 0 = never
    int32_t offset;
};
// Rate R steps in the samples where (counter + offset) is a multiple of the period.
inline constexpr RateEntry RateTable[32] = {
    {0, 0},     {2048, 0},   {1536, 1040}, {1280, 536}, {1024, 0},   {768, 1040}, {640, 536},
    {512, 0},   {384, 1040}, {320, 536},   {256, 0},    {192, 1040}, {160, 536},  {128, 0},
    {96, 1040}, {80, 536},   {64, 0},      {48, 1040},  {40, 536},   {32, 0},     {24, 1040},
    {20, 536},  {16, 0},     {12, 1040},   {10, 536},   {8, 0},      {6, 1040},   {5, 536},
    {4, 0},     {3, 1040},   {2, 0},       {1, 0}};

namespace rates {
// Every period is 1, 3 or 5 times 2^n (n at most 11), and the offset goes with the factor. A
// multiple of f x 2^n is a multiple of f with n trailing zero bits, so one test per factor
// answers for all the rates of that factor.
inline constexpr int32_t kFactors[3] = {1, 3, 5};
inline constexpr int kMaxShift = 11;

constexpr int factorOf(int32_t period) {
    const int32_t odd = period >> std::countr_zero(static_cast<uint32_t>(period));
    return odd == 1 ? 0 : odd == 3 ? 1 : 2;
}
// [factor][k]: the rates of that factor whose period has at most k trailing zero bits.
constexpr std::array<std::array<uint32_t, kMaxShift + 1>, 3> ratesByFactor() {
    std::array<std::array<uint32_t, kMaxShift + 1>, 3> masks{};
    for (int rate = 1; rate < 32; ++rate) {
        const int32_t period = RateTable[rate].period;
        const int shift = std::countr_zero(static_cast<uint32_t>(period));
        for (int k = shift; k <= kMaxShift; ++k)
            masks[factorOf(period)][k] |= 1u << rate;
    }
    return masks;
}
inline constexpr auto kRatesByFactor = ratesByFactor();
// The offset shared by the rates of each factor.
inline constexpr int32_t kOffsets[3] = {RateTable[1].offset, RateTable[2].offset,
                                        RateTable[3].offset};
constexpr bool offsetsFollowFactors() {
    for (int rate = 1; rate < 32; ++rate)
        if (RateTable[rate].offset != kOffsets[factorOf(RateTable[rate].period)]) return false;
    return true;
}
static_assert(offsetsFollowFactors());
} // namespace rates

// Bit R is set when rate R steps in a sample whose counter is `counter`. Unrolled, so that each
// remainder is by a constant: a multiply, not a division.
inline uint32_t firingRates(int32_t counter) {
    uint32_t firing = 0;
#pragma GCC unroll 3
    for (int f = 0; f < 3; ++f) {
        const uint32_t value = static_cast<uint32_t>(counter + rates::kOffsets[f]);
        if (value % static_cast<uint32_t>(rates::kFactors[f]) != 0) continue;
        const int zeros = std::min(std::countr_zero(value), rates::kMaxShift);
        firing |= rates::kRatesByFactor[f][zeros];
    }
    return firing;
}

} // namespace tonvex::console
