// SPDX-License-Identifier: MIT
#include "playback/console_output.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "dsp/dsp_registers.h"
#include "playback/driver.h"
#include "playback/player.h"

namespace tonvex {

namespace {

// Frames the resampler may give for one 10 ms frame of the DSP, with room to spare, at the
// highest output rate the engine renders (192 kHz).
constexpr uint32_t kLargestFrameOutput = 4096;

uint8_t readPort(Emulation& e) {
    // The console's DSP changes what it shows with every sample: no read of it is idle.
    e.idleWatch.disturbed = true;
    const auto& model = *static_cast<const ConsoleModel*>(e.dspPort.dsp);
    return consoleDspRead(model.machine.dsp, e.module.SoundRam[0xF2]);
}

void writePort(Emulation& e, uint8_t value) {
    static_cast<ConsoleModel*>(e.dspPort.dsp)->writeDsp(e, e.module.SoundRam[0xF2], value);
}

template <bool SixteenBit> inline void store(uint8_t*& out, float value) {
    if constexpr (SixteenBit) {
        const int32_t v = std::clamp(static_cast<int32_t>(std::lrint(value)), -32768, 32767);
        out[0] = static_cast<uint8_t>(v);
        out[1] = static_cast<uint8_t>(v >> 8);
        out += 2;
    } else {
        // 8 bits keep the top byte of the 16-bit value, as the design's output does.
        const int32_t v = std::clamp(static_cast<int32_t>(std::floor(value / 256)), -128, 127);
        *out++ = static_cast<uint8_t>(v + 128);
    }
}

template <bool SixteenBit>
void convert(const float* in, uint32_t frames, uint32_t channels, float gain, uint8_t* out) {
    for (uint32_t i = 0; i < frames * channels; ++i)
        store<SixteenBit>(out, in[i] * gain);
}

} // namespace

void ConsoleModel::writeDsp(Emulation& e, uint8_t address, uint8_t value) {
    if (e.dspWriteRecorder.record)
        e.dspWriteRecorder.record(e.dspWriteRecorder.context, address, value);
    if (address == dsp::KON) keyOnsSeen_ |= value;
    consoleDspWrite(machine.dsp, address, value);
}

// The stream's frame of writes over its 10 ms of the DSP: from the frame's start, one write
// every second sample (the period of the DSP's key-on poll), the rest at its last sample, so
// that key-ons written one after the other are each seen, as the processor's would be.
void ConsoleModel::replayStreamFrame(Player& p, int16_t* out, bool restartAtEnd) {
    SoundModule& m = p.module;
    const DspWriteFrame* frame = currentStreamFrame(p);
    const uint32_t writes = frame ? frame->pairCount : 0;
    uint32_t next = 0;
    for (uint32_t s = 0; s < kConsoleSamplesPerFrame; ++s) {
        const uint32_t due =
            s + 1 == kConsoleSamplesPerFrame ? writes : std::min(writes, s / 2 + 1);
        for (; next < due; ++next) {
            const uint8_t* pair = frame->pairs.data() + 2 * next;
            m.SoundRam[0xF2] = pair[0];
            writeDsp(p, pair[0], pair[1]);
        }
        consoleRunDspSamples(machine, p, out + 2 * s, 1);
    }
    advanceStream(p, restartAtEnd);
}

// 10 ms of the machine, resampled onto the end of `pending`.
void ConsoleModel::produceFrame(Player& p, bool restartAtEnd) {
    ConsoleOutput& o = output;
    if (p.playbackMode == PlaybackMode::Spc)
        consoleRunSamples(machine, p, o.dspFrames.data(), kConsoleSamplesPerFrame,
                          p.idleFastForward);
    else
        replayStreamFrame(p, o.dspFrames.data(), restartAtEnd);
    // A stream that starts again plays on through the resampler.
    o.restarts = machine.restarts;

    const uint32_t c = o.channels;
    if (o.pendingStart != 0) {
        std::copy(o.pending.begin() + c * o.pendingStart, o.pending.begin() + c * o.pendingEnd,
                  o.pending.begin());
        o.pendingEnd -= o.pendingStart;
        o.pendingStart = 0;
    }
    float* to = o.pending.data() + c * o.pendingEnd;
    const size_t room = o.pending.size() / c - o.pendingEnd;
    o.pendingEnd += o.resampler.process(o.dspFrames.data(), kConsoleSamplesPerFrame, to,
                                        static_cast<uint32_t>(room));
}

void ConsoleModel::setOutputFormat(Player&, const OutputFormat& format) {
    ConsoleOutput& o = output;
    const uint32_t channels = format.channels == 1 ? 1 : 2;
    if (o.rate != format.sampleRate || o.channels != channels)
        o.resampler.setup(format.sampleRate, channels, kConsoleSamplesPerFrame);
    else
        o.resampler.reset();
    o.rate = format.sampleRate;
    o.channels = channels;
    o.dspFrames.assign(2 * kConsoleSamplesPerFrame, 0);
    o.pending.assign(channels * (kAccumulatorSize + kLargestFrameOutput), 0.0f);
    o.pendingStart = o.pendingEnd = 0;
    o.restarts = machine.restarts;
}

void ConsoleModel::start(Player& p) {
    consoleMachineRestore(machine, p, p.snapshot.dspRegisters);
    p.dspPort = DspPort{readPort, writePort, this};
    keyOnsSeen_ |= p.snapshot.dspRegisters[dsp::KON];
}

void ConsoleModel::setMutedVoices(Player&, uint8_t mask) {
    machine.dsp.mutedVoices = mask;
}

// As the design's: the level from the samples the voice holds, its envelope and volume.
void ConsoleModel::measureVoices(Player&, VoiceMeter* voices) {
    const ConsoleDsp& d = machine.dsp;
    const auto bits = [&](uint8_t r) { return d.registers[r]; };
    for (int v = 0; voices && v < kVoiceCount; ++v) {
        const ConsoleVoice& voice = d.voices[v];
        const uint8_t* r = d.registers.data() + v * 0x10;
        VoiceMeter& m = voices[v];
        m = VoiceMeter{};
        m.source = r[0x04];
        if (keyOnsSeen_ & (1 << v)) m.flags |= kMeterKeyedOn;
        if (bits(dsp::EON) & (1 << v)) m.flags |= kMeterEcho;
        if (bits(dsp::NON) & (1 << v)) m.flags |= kMeterNoise;
        if (v > 0 && (bits(dsp::PMON) & (1 << v))) m.flags |= kMeterPitchMod;
        int32_t peak = 0; // 15-bit samples
        for (int i = 0; i < 12; ++i)
            peak = std::max<int32_t>(peak, std::abs(int32_t{voice.ring[i]}));
        const int32_t volume =
            std::max(std::abs(int32_t{int8_t(r[0x00])}), std::abs(int32_t{int8_t(r[0x01])}));
        m.level = uint16_t(std::min<int64_t>(65535, int64_t{peak} * 2 * voice.envelope * volume *
                                                        65535 / (32768LL * 0x7FF * 127)));
    }
    keyOnsSeen_ = 0;
}

namespace {

struct ConsoleCheckpoint final : ModelCheckpoint {
    ConsoleMachine machine;
    uint8_t keyOnsSeen = 0;
    std::vector<float> pending; // the frames not handed out
    ResamplerPoint resampler;
};

} // namespace

std::unique_ptr<ModelCheckpoint> ConsoleModel::makeCheckpoint() const {
    if (output.resampler.active() && !output.resampler.restorable()) return nullptr;
    auto checkpoint = std::make_unique<ConsoleCheckpoint>();
    // Between two chunks less than one frame's output waits.
    checkpoint->pending.reserve(output.channels * (output.rate / 100 + 8));
    checkpoint->resampler.history.reserve(output.resampler.historySize());
    return checkpoint;
}

bool ConsoleModel::saveCheckpoint(ModelCheckpoint& to) const {
    auto& c = static_cast<ConsoleCheckpoint&>(to);
    const ConsoleOutput& o = output;
    c.machine = machine;
    c.keyOnsSeen = keyOnsSeen_;
    c.pending.assign(o.pending.begin() + o.channels * o.pendingStart,
                     o.pending.begin() + o.channels * o.pendingEnd);
    if (o.resampler.active()) o.resampler.keep(c.resampler);
    return true;
}

void ConsoleModel::restoreCheckpoint(Player& p, const ModelCheckpoint& from) {
    const auto& c = static_cast<const ConsoleCheckpoint&>(from);
    ConsoleOutput& o = output;
    machine = c.machine;
    keyOnsSeen_ = c.keyOnsSeen;
    std::copy(c.pending.begin(), c.pending.end(), o.pending.begin());
    o.pendingStart = 0;
    o.pendingEnd = static_cast<uint32_t>(c.pending.size() / o.channels);
    o.resampler.rebuild(c.resampler);
    o.restarts = machine.restarts;
    p.dspPort = DspPort{readPort, writePort, this};
}

void ConsoleModel::saveStart(const Player&) {
    startImage_ = machine;
}

void ConsoleModel::restoreStart(Player& p) {
    machine = startImage_;
    p.dspPort = DspPort{readPort, writePort, this};
}

void ConsoleModel::renderChunk(Player& p, uint8_t* destination, uint32_t frames,
                               bool restartAtEnd) {
    ConsoleOutput& o = output;
    const OutputFormat& format = p.outputFormat;
    if (o.restarts != machine.restarts) {
        // Started again (a load, "<<", "#"): nothing of what played before carries over.
        o.resampler.reset();
        o.pendingStart = o.pendingEnd = 0;
        o.restarts = machine.restarts;
    }
    frames = std::min(frames, kAccumulatorSize);
    // The resampler holds back a few milliseconds at the start; one that gives nothing for a
    // second has failed, and the rest of the chunk is silence.
    for (int frame = 0; o.pendingEnd - o.pendingStart < frames && frame < 100; ++frame)
        produceFrame(p, restartAtEnd);
    if (o.pendingEnd - o.pendingStart < frames) {
        std::fill(o.pending.begin() + o.channels * o.pendingEnd,
                  o.pending.begin() + o.channels * (o.pendingStart + frames), 0.0f);
        o.pendingEnd = o.pendingStart + frames;
    }
    // x2 is the console's own level, as it is the design's: each step up or down doubles or
    // halves it.
    const float gain =
        16384.0f * static_cast<float>(1 << volumeExponentInEffect(format.volumeExponent));
    const float* from = o.pending.data() + o.channels * o.pendingStart;
    if (format.bitsPerSample == 16)
        convert<true>(from, frames, o.channels, gain, destination);
    else
        convert<false>(from, frames, o.channels, gain, destination);
    o.pendingStart += frames;
}

} // namespace tonvex
