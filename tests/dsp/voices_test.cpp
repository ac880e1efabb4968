// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dsp_fixture.h"
#include "support/module.h"

using namespace tonvex;
using namespace tonvex::test;

namespace {

MixerState& mixer() {
    return test::livePlayer().module.dsp.mixer;
}

// Source 0: one looping block of a constant sample nibble << 12 (nibble 4: 16384).
void putConstantSample(uint8_t source, uint16_t at, int nibble) {
    putBlock(at, header(12, 0, true, true), filled(nibble));
    putDirectoryEntry(source, at, at);
}

// Renders one frame and reads back the source step `voice` took in it: the samples it
// advanced (its first block is decoded at chunk start, leaving readIndex at 1) and the fraction.
int32_t stepOfOneFrame(int voice) {
    VoiceState& v = mixer().voices[voice];
    v.fraction = 0;
    mix(mixer().stereo ? 2 : 1);
    return static_cast<int32_t>(v.readIndex - 1) * 16384 + v.fraction;
}

} // namespace

TEST(Noise, SequenceFromState1) {
    powerOn();
    std::vector<int32_t> expected;
    for (int k = 1; k <= 13; ++k)
        expected.push_back(1 << k);
    expected.push_back(-16384);
    expected.insert(expected.end(), 16, 0);
    expected.push_back(1);
    ASSERT_EQ(mixer().noiseState, 1);
    for (size_t k = 0; k < expected.size(); ++k) {
        advanceNoise(test::liveDsp());
        EXPECT_EQ(noiseOutput(test::liveDsp()), expected[k]) << "output " << k + 1;
    }
}

TEST(VoicePitch, SourceStepPerFrame) {
    struct StepCase {
        int32_t rate;
        bool stereo;
        uint16_t p;
        int32_t step;
    } const cases[] = {
        {32000, true, 0x1000, 16777},  {32000, false, 0x1000, 16777}, {44100, true, 0x1000, 12173},
        {44100, false, 0x1000, 12174}, {32000, true, 4000, 16384},    {32000, true, 0, 0},
        {32000, false, 0, 0},
    };
    for (const StepCase& c : cases) {
        powerOn(c.rate, c.stereo);
        putConstantSample(0, 0x1000, 1);
        setUpVoice(0, 0, c.p);
        EXPECT_EQ(stepOfOneFrame(0), c.step)
            << c.rate << (c.stereo ? " stereo P=" : " mono P=") << c.p;
    }
}

TEST(VoicePitch, ModulationFromThePreviousVoiceInStereoAndMono) {
    struct ModulationCase {
        const char* name;
        bool modulatorSounds;
        int modulatorNibble; // sample nibble << 12
        bool modulatorIsNoise;
        uint8_t pmon;
        bool modulatedIsNoise;
        int32_t step; // voice 1 at 32000 samples/s, unmodulated 16384
    } const cases[] = {
        {"silent voice 0: 1/256", false, 4, false, 0x02, false, 64},
        {"level 127, sample 16384: m = 63, 64/256", true, 4, false, 0x02, false, 4096},
        {"sample -16384: m = (-64) & 127 = 64", true, -4, false, 0x02, false, 4160},
        {"a noise voice modulates with its sample", true, 4, true, 0x02, false, 4096},
        {"bit 0 has no effect", true, 4, false, 0x01, false, 16384},
        {"noise voices are never modulated", true, 4, false, 0x02, true, 256},
    };
    for (bool stereo : {true, false}) {
        for (const ModulationCase& c : cases) {
            powerOn(32000, stereo);
            putConstantSample(0, 0x1000, c.modulatorNibble);
            putConstantSample(1, 0x1100, 1);
            writeDsp(dsp::FLG, 0x30); // noise clock 16: 500 Hz
            writeDsp(dsp::NON, static_cast<uint8_t>((c.modulatorIsNoise ? 1 : 0) |
                                                    (c.modulatedIsNoise ? 2 : 0)));
            writeDsp(dsp::PMON, c.pmon);
            setUpVoice(0, 0, 0x1000, 0x7F, c.modulatorSounds);
            setUpVoice(1, 1, 4000);
            EXPECT_EQ(stepOfOneFrame(1), c.step) << c.name << (stereo ? " (stereo)" : " (mono)");
        }
    }
}

TEST(VoicePitch, ModulationFollowsTheModulatorFrameByFrame) {
    for (bool stereo : {true, false}) {
        powerOn(32000, stereo);
        // Voice 0 plays one sample per frame: 16384 for frames 0-3, then -16384.
        std::array<int, 16> nibbles = filled(-4);
        for (int k = 0; k < 5; ++k)
            nibbles[k] = 4;
        putBlock(0x1000, header(12, 0, true, true), nibbles);
        putDirectoryEntry(0, 0x1000, 0x1000);
        putConstantSample(1, 0x1100, 1);
        writeDsp(dsp::PMON, 0x02);
        setUpVoice(0, 0, 4000);
        setUpVoice(1, 1, 4000);
        mixer().voices[0].fraction = 0;
        mixer().voices[1].fraction = 0;
        mix(stereo ? 16 : 8);
        // Frames 0-4 at 64/256 (step 4096); the m of 64 seen in frame 4 applies from frame 5
        // (step 4160): 5 x 4096 + 3 x 4160 = 2 samples + 192.
        const VoiceState& v = mixer().voices[1];
        EXPECT_EQ(v.readIndex, 3u) << (stereo ? "stereo" : "mono");
        EXPECT_EQ(v.fraction, 192) << (stereo ? "stereo" : "mono");
    }
}

TEST(VoiceNoise, TwoNoiseVoicesShareTheGenerator) {
    powerOn(32000, true, true, 1);
    putConstantSample(0, 0x1000, 1);
    writeDsp(dsp::FLG, 0x3F); // noise clock 31: 32000 Hz, one value per frame
    writeDsp(dsp::NON, 0x03);
    setUpVoice(0, 0, 0);
    setUpVoice(1, 0, 0);
    writeDsp(voiceReg(0, dsp::VOLR), 0); // voice 0 left only
    writeDsp(voiceReg(1, dsp::VOLL), 0); // voice 1 right only
    mix(14);
    // Voice 0 advances the generator through outputs 1-7, voice 1 through outputs 8-14.
    const int32_t outputs[] = {2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192, -16384};
    for (int f = 0; f < 7; ++f) {
        EXPECT_EQ(test::liveDsp().work.mixBuffer[2 * f], (outputs[f] * 126) >> 6) << f;
        EXPECT_EQ(test::liveDsp().work.mixBuffer[2 * f + 1], (outputs[f + 7] * 126) >> 6) << f;
    }
}

TEST(VoiceNoise, NoiseClockZeroNeverAdvancesTheGenerator) {
    powerOn(32000, true, true, 3);
    putConstantSample(0, 0x1000, 1);
    writeDsp(dsp::FLG, 0x20);
    writeDsp(dsp::NON, 0x01);
    setUpVoice(0, 0, 0x1000); // the noise rate replaces the pitch
    mix(640);
    EXPECT_EQ(mixer().noiseState, 1);
    EXPECT_EQ(mixer().voices[0].readIndex, 1u);
    EXPECT_EQ(test::liveDsp().work.mixBuffer[638], (1 * 126) >> 4);
    // At each chunk start the voice takes the generator's output of the moment.
    mixer().noiseState = 0x1234;
    mix(640);
    EXPECT_EQ(test::liveDsp().work.mixBuffer[0], (0x1234 * 126) >> 4);
    EXPECT_EQ(test::liveDsp().work.mixBuffer[639], (0x1234 * 126) >> 4);
}

TEST(VoiceMix, VolumeMultiplierSetsTheShift) {
    struct ShiftCase {
        int32_t exponent, shift, contribution;
    } const cases[] = {
        {0, 7, 16128},  {1, 6, 32256},  {2, 5, 64512},     {3, 4, 129024},
        {-1, 7, 16128}, {4, 4, 129024}, {1000, 4, 129024}, // out of range: clamped
    };
    for (const ShiftCase& c : cases) {
        powerOn(32000, true, true, c.exponent);
        putConstantSample(0, 0x1000, 4);
        setUpVoice(0, 0, 0x1000);
        mix(640);
        EXPECT_EQ(mixer().volumeShift, c.shift) << c.exponent;
        EXPECT_EQ(test::liveDsp().work.mixBuffer[100], c.contribution) << c.exponent;
        EXPECT_EQ(test::liveDsp().work.mixBuffer[101], c.contribution) << c.exponent;
    }
}

TEST(VoiceMix, ContributionsChangeOnlyOnANewSample) {
    powerOn();
    putConstantSample(0, 0x1000, 4);
    setUpVoice(0, 0, 1000, 0xDF); // a sample every 4 frames; GAIN rising 2 levels a frame
    mixer().voices[0].fraction = 0;
    mix(32);
    const int32_t* left = test::liveDsp().work.mixBuffer;
    // The level after frame f is 2f + 1, but the chunk starts at level 0 and each fetch takes
    // the gain of its own frame: level 7 (gain 6) in frame 3, level 15 (gain 14) in frame 7.
    const int32_t expected[] = {0, 0, 0, 1536, 1536, 1536, 1536, 3584, 3584, 3584, 3584};
    for (int f = 0; f < 11; ++f)
        EXPECT_EQ(left[2 * f], expected[f]) << f;
}

TEST(VoiceMix, RequestsBeyondWholeFramesOrTheAccumulatorsAreSilence) {
    struct RequestCase {
        bool stereo, sixteenBit;
        uint32_t n, rendered;
    } const cases[] = {
        {true, true, 641, 640},
        {true, false, 641, 640},
        {false, true, 20000, kAccumulatorSize},
        {true, false, 20001, kAccumulatorSize},
    };
    for (const RequestCase& c : cases) {
        powerOn(32000, c.stereo, c.sixteenBit, 3);
        putConstantSample(0, 0x1000, 4);
        writeDsp(dsp::PMON, 0x02);
        setUpVoice(0, 0, 0x1000);
        setUpVoice(1, 0, 0x1000);
        writeDsp(dsp::MVOLL, 127);
        writeDsp(dsp::MVOLR, 127);
        const uint32_t width = c.sixteenBit ? 2 : 1;
        const uint8_t silence = c.sixteenBit ? 0x00 : 0x80;
        std::vector<uint8_t> out((c.n + 64) * width, 0xA5);
        mixChunk(test::liveDsp(), out.data(), c.n);
        EXPECT_NE(out[(c.rendered - 1) * width], silence) << c.n;
        for (uint32_t byte = c.rendered * width; byte < c.n * width; ++byte)
            ASSERT_EQ(out[byte], silence) << c.n << " byte " << byte;
        for (uint32_t byte = c.n * width; byte < out.size(); ++byte)
            ASSERT_EQ(out[byte], 0xA5) << c.n << " byte " << byte;
    }
}

// ---- the chunk mixer against a frame-by-frame reference ----

namespace {

// The voices through one chunk frame by frame with the mixer's per-frame pieces, in voice order:
// what mixChunk's voice stage must give, written apart from it.
void referenceVoices(Dsp& dsp, uint32_t n) {
    MixerState& mx = dsp.mixer;
    uint32_t rendered = std::min(n, kAccumulatorSize);
    if (mx.stereo) rendered &= ~1u;
    const uint32_t frames = mx.stereo ? rendered / 2 : rendered;
    const int32_t shift = mx.volumeShift;
    for (int v = 0; v < kVoiceCount; ++v) {
        VoiceState& voice = mx.voices[v];
        const bool modulatesNext = mx.pitchModVoices & (2 << v);
        int32_t* modulationOut = dsp.work.modulationOut[v];
        if (modulatesNext) std::fill_n(modulationOut, frames, 0);
        if (voice.phase == EnvelopePhase::Silent) continue;
        const int32_t* modulator = nullptr;
        int32_t last = 0;
        int32_t base = voice.noise ? noiseClockRate(dsp) : voice.pitch;
        if (v > 0 && (mx.pitchModVoices & (1 << v)) && !voice.noise) {
            modulator = dsp.work.modulationOut[v - 1];
            last = static_cast<int16_t>(modulator[0]);
            base = (base * (last + 1)) >> 8;
        }
        int32_t step = sourceStep(dsp, base);
        if (voice.needDecode) {
            decodeBlock(dsp, voice);
            voice.needDecode = false;
            voice.readIndex = 1;
            voice.currentSample = voice.decoded[0];
        }
        const bool heard = !(mx.mutedVoiceMask & (1 << v));
        int32_t value = voice.noise ? noiseOutput(dsp) : voice.currentSample;
        int32_t left = (value * voice.gainLeft) >> shift;
        int32_t right = (value * voice.gainRight) >> shift;
        for (uint32_t f = 0; f < frames; ++f) {
            if (stepEnvelope(dsp, voice, v)) break;
            const FetchResult fetched = fetchSample(dsp, voice, v, step);
            if (fetched == FetchResult::Stopped) break;
            if (fetched == FetchResult::NewSample) {
                if (voice.noise) advanceNoise(dsp);
                value = voice.noise ? noiseOutput(dsp) : voice.currentSample;
                left = (value * voice.gainLeft) >> shift;
                right = (value * voice.gainRight) >> shift;
            }
            const uint32_t at = mx.stereo ? 2 * f : f;
            if (heard) {
                dsp.work.mixBuffer[at] += left;
                if (mx.stereo) dsp.work.mixBuffer[at + 1] += right;
                if (voice.echoes) {
                    dsp.work.echoInput[at] += left;
                    if (mx.stereo) dsp.work.echoInput[at + 1] += right;
                }
            }
            if (modulatesNext)
                modulationOut[f] = ((voice.envelope * voice.currentSample) >> 15) & 127;
            if (modulator && modulator[f] != last) {
                last = modulator[f];
                step = sourceStep(dsp, (voice.pitch * (last + 1)) >> 8);
            }
        }
    }
}

void clearAccumulators(MixerWork& work) {
    std::fill(std::begin(work.mixBuffer), std::end(work.mixBuffer), 0);
    std::fill(std::begin(work.echoInput), std::end(work.echoInput), 0);
    for (auto& slots : work.modulationOut)
        std::fill(std::begin(slots), std::end(slots), 0);
}

void expectSameVoice(const VoiceState& a, const VoiceState& b, const std::string& where) {
    EXPECT_EQ(a.phase, b.phase) << where;
    EXPECT_EQ(a.envelope, b.envelope) << where;
    EXPECT_EQ(a.envelopeAccumulator, b.envelopeAccumulator) << where;
    EXPECT_EQ(a.envelopeStep, b.envelopeStep) << where;
    EXPECT_EQ(a.envelopeTarget, b.envelopeTarget) << where;
    EXPECT_EQ(a.envelopeDirection, b.envelopeDirection) << where;
    EXPECT_EQ(a.envelopeMode, b.envelopeMode) << where;
    EXPECT_EQ(a.gainLeft, b.gainLeft) << where;
    EXPECT_EQ(a.gainRight, b.gainRight) << where;
    EXPECT_EQ(a.fraction, b.fraction) << where;
    EXPECT_EQ(a.readIndex, b.readIndex) << where;
    EXPECT_EQ(a.currentSample, b.currentSample) << where;
    EXPECT_EQ(a.blockAddress, b.blockAddress) << where;
    EXPECT_EQ(a.history1, b.history1) << where;
    EXPECT_EQ(a.history2, b.history2) << where;
    EXPECT_EQ(a.endFlag, b.endFlag) << where;
    EXPECT_EQ(a.loopFlag, b.loopFlag) << where;
    EXPECT_EQ(a.needDecode, b.needDecode) << where;
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(a.decoded[k], b.decoded[k]) << where << ", decoded " << k;
}

// One chunk of n values through mixChunk and through the reference from the same state, the
// reference with an empty BRR cache: the accumulators, the modulation outputs, every voice, the
// noise generator and the register file must agree. Carries on from mixChunk's state.
void expectChunkAsReference(uint32_t n, const std::string& where) {
    Player& player = test::livePlayer();
    Dsp& dsp = test::liveDsp();
    const auto before = std::make_unique<SoundModule>(player.module);
    clearAccumulators(dsp.work);
    std::vector<uint8_t> out(2 * size_t{n});
    mixChunk(dsp, out.data(), n);
    const auto real = std::make_unique<SoundModule>(player.module);
    const auto work = std::make_unique<MixerWork>(dsp.work);

    player.module = *before;
    player.module.dsp.mixer.volumeShift = real->dsp.mixer.volumeShift;
    clearAccumulators(dsp.work);
    std::fill(std::begin(dsp.work.brrCache), std::end(dsp.work.brrCache), BrrCacheEntry{});
    referenceVoices(dsp, n);

    const MixerState& a = real->dsp.mixer;
    const MixerState& b = player.module.dsp.mixer;
    const uint32_t values = std::min(n, kAccumulatorSize) & (a.stereo ? ~1u : ~0u);
    for (uint32_t i = 0; i < values; ++i) {
        ASSERT_EQ(work->mixBuffer[i], dsp.work.mixBuffer[i]) << where << ", mix value " << i;
        ASSERT_EQ(work->echoInput[i], dsp.work.echoInput[i]) << where << ", echo value " << i;
    }
    const uint32_t frames = a.stereo ? values / 2 : values;
    for (int v = 0; v < kVoiceCount; ++v) {
        for (uint32_t f = 0; f < frames; ++f)
            ASSERT_EQ(work->modulationOut[v][f], dsp.work.modulationOut[v][f])
                << where << ", voice " << v << " modulation frame " << f;
        expectSameVoice(a.voices[v], b.voices[v], where + ", voice " + std::to_string(v));
    }
    EXPECT_EQ(a.noiseState, b.noiseState) << where;
    EXPECT_EQ(a.keyedVoices, b.keyedVoices) << where;
    EXPECT_EQ(real->dsp.registers, player.module.dsp.registers) << where;
    player.module = *real;
}

// Samples meant to end runs in awkward places: sources 0-7 under DIR $02.
void putTrapSamples() {
    auto nibbles = [](int seed) {
        std::array<int, 16> a;
        for (int k = 0; k < 16; ++k)
            a[k] = ((k * 7 + seed * 5) % 16) - 8;
        return a;
    };
    // 0: six blocks of all four filters looping back to block 2.
    for (int b = 0; b < 6; ++b)
        putBlock(0x1000 + 9 * b, header(6 + b, b % 4, b == 5, b == 5), nibbles(b));
    putDirectoryEntry(0, 0x1000, 0x1000 + 18);
    // 1: three blocks, END without LOOP.
    for (int b = 0; b < 3; ++b)
        putBlock(0x1100 + 9 * b, header(10, 1, false, b == 2), nibbles(b + 3));
    putDirectoryEntry(1, 0x1100, 0x1100);
    // 2: one block with END and LOOP onto itself.
    putBlock(0x1200, header(11, 0, true, true), nibbles(9));
    putDirectoryEntry(2, 0x1200, 0x1200);
    // 3: the last two blocks sound RAM holds, without an END flag.
    putBlock(0xFFE5, header(9, 2, false, false), nibbles(4));
    putBlock(0xFFEE, header(9, 3, false, false), nibbles(5));
    putDirectoryEntry(3, 0xFFE5, 0x1200);
    // 4: starts past the last block.
    putDirectoryEntry(4, 0xFFF9, 0x1000);
    // 5: forty loud blocks with filters 2 and 3, which clamp, looping to the start.
    for (int b = 0; b < 40; ++b)
        putBlock(0x2000 + 9 * b, header(12 + b % 2, 2 + b % 2, b == 39, b == 39), nibbles(b));
    putDirectoryEntry(5, 0x2000, 0x2000);
    // 6: a looped block of silence.
    putBlock(0x1300, header(0, 0, true, true), filled(0));
    putDirectoryEntry(6, 0x1300, 0x1300);
    // 7: a constant sample, for long held runs.
    putBlock(0x1400, header(12, 0, true, true), filled(3));
    putDirectoryEntry(7, 0x1400, 0x1400);
}

// A small deterministic generator for the scenarios.
struct Lcg {
    uint32_t state;
    uint32_t next(uint32_t bound) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % bound;
    }
};

uint16_t trapPitch(Lcg& rng) {
    const uint16_t edges[] = {0, 1, 2, 0x3FFF, 0x3FFE, 0x1000, 0x0FFF, 0x1001, 0x0800, 0x2000};
    return rng.next(3) ? edges[rng.next(10)] : static_cast<uint16_t>(rng.next(0x4000));
}

// One change between chunks, of the kinds a driver makes and some no driver makes.
void changeSomething(Lcg& rng) {
    const int v = static_cast<int>(rng.next(8));
    MixerState& mx = mixer();
    VoiceState& voice = mx.voices[v];
    switch (rng.next(14)) {
    case 0: {
        const uint16_t p = trapPitch(rng);
        writeDsp(voiceReg(v, dsp::PL), static_cast<uint8_t>(p));
        writeDsp(voiceReg(v, dsp::PH), static_cast<uint8_t>(p >> 8));
        break;
    }
    case 1:
        writeDsp(voiceReg(v, dsp::VOLL), static_cast<uint8_t>(rng.next(256)));
        writeDsp(voiceReg(v, dsp::VOLR), static_cast<uint8_t>(rng.next(256)));
        break;
    case 2: // ADSR: every attack, decay, sustain level and rate
        writeDsp(voiceReg(v, dsp::ADSR1), static_cast<uint8_t>(0x80 | rng.next(128)));
        writeDsp(voiceReg(v, dsp::ADSR2), static_cast<uint8_t>(rng.next(256)));
        break;
    case 3: // GAIN: direct, or a slope of any kind and rate
        writeDsp(voiceReg(v, dsp::ADSR1), 0);
        writeDsp(voiceReg(v, dsp::GAIN), static_cast<uint8_t>(rng.next(256)));
        break;
    case 4: writeDsp(voiceReg(v, dsp::SRCN), static_cast<uint8_t>(rng.next(8))); break;
    case 5: writeDsp(dsp::KON, static_cast<uint8_t>(rng.next(256))); break;
    case 6: writeDsp(dsp::KOF, static_cast<uint8_t>(rng.next(256))); break;
    case 7: writeDsp(dsp::NON, static_cast<uint8_t>(rng.next(4) ? 0 : rng.next(256))); break;
    case 8: writeDsp(dsp::PMON, static_cast<uint8_t>(rng.next(3) ? 0 : rng.next(256))); break;
    case 9: writeDsp(dsp::EON, static_cast<uint8_t>(rng.next(256))); break;
    case 10: writeDsp(dsp::FLG, static_cast<uint8_t>(rng.next(32))); break; // echo on, any NON rate
    case 11: mx.mutedVoiceMask = static_cast<uint8_t>(rng.next(4) ? 0 : rng.next(256)); break;
    case 12: { // sample bytes rewritten: data, or a header's filter and shift
        uint8_t* ram = test::livePlayer().module.SoundRam;
        const uint32_t blocks[] = {0x1000, 0x1009, 0x1012, 0x102D, 0x1100, 0x1200, 0x2000, 0x2063};
        const uint32_t at = blocks[rng.next(8)];
        if (rng.next(2))
            ram[at + 1 + rng.next(8)] = static_cast<uint8_t>(rng.next(256));
        else
            ram[at] = static_cast<uint8_t>((ram[at] & 3) | (rng.next(64) << 2));
        break;
    }
    default: // positions and levels at the edges of the held runs
        voice.fraction = static_cast<int32_t>(rng.next(2) ? 16383 : rng.next(16384));
        if (!voice.needDecode) voice.readIndex = 1 + rng.next(16);
        voice.envelopeAccumulator = rng.next(2) ? 16383 : rng.next(16384);
        if (rng.next(4) == 0) voice.currentSample = static_cast<int16_t>(rng.next(65536));
        break;
    }
}

} // namespace

// Every output format, chunks from one frame to the whole accumulator, and between them the
// changes of changeSomething: pitches 0, 1, 0x3FFF and what lies between, envelopes crossing
// levels every frame or never, samples ending and looping anywhere, noise at every rate, pitch
// modulation chains, muted and echoing voices, key-on and key-off, sample RAM rewritten.
TEST(VoiceMix, ChunksMixAsFrameByFrame) {
    struct Format {
        int32_t rate;
        bool stereo;
    } const formats[] = {{32000, true}, {32000, false}, {44100, true}, {44100, false},
                         {48000, true}, {48000, false}, {8000, true},  {8000, false}};
    for (const Format& format : formats) {
        powerOn(format.rate, format.stereo, true, 1);
        putTrapSamples();
        writeDsp(dsp::ESA, 0xC0); // the echo writes $C000-$C7FF, away from the samples
        writeDsp(dsp::EDL, 1);
        writeDsp(dsp::FLG, 0x10); // echo on
        for (int v = 0; v < kVoiceCount; ++v)
            setUpVoice(v, static_cast<uint8_t>(v), static_cast<uint16_t>(0x0400 + 0x0700 * v),
                       static_cast<uint8_t>(0x40 + 11 * v));
        Lcg rng{static_cast<uint32_t>(format.rate + format.stereo)};
        for (int chunk = 0; chunk < 400; ++chunk) {
            const uint32_t width = format.stereo ? 2 : 1;
            const uint32_t sizes[] = {
                width,           width * (1 + rng.next(40)), 640, width * 1111, rng.next(3000),
                kAccumulatorSize};
            const uint32_t n = sizes[rng.next(6)];
            const int changes = static_cast<int>(rng.next(4));
            for (int c = 0; c < changes; ++c)
                changeSomething(rng);
            expectChunkAsReference(n, std::to_string(format.rate) +
                                          (format.stereo ? " stereo" : " mono") + ", chunk " +
                                          std::to_string(chunk) + " of " + std::to_string(n));
            if (HasFatalFailure() || HasFailure()) return;
        }
    }
}
