// SPDX-License-Identifier: MIT
// The echo of a whole chunk at once against the echo one value at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "dsp_fixture.h"
#include "support/module.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

// Runs the echo from the same starting state along two paths, echoStep once per value and
// echoChunk once per chunk, and requires equal FIR outputs, delay line, FIR history, position and
// ring index. Both paths work on the mixer state of the one live player, so the tests copy that
// state after seeding it, run the stepped path, put the copy back and then run the chunked path.
// The first test sets the mixer fields directly with random values; the second goes through the
// echo setters and places single values at the edges of what a chunk reads.
MixerState& mixer() {
    return test::livePlayer().module.dsp.mixer;
}

// Holds copies, so the stepped result survives the restore of the live mixer. The defaulted
// comparison covers every member, vector sizes included.
struct EchoState {
    std::vector<int32_t> buffer, history, output;
    int32_t position, firIndex;
    bool operator==(const EchoState&) const = default;
};

// `output` must hold at least n values; the delay line and the history are taken whole, so a stray
// write outside the chunk's range shows up too.
EchoState echoState(size_t n, const std::vector<int32_t>& output) {
    const MixerState& mx = mixer();
    return {std::vector<int32_t>(std::begin(mx.echoBuffer), std::end(mx.echoBuffer)),
            std::vector<int32_t>(std::begin(mx.firHistory), std::end(mx.firHistory)),
            std::vector<int32_t>(output.begin(), output.begin() + n), mx.echoPosition, mx.firIndex};
}

} // namespace

TEST(EchoChunk, EqualsTheEchoValueByValue) {
    struct Case {
        // With n = 640 these give lengths 640 and 639, so a chunk reads exactly one line, or reads
        // again the first entry it wrote.
        int32_t length;   // -1: one chunk, -2: one value less than a chunk
        int32_t position; // -1: the chunk wraps in its middle
        int32_t firIndex;
    } const cases[] = {
        {0, 0, 0},       {1, 0, 5},           {-2, 3, 7},
        {-1, 0, 0},      {-1, -1, 1},         {1024, -1, INT_MAX - 3},
        {5120, 5119, 2}, {15360, -1, 123456},
    };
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
                    // Taps and feedback use the signed 8-bit range. Eight taps of -128 on values
                    // of 2^26 sum to 2^36 in magnitude.
                    std::uniform_int_distribution<int32_t> coefficient(-128, 127);
                    for (int32_t& v : mx.echoBuffer)
                        v = wide(random);
                    for (int32_t& v : mx.firHistory)
                        v = wide(random);
                    for (uint32_t i = 0; i < n; ++i)
                        test::liveDsp().work.echoInput[i] = wide(random);
                    for (int32_t& v : mx.firCoefficients)
                        v = coefficient(random);
                    // Set directly rather than through EDL, which gives only multiples of 512 or
                    // 1024 values; lengths such as 1 or n - 1 can be reached only this way.
                    mx.echoLength = length;
                    // Length 1024 with n = 640 starts at 1024 - 320 = 704 and wraps after 320
                    // values. Fixed positions are held below the length, and a length of 0 gives
                    // position 0.
                    mx.echoPosition = c.position == -1
                                          ? std::max(0, length - static_cast<int32_t>(n) / 2)
                                          : std::min(c.position, std::max(0, length - 1));
                    mx.firIndex = c.firIndex;
                    mx.echoFeedback = coefficient(random);
                    // Static storage keeps the struct, which contains the whole delay line, off
                    // the stack. The copy must come after the last seeded field.
                    static MixerState before;
                    std::memcpy(&before, &mx, sizeof mx);

                    std::vector<int32_t> expected(n);
                    // Must run in ascending order: each step moves the echo position and reads
                    // state the earlier steps left.
                    for (uint32_t i = 0; i < n; ++i)
                        expected[i] = echoStep(test::liveDsp(), i);
                    const EchoState oneByOne = echoState(n, expected);

                    // Restores the mixer only. work.echoInput is outside this copy, so the
                    // comparison relies on the stepped path leaving the input as it was.
                    std::memcpy(&mx, &before, sizeof mx);
                    echoChunk(test::liveDsp(), n);
                    const EchoState whole =
                        echoState(n, std::vector<int32_t>(test::liveDsp().work.firOutput,
                                                          test::liveDsp().work.firOutput + n));
                    // The position printed comes from `before`, since the live one has moved on by
                    // now.
                    EXPECT_TRUE(whole == oneByOne)
                        << (stereo ? "stereo" : "mono") << (sixteenBit ? " 16" : " 8") << " n " << n
                        << " length " << length << " position " << before.echoPosition << " index "
                        << c.firIndex;
                }
            }
        }
    }
}

namespace {

enum class Fill { Silence, Extremes, Wide }; // the delay line, the FIR history and the input
// One large value put into an otherwise silent echo, around the edges of what a chunk reads.
enum class Spot {
    None,
    ReadFirst,        // the first delayed value the chunk reads
    ReadLast,         // the last one
    PastRead,         // the line's next value, which the chunk does not read
    BeforeRead,       // the value before the first, read a whole line earlier
    HistoryNearest,   // the ring entry the nearest tap reaches
    HistoryFarthest,  // the entry the farthest tap reaches
    HistoryUnreached, // the entry no tap reaches, overwritten first
    InputFirst,
    InputLast,
    InputTiny, // an input value the depth shift turns into 0
};

// One row of the trap table: `fill` sets the background, then `spot` overwrites at most one value
// of it.
struct Trap {
    const char* name;
    Fill fill;
    Spot spot;
    int32_t tap; // all eight taps; 0: -128 and 127 in turn
    int32_t feedback;
    int chunks; // in a row, the delay line feeding back
};

// Large enough to clamp at either depth: a tap of 127 makes it (2^20 x 127) >> 7 = 1040384, far
// above 32767.
constexpr int32_t kLarge = 1 << 20;

// Only Wide draws from `random`. Extremes repeats INT_MIN, INT_MAX, -1; its period of 3 does not
// line up with the stereo stride of 2 or the eight taps.
void fillValues(int32_t* values, size_t count, Fill fill, std::mt19937& random) {
    std::uniform_int_distribution<int32_t> wide(-(1 << 26), 1 << 26);
    for (size_t i = 0; i < count; ++i) {
        switch (fill) {
        case Fill::Silence: values[i] = 0; break;
        case Fill::Extremes: values[i] = i % 3 == 0 ? INT_MIN : i % 3 == 1 ? INT_MAX : -1; break;
        case Fill::Wide: values[i] = wide(random); break;
        }
    }
}

// The echo's state before the first chunk, as the trap and the format ask.
void prepareTrap(const Trap& t, bool stereo, bool sixteenBit, int32_t edl, int32_t start,
                 uint32_t firIndex, uint32_t n, std::mt19937& random) {
    // Power-on comes first because it resets the module and sets the format the delay length
    // depends on. The position is set after setEchoDelay, which may itself move it.
    powerOn(32000, stereo, sixteenBit);
    Dsp& dsp = test::liveDsp();
    MixerState& mx = mixer();
    setEchoDelay(dsp, edl);
    setEchoFeedback(dsp, t.feedback);
    for (int k = 0; k < 8; ++k)
        setFirCoefficient(dsp, k, t.tap != 0 ? t.tap : (k % 2 ? 127 : -128));
    fillValues(mx.echoBuffer, kEchoBufferSize, t.fill, random);
    fillValues(mx.firHistory, 16, t.fill, random);
    fillValues(dsp.work.echoInput, n, t.fill, random);
    mx.echoPosition = start;
    // 0xFFFFFFF9 becomes -7 here, so the index passes from negative to zero within seven values.
    mx.firIndex = static_cast<int32_t>(firIndex);

    const uint32_t length = static_cast<uint32_t>(mx.echoLength);
    // Maps an offset from the chunk's start to its entry, wrapping at the line's end: start 511 in
    // a line of 512 puts offset 1 at entry 0. A zero length maps every offset to entry 0, which
    // also covers the unsigned wrap of length - 1.
    const auto line = [&](uint32_t offset) -> int32_t& {
        return mx.echoBuffer[length != 0 ? (static_cast<uint32_t>(start) + offset) % length : 0];
    };
    // Stereo values are interleaved, so a channel's previous value is two entries back and eight
    // taps span 16 entries instead of 8.
    const uint32_t stride = stereo ? 2 : 1;
    const uint32_t mask = stereo ? 15 : 7;
    switch (t.spot) {
    case Spot::None: break;
    case Spot::ReadFirst: line(0) = kLarge; break;
    case Spot::ReadLast: line(n - 1) = -kLarge; break;
    case Spot::PastRead: line(n) = kLarge; break;
    case Spot::BeforeRead: line(length - 1) = kLarge; break;
    // Tap 0 uses the value just read from the line, so the ring serves taps 1 to 7. In mono with
    // index 5 the nearest entry is 4, the farthest (5 - 7) & 7 = 6, and entry 5 is the one no tap
    // reaches.
    case Spot::HistoryNearest: mx.firHistory[(firIndex - stride) & mask] = kLarge; break;
    case Spot::HistoryFarthest: mx.firHistory[(firIndex - 7 * stride) & mask] = -kLarge; break;
    case Spot::HistoryUnreached: mx.firHistory[firIndex & mask] = kLarge; break;
    case Spot::InputFirst: dsp.work.echoInput[0] = kLarge; break;
    case Spot::InputLast: dsp.work.echoInput[n - 1] = -kLarge; break;
    case Spot::InputTiny: dsp.work.echoInput[n / 2] = 1; break;
    }
}

// `chunks` chunks in a row through `echo`; the FIR outputs of all of them. Later chunks take a
// fresh input of the trap's fill, the same for either path.
std::vector<int32_t> runChunks(const Trap& t, uint32_t n, uint32_t seed,
                               const std::function<void(uint32_t)>& echo) {
    // `echo` must leave its results in work.firOutput. Seeding a generator here from `seed` gives
    // both paths the same later inputs.
    Dsp& dsp = test::liveDsp();
    std::mt19937 random(seed);
    std::vector<int32_t> outputs;
    for (int k = 0; k < t.chunks; ++k) {
        // The first chunk keeps the input prepareTrap made, spot included; refilling it would
        // erase the input traps.
        if (k > 0) fillValues(dsp.work.echoInput, n, t.fill, random);
        echo(n);
        // Collected after each chunk because the next one overwrites firOutput.
        outputs.insert(outputs.end(), dsp.work.firOutput, dsp.work.firOutput + n);
    }
    return outputs;
}

} // namespace

// Hostile settings and the zero-input shortcut's edges, for every EDL, mono and stereo, both
// depths, chunk sizes that are not whole blocks and positions that wrap within a chunk.
TEST(EchoChunk, TrapsAgreeWithTheEchoValueByValue) {
    const Trap traps[] = {
        {"silence stays silence", Fill::Silence, Spot::None, 127, 127, 3},
        {"one value first in the read window", Fill::Silence, Spot::ReadFirst, 127, -127, 2},
        {"one value last in the read window", Fill::Silence, Spot::ReadLast, -128, 127, 2},
        {"one value just past the read window", Fill::Silence, Spot::PastRead, 127, 127, 2},
        {"one value just before the read window", Fill::Silence, Spot::BeforeRead, 127, 127, 2},
        {"one value at the nearest tap", Fill::Silence, Spot::HistoryNearest, 0, 127, 2},
        {"one value at the farthest tap", Fill::Silence, Spot::HistoryFarthest, 0, -127, 2},
        {"one value where no tap reaches", Fill::Silence, Spot::HistoryUnreached, 127, 127, 2},
        {"one value first in the input", Fill::Silence, Spot::InputFirst, 127, 127, 2},
        {"one value last in the input", Fill::Silence, Spot::InputLast, -128, -127, 2},
        {"an input below the depth", Fill::Silence, Spot::InputTiny, 127, 127, 2},
        {"extremes, taps 127: sums wrap", Fill::Extremes, Spot::None, 127, 127, 3},
        {"extremes, taps -128: sums wrap", Fill::Extremes, Spot::None, -128, -127, 3},
        {"wide values feeding back", Fill::Wide, Spot::None, 0, 127, 5},
    };
    // The third index counts past INT_MAX during a chunk of more than two values, the fourth
    // passes from -1 to 0.
    const uint32_t firIndices[] = {0, 5, 0x7FFFFFFDu, 0xFFFFFFF9u};
    uint32_t seed = 1;
    for (const Trap& t : traps) {
        for (bool stereo : {true, false}) {
            for (bool sixteenBit : {true, false}) {
                for (int32_t edl = 0; edl < 16; ++edl) {
                    // With 960 values and a mono line of 512, a chunk reads back entries it wrote
                    // itself, so the chunked path must see its own writes.
                    for (uint32_t n : {2u, 30u, 441u, 960u}) {
                        // A stereo chunk holds whole left and right pairs, so 441 runs in mono
                        // only.
                        if (stereo && n % 2) continue;
                        const int32_t length = edl * (stereo ? 1024 : 512);
                        const int32_t half = static_cast<int32_t>(n / 2);
                        // For a line of 1024 and n = 960 the starts are 0, 544, 1023 and 64: no
                        // wrap, a wrap halfway, a wrap after one value, and a chunk ending exactly
                        // at the line's end. EDL 0 makes all of them 0.
                        const int32_t starts[] = {0, std::max(0, length - half),
                                                  std::max(0, length - 1),
                                                  std::max(0, length - static_cast<int32_t>(n))};
                        for (int32_t start : starts) {
                            ++seed;
                            // Four starts per combination keep each start paired with one index:
                            // start 0 always gets seed % 4 = 2. Changing the number of starts
                            // shifts the pairing.
                            const uint32_t firIndex = firIndices[seed % 4];
                            std::mt19937 random(seed);
                            prepareTrap(t, stereo, sixteenBit, edl, start, firIndex, n, random);
                            MixerState& mx = mixer();
                            const auto before = std::make_unique<MixerState>(mx);
                            // Saved separately because runChunks refills echoInput from the second
                            // chunk on.
                            std::vector<int32_t> input(test::liveDsp().work.echoInput,
                                                       test::liveDsp().work.echoInput + n);

                            // echoStep returns its FIR output, so the lambda stores it where
                            // echoChunk leaves its own and runChunks can collect both alike.
                            const std::vector<int32_t> stepped =
                                runChunks(t, n, seed, [](uint32_t count) {
                                    for (uint32_t i = 0; i < count; ++i)
                                        test::liveDsp().work.firOutput[i] =
                                            echoStep(test::liveDsp(), i);
                                });
                            const EchoState oneByOne = echoState(stepped.size(), stepped);

                            mx = *before;
                            std::copy(input.begin(), input.end(), test::liveDsp().work.echoInput);
                            const std::vector<int32_t> chunked =
                                runChunks(t, n, seed, [](uint32_t count) {
                                    echoChunk(test::liveDsp(), count);
                                });
                            const EchoState whole = echoState(chunked.size(), chunked);
                            // A mismatch ends the whole test, so the first failing combination is
                            // the only one reported.
                            ASSERT_TRUE(whole == oneByOne)
                                << t.name << (stereo ? ", stereo" : ", mono")
                                << (sixteenBit ? " 16" : " 8") << ", EDL " << edl << ", n " << n
                                << ", from " << start << ", index " << firIndex;
                        }
                    }
                }
            }
        }
    }
}
