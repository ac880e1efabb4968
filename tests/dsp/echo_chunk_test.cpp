// The echo of a whole chunk at once against the echo one value at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "dsp_fixture.h"
#include "support/module.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// Returned by reference into the single live player, so a later restore of the mixer shows through
// it as well.
MixerState& mixer() {
    return test::livePlayer().module.dsp.mixer;
}

// Holds copies, not pointers, because the first run's result must outlive the restore that
// precedes the second.
struct EchoState {
    std::vector<int32_t> buffer, history, output;
    int32_t position, firIndex;
    bool operator==(const EchoState&) const = default;
};

// Both rings are taken whole, so a write outside the stretch the chunk should touch also breaks
// the comparison. `output` must hold at least n values.
EchoState echoState(uint32_t n, const std::vector<int32_t>& output) {
    const MixerState& mx = mixer();
    return {std::vector<int32_t>(std::begin(mx.echoBuffer), std::end(mx.echoBuffer)),
            std::vector<int32_t>(std::begin(mx.firHistory), std::end(mx.firHistory)),
            std::vector<int32_t>(output.begin(), output.begin() + n), mx.echoPosition, mx.firIndex};
}

} // namespace

// Each case runs twice from identical mixer state: n calls of echoStep give the reference, then
// one echoChunk call must leave the same output, rings and indices.
TEST(EchoChunk, EqualsTheEchoValueByValue) {
    struct Case {
        int32_t length;   // -1: one chunk, -2: one value less than a chunk
        int32_t position; // -1: the chunk wraps in its middle
        int32_t firIndex;
    } const cases[] = {
        {0, 0, 0},       {1, 0, 5},           {-2, 3, 7},
        {-1, 0, 0},      {-1, -1, 1},         {1024, -1, INT_MAX - 3},
        {5120, 5119, 2}, {15360, -1, 123456},
    };
    // A constant seed repeats the sequence on every run, while the engine carries on from case to
    // case, so each gets different data.
    std::mt19937 random(7);
    for (bool stereo : {true, false}) {
        for (bool sixteenBit : {true, false}) {
            for (uint32_t n : {2u, 34u, 640u, 882u, 960u}) {
                if (stereo && n % 2) continue;
                for (const Case& c : cases) {
                    powerOn(32000, stereo, sixteenBit);
                    MixerState& mx = mixer();
                    const int32_t length = c.length == -1   ? static_cast<int32_t>(n)
                                           : c.length == -2 ? static_cast<int32_t>(n) - 1
                                                            : c.length;
                    // Values large enough that the tap sums pass 32 bits and the FIR clamps.
                    std::uniform_int_distribution<int32_t> wide(-(1 << 26), 1 << 26);
                    // One product can reach 2^26 x 128 = 2^33, beyond 32 bits before the eight
                    // taps are even summed.
                    std::uniform_int_distribution<int32_t> coefficient(-128, 127);
                    for (int32_t& v : mx.echoBuffer)
                        v = wide(random);
                    for (int32_t& v : mx.firHistory)
                        v = wide(random);
                    for (uint32_t i = 0; i < n; ++i)
                        test::liveDsp().work.echoInput[i] = wide(random);
                    for (int32_t& v : mx.firCoefficients)
                        v = coefficient(random);
                    // Set directly, since EDL moves in steps of 512 frames and could not give
                    // lengths such as 1 or n - 1.
                    mx.echoLength = length;
                    // With length 1024 and n 640 the start is 1024 - 320 = 704, so the wrap falls
                    // after 320 values. A given position is held to the last entry, or to 0 when
                    // the length is 0.
                    mx.echoPosition = c.position == -1
                                          ? std::max(0, length - static_cast<int32_t>(n) / 2)
                                          : std::min(c.position, std::max(0, length - 1));
                    mx.firIndex = c.firIndex;
                    mx.echoFeedback = coefficient(random);
                    static MixerState before;
                    // Taken after all the setup and before the first step. The echo input lies
                    // outside MixerState, so this copy does not cover it.
                    std::memcpy(&before, &mx, sizeof mx);

                    std::vector<int32_t> expected(n);
                    for (uint32_t i = 0; i < n; ++i)
                        expected[i] = echoStep(test::liveDsp(), i);
                    const EchoState oneByOne = echoState(n, expected);

                    std::memcpy(&mx, &before, sizeof mx);
                    echoChunk(test::liveDsp(), n);
                    const EchoState whole =
                        echoState(n, std::vector<int32_t>(test::liveDsp().work.firOutput,
                                                          test::liveDsp().work.firOutput + n));
                    // The message takes the position from `before`, because the run has already
                    // moved the one in the mixer.
                    EXPECT_TRUE(whole == oneByOne)
                        << (stereo ? "stereo" : "mono") << (sixteenBit ? " 16" : " 8") << " n " << n
                        << " length " << length << " position " << before.echoPosition << " index "
                        << c.firIndex;
                }
            }
        }
    }
}
