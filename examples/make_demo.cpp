// SPDX-License-Identifier: MIT
// make-demo: builds examples/demo.spc, Tonvex's own demo song, from nothing but this file.
//
// It synthesises three instruments as BRR samples, hand-assembles a small SPC700 sound driver
// (timer-paced, reading one event list per voice), writes the tune as those event lists and
// packs everything into an SPC snapshot that starts at the driver's first instruction.
//
// The driver: timer 0 ticks 32 times a second; on each tick every channel counts down its wait
// and, when it runs out, reads events until the next wait. Events (one byte, then operands):
//   $00-$5F         key the channel's voice on at that note (pitch from the note table)
//   $E0 t           wait t ticks
//   $E1             key the voice off
//   $E2 r v         write v to the voice's register r ($x0-$x9)
//   $E3 r v         write v to the global DSP register r
//   $E4 lo hi       continue at address hi:lo (the loop)
//
// Everything is integer or plain IEEE double arithmetic (no library transcendental functions),
// so the file is the same on every machine; a test checks the committed one against a rebuild.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "core/sound_module.h"
#include "tools/output_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

[[noreturn]] void die(const std::string& why) {
    std::fprintf(stderr, "make-demo: %s\n", why.c_str());
    std::exit(1);
}

// ---------------------------------------------------------------------------------------------
// Deterministic arithmetic

constexpr double kPi = 3.14159265358979323846;

double sine(double x) {
    x -= 2 * kPi * static_cast<double>(static_cast<long long>(x / (2 * kPi)));
    if (x > kPi) x -= 2 * kPi;
    if (x < -kPi) x += 2 * kPi;
    double term = x, sum = x;
    for (int k = 1; k < 12; ++k) {
        term *= -x * x / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

double exponential(double x) {
    int halvings = 0;
    while (x > 0.5 || x < -0.5) {
        x /= 2;
        ++halvings;
    }
    double term = 1, sum = 1;
    for (int k = 1; k < 16; ++k) {
        term *= x / k;
        sum += term;
    }
    while (halvings-- > 0)
        sum *= sum;
    return sum;
}

int16_t clamp16(long v) {
    return static_cast<int16_t>(std::clamp<long>(v, -32768, 32767));
}

// ---------------------------------------------------------------------------------------------
// BRR encoding: per 16-sample block, the shift and filter whose decoding (exactly as the S-DSP
// decodes) comes closest to the wave.

constexpr int kFilterC0[4] = {0, 240, 488, 460};
constexpr int kFilterC1[4] = {0, 0, -240, -208};

struct BrrState {
    int s1 = 0, s2 = 0; // the last two decoded samples
};

// Encodes one block with `filter` and `shift`; returns the squared error and fills `block`.
double encodeBlock(const int16_t* wave, int filter, int shift, BrrState& state, uint8_t* block) {
    double error = 0;
    for (int i = 0; i < 16; ++i) {
        const int predicted = (kFilterC0[filter] * state.s1 + kFilterC1[filter] * state.s2) >> 8;
        const int step = 1 << shift;
        const int wanted = wave[i] - predicted;
        int nibble = (wanted >= 0 ? wanted + step / 2 : wanted - step / 2) / step;
        nibble = std::clamp(nibble, -8, 7);
        const int16_t decoded = clamp16(static_cast<long>(nibble) * step + predicted);
        error += static_cast<double>(decoded - wave[i]) * (decoded - wave[i]);
        state.s2 = state.s1;
        state.s1 = decoded;
        uint8_t& byte = block[1 + i / 2];
        byte = static_cast<uint8_t>(i % 2 == 0 ? (nibble & 0xF) << 4 : byte | (nibble & 0xF));
    }
    block[0] = static_cast<uint8_t>(shift << 4 | filter << 2);
    return error;
}

// A whole sample; its last block carries END, and LOOP when it loops back to its start. The
// first block uses filter 0, so that it decodes the same whatever history the loop brings.
Bytes encodeBrr(const std::vector<int16_t>& wave, bool loops) {
    if (wave.size() % 16 != 0) die("sample length must be a multiple of 16");
    Bytes out;
    BrrState state;
    for (size_t at = 0; at < wave.size(); at += 16) {
        uint8_t best[9] = {};
        BrrState bestState;
        double bestError = -1;
        for (int filter = 0; filter < (at == 0 ? 1 : 4); ++filter)
            for (int shift = 0; shift <= 12; ++shift) {
                uint8_t block[9] = {};
                BrrState trial = state;
                const double error = encodeBlock(&wave[at], filter, shift, trial, block);
                if (bestError < 0 || error < bestError) {
                    bestError = error;
                    std::memcpy(best, block, 9);
                    bestState = trial;
                }
            }
        state = bestState;
        if (at + 16 == wave.size()) best[0] |= loops ? 0x03 : 0x01;
        out.insert(out.end(), best, best + 9);
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Instruments

constexpr int kCycle = 64; // samples per cycle of the two looping waves

std::vector<int16_t> normalised(const std::vector<double>& wave, double peak) {
    double largest = 0;
    for (double v : wave)
        largest = std::max(largest, v < 0 ? -v : v);
    std::vector<int16_t> out;
    for (double v : wave)
        out.push_back(clamp16(static_cast<long>(v / largest * peak)));
    return out;
}

// A 25% pulse built from its first ten harmonics: bright but without the aliasing of a square.
std::vector<int16_t> pulseWave() {
    std::vector<double> wave(kCycle);
    for (int k = 1; k <= 10; ++k) {
        const double amplitude = sine(kPi * k * 0.25) / k;
        for (int i = 0; i < kCycle; ++i)
            wave[i] += amplitude * sine(2 * kPi * k * i / kCycle + kPi / 2);
    }
    return normalised(wave, 11000);
}

// A round tone for the bass and the pads: a sine with a little second and third harmonic.
std::vector<int16_t> softWave() {
    std::vector<double> wave(kCycle);
    for (int i = 0; i < kCycle; ++i) {
        const double phase = 2 * kPi * i / kCycle;
        wave[i] = sine(phase) + 0.35 * sine(2 * phase) + 0.12 * sine(3 * phase);
    }
    return normalised(wave, 12000);
}

// A kick drum: a sine falling from about 160 Hz to 45 Hz, decaying, tapered to silence.
std::vector<int16_t> kickDrum() {
    constexpr int kLength = 4096;
    constexpr double kRate = 32768; // its playback rate at note 60 is close to this
    std::vector<double> wave(kLength);
    double phase = 0;
    for (int i = 0; i < kLength; ++i) {
        const double t = i / kRate;
        const double frequency = 45 + 115 * exponential(-t / 0.02);
        phase += 2 * kPi * frequency / kRate;
        double amplitude = exponential(-t / 0.06);
        if (i > kLength * 3 / 4) amplitude *= static_cast<double>(kLength - i) / (kLength / 4);
        wave[i] = amplitude * sine(phase);
    }
    return normalised(wave, 15000);
}

// Pitch register values for notes 0 (C0) to 95: a 64-sample cycle at P plays 8P/64 Hz, since
// this engine plays 8P source samples per second.
std::array<uint16_t, 96> noteTable() {
    std::array<uint16_t, 96> table{};
    constexpr double kSemitone = 1.0594630943592953; // 2^(1/12)
    for (int n = 0; n < 96; ++n) {
        double f = 440;
        for (int k = 57; k < n; ++k)
            f *= kSemitone;
        for (int k = n; k < 57; ++k)
            f /= kSemitone;
        const double p = f * kCycle / 8;
        table[n] = static_cast<uint16_t>(std::clamp(static_cast<long>(p + 0.5), 1L, 0x3FFFL));
    }
    return table;
}

// ---------------------------------------------------------------------------------------------
// A small SPC700 assembler: one method per instruction form the driver uses, named after it,
// with labels resolved when the code is placed.

class Assembler {
  public:
    explicit Assembler(uint16_t origin) : origin_(origin) {}

    uint16_t here() const { return static_cast<uint16_t>(origin_ + code_.size()); }
    void label(const std::string& name) {
        if (!labels_.emplace(name, here()).second) die("label defined twice: " + name);
    }
    void define(const std::string& name, uint16_t address) { labels_[name] = address; }
    uint16_t address(const std::string& name) const {
        const auto it = labels_.find(name);
        if (it == labels_.end()) die("undefined label " + name);
        return it->second;
    }
    void data(const Bytes& bytes) { code_.insert(code_.end(), bytes.begin(), bytes.end()); }
    void addressOf(const std::string& l) { absolute(l); }
    const Bytes& code() const { return code_; }
    uint16_t origin() const { return origin_; }

    // Resolves every label reference; call once all labels are known.
    void link() {
        for (const Fixup& f : fixups_) {
            const int target = address(f.label);
            if (f.relative) {
                const int displacement = target - (origin_ + static_cast<int>(f.at) + 1);
                if (displacement < -128 || displacement > 127)
                    die("branch out of range to " + f.label);
                code_[f.at] = static_cast<uint8_t>(displacement);
            } else {
                code_[f.at] = static_cast<uint8_t>(target);
                code_[f.at + 1] = static_cast<uint8_t>(target >> 8);
            }
        }
    }

    // Data movement
    void movA_imm(uint8_t v) { emit({0xE8, v}); }
    void movA_dp(uint8_t d) { emit({0xE4, d}); }
    void movA_dpX(uint8_t d) { emit({0xF4, d}); }
    void movA_absX(const std::string& l) { emit({0xF5}), absolute(l); }
    void movA_indirectY(uint8_t d) { emit({0xF7, d}); } // MOV A,[d]+Y
    void movA_X() { emit({0x7D}); }
    void movA_Y() { emit({0xDD}); }
    void movX_A() { emit({0x5D}); }
    void movX_imm(uint8_t v) { emit({0xCD, v}); }
    void movX_dp(uint8_t d) { emit({0xF8, d}); }
    void movY_imm(uint8_t v) { emit({0x8D, v}); }
    void movSP_X() { emit({0xBD}); }
    void movDp_A(uint8_t d) { emit({0xC4, d}); }
    void movDpX_A(uint8_t d) { emit({0xD4, d}); }
    void movDp_imm(uint8_t d, uint8_t v) { emit({0x8F, v, d}); } // operands: immediate, then dp
    void pushA() { emit({0x2D}); }
    void popA() { emit({0xAE}); }
    void popY() { emit({0xEE}); }
    // Arithmetic and logic
    void orA_dp(uint8_t d) { emit({0x04, d}); }
    void cmpA_imm(uint8_t v) { emit({0x68, v}); }
    void cmpX_imm(uint8_t v) { emit({0xC8, v}); }
    void aslA() { emit({0x1C}); }
    void xcnA() { emit({0x9F}); }
    void incX() { emit({0x3D}); }
    void incDp(uint8_t d) { emit({0xAB, d}); }
    void decDpX(uint8_t d) { emit({0x9B, d}); }
    void incw(uint8_t d) { emit({0x3A, d}); }
    // Control flow
    void bra(const std::string& l) { emit({0x2F}), relative(l); }
    void beq(const std::string& l) { emit({0xF0}), relative(l); }
    void bne(const std::string& l) { emit({0xD0}), relative(l); }
    void bcs(const std::string& l) { emit({0xB0}), relative(l); }
    void bmi(const std::string& l) { emit({0x30}), relative(l); }
    void dbnz(uint8_t d, const std::string& l) { emit({0x6E, d}), relative(l); }
    void jmp(const std::string& l) { emit({0x5F}), absolute(l); }
    void call(const std::string& l) { emit({0x3F}), absolute(l); }
    void ret() { emit({0x6F}); }
    void clrp() { emit({0x20}); }

  private:
    struct Fixup {
        size_t at;
        std::string label;
        bool relative;
    };
    void emit(std::initializer_list<uint8_t> bytes) { code_.insert(code_.end(), bytes); }
    void relative(const std::string& l) {
        fixups_.push_back({code_.size(), l, true});
        code_.push_back(0);
    }
    void absolute(const std::string& l) {
        fixups_.push_back({code_.size(), l, false});
        code_.insert(code_.end(), {0, 0});
    }

    uint16_t origin_;
    Bytes code_;
    std::map<std::string, uint16_t> labels_;
    std::vector<Fixup> fixups_;
};

// ---------------------------------------------------------------------------------------------
// Memory map and the driver

constexpr uint16_t kCodeAddress = 0x0400;
constexpr uint8_t kDirectoryPage = 0x30; // sample directory at $3000, samples after it
constexpr uint8_t kEchoPage = 0xC0;      // echo region $C000, kEchoDelay x 2 KB
constexpr uint8_t kEchoDelay = 6;        // 96 ms at 32 kHz
constexpr int kChannels = 6;
constexpr uint8_t kTimerTarget = 250; // 8000 Hz / 250 = 32 ticks per second

// Direct-page variables.
constexpr uint8_t vCursor = 0x00;    // word: the channel's next event
constexpr uint8_t vChannel = 0x02;   // channel being served
constexpr uint8_t vVoiceBase = 0x03; // its voice's first DSP register (channel x 16)
constexpr uint8_t vTicks = 0x04;     // timer ticks still to serve
constexpr uint8_t vPointers = 0x10;  // words: each channel's next event
constexpr uint8_t vWaits = 0x20;     // bytes: ticks until each channel reads again

constexpr uint8_t F2 = 0xF2, F3 = 0xF3, T0TARGET = 0xFA, CONTROL = 0xF1, T0OUT = 0xFD;

enum Event : uint8_t { Wait = 0xE0, KeyOff = 0xE1, VoiceReg = 0xE2, GlobalReg = 0xE3, Jump = 0xE4 };

void assembleDriver(Assembler& a) {
    a.label("reset");
    a.clrp();
    a.movX_imm(0xEF);
    a.movSP_X();
    // DSP set-up from a table of register, value pairs ending in $FF.
    a.movX_imm(0);
    a.label("init");
    a.movA_absX("dspInit");
    a.bmi("initDone");
    a.movDp_A(F2);
    a.incX();
    a.movA_absX("dspInit");
    a.movDp_A(F3);
    a.incX();
    a.bra("init");
    a.label("initDone");
    a.movX_imm(0);
    a.label("pointers");
    a.movA_absX("trackStarts");
    a.movDpX_A(vPointers);
    a.incX();
    a.cmpX_imm(2 * kChannels);
    a.bne("pointers");
    a.movX_imm(0);
    a.movA_imm(1);
    a.label("waits");
    a.movDpX_A(vWaits);
    a.incX();
    a.cmpX_imm(kChannels);
    a.bne("waits");
    a.movDp_imm(T0TARGET, kTimerTarget);
    a.movDp_imm(CONTROL, 0x01); // timer 0 on
    // Main loop: serve as many ticks as the timer counted (reading T0OUT clears it).
    a.label("idle");
    a.movA_dp(T0OUT);
    a.beq("idle");
    a.movDp_A(vTicks);
    a.label("serve");
    a.call("tick");
    a.dbnz(vTicks, "serve");
    a.bra("idle");

    // One tick: every channel whose wait runs out reads events up to its next wait.
    a.label("tick");
    a.movDp_imm(vChannel, 0);
    a.label("channel");
    a.movX_dp(vChannel);
    a.decDpX(vWaits);
    a.beq("read");
    a.jmp("nextChannel");
    a.label("read");
    a.movA_X();
    a.xcnA();
    a.movDp_A(vVoiceBase);
    a.movA_X();
    a.aslA();
    a.movX_A();
    a.movA_dpX(vPointers);
    a.movDp_A(vCursor);
    a.movA_dpX(vPointers + 1);
    a.movDp_A(vCursor + 1);
    a.label("event");
    a.movY_imm(0);
    a.movA_indirectY(vCursor);
    a.incw(vCursor);
    a.cmpA_imm(Wait);
    a.bcs("command");
    // A note: pitch, then key-off cleared and key-on.
    a.movX_A();
    a.movA_absX("pitchLow");
    a.movY_imm(0x02);
    a.call("writeVoice");
    a.movA_absX("pitchHigh");
    a.movY_imm(0x03);
    a.call("writeVoice");
    a.movDp_imm(F2, 0x5C);
    a.movDp_imm(F3, 0x00);
    a.movX_dp(vChannel);
    a.movA_absX("voiceBits");
    a.movDp_imm(F2, 0x4C);
    a.movDp_A(F3);
    a.bra("event");
    a.label("command");
    a.beq("wait");
    a.cmpA_imm(KeyOff);
    a.beq("keyOff");
    a.cmpA_imm(VoiceReg);
    a.beq("voiceReg");
    a.cmpA_imm(GlobalReg);
    a.beq("globalReg");
    // Jump: the new cursor.
    a.movA_indirectY(vCursor);
    a.pushA();
    a.incw(vCursor);
    a.movA_indirectY(vCursor);
    a.movDp_A(vCursor + 1);
    a.popA();
    a.movDp_A(vCursor);
    a.bra("event");
    a.label("keyOff");
    a.movX_dp(vChannel);
    a.movA_absX("voiceBits");
    a.movDp_imm(F2, 0x5C);
    a.movDp_A(F3);
    a.bra("event");
    a.label("voiceReg");
    a.movA_indirectY(vCursor);
    a.incw(vCursor);
    a.pushA();
    a.movA_indirectY(vCursor);
    a.incw(vCursor);
    a.popY();
    a.call("writeVoice");
    a.bra("event");
    a.label("globalReg");
    a.movA_indirectY(vCursor);
    a.incw(vCursor);
    a.movDp_A(F2);
    a.movA_indirectY(vCursor);
    a.incw(vCursor);
    a.movDp_A(F3);
    a.bra("event");
    a.label("wait");
    a.movA_indirectY(vCursor);
    a.incw(vCursor);
    a.movX_dp(vChannel);
    a.movDpX_A(vWaits);
    a.movA_X();
    a.aslA();
    a.movX_A();
    a.movA_dp(vCursor);
    a.movDpX_A(vPointers);
    a.movA_dp(vCursor + 1);
    a.movDpX_A(vPointers + 1);
    a.label("nextChannel");
    a.incDp(vChannel);
    a.movA_dp(vChannel);
    a.cmpA_imm(kChannels);
    a.beq("ticked");
    a.jmp("channel");
    a.label("ticked");
    a.ret();

    // Writes A to register Y of the channel's voice.
    a.label("writeVoice");
    a.pushA();
    a.movA_Y();
    a.orA_dp(vVoiceBase);
    a.movDp_A(F2);
    a.popA();
    a.movDp_A(F3);
    a.ret();
}

// ---------------------------------------------------------------------------------------------
// The tune: 16 bars of 4/4 at 120 beats a minute (a 16th is 4 ticks), 32 s, looping.

constexpr int kTicksPer16th = 4;
constexpr int kBars = 16;

int noteNumber(const std::string& name) {
    static const std::map<char, int> semitone = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                                 {'G', 7}, {'A', 9}, {'B', 11}};
    if (name.size() < 2 || !semitone.count(name[0])) die("bad note " + name);
    int n = semitone.at(name[0]);
    size_t at = 1;
    if (name[at] == '#') ++n, ++at;
    if (name[at] == 'b') --n, ++at;
    n += 12 * (name[at] - '0');
    if (n < 0 || n >= 96) die("note out of range " + name);
    return n;
}

// One channel's event list while it is written.
struct Track {
    Bytes events;
    int ticks = 0;

    void note(int n) { events.push_back(static_cast<uint8_t>(n)); }
    void wait(int t) {
        ticks += t;
        for (; t > 0; t -= 255)
            events.insert(events.end(), {Wait, static_cast<uint8_t>(std::min(t, 255))});
    }
    void keyOff() { events.push_back(KeyOff); }
    void voiceRegister(uint8_t r, uint8_t v) { events.insert(events.end(), {VoiceReg, r, v}); }
    void globalRegister(uint8_t r, uint8_t v) { events.insert(events.end(), {GlobalReg, r, v}); }
};

constexpr uint8_t GAIN = 0x07;
constexpr uint8_t FLG = 0x6C;

struct Chord {
    const char* root; // bass root
    const char* third;
    const char* fifth;
};
const Chord kAm = {"A2", "C5", "E5"}, kF = {"F2", "A4", "C5"}, kC = {"C3", "E4", "G4"},
            kG = {"G2", "B4", "D5"}, kEm = {"E2", "G4", "B4"}, kE = {"E2", "G#4", "B4"};
const Chord kProgression[kBars] = {kAm, kF, kC,  kG,  kAm, kF, kC, kG,
                                   kF,  kG, kEm, kAm, kF,  kG, kE, kE};

// The melody, bar by bar: note and length in 16ths; "-" rests.
const std::vector<std::vector<std::pair<const char*, int>>> kMelody = {
    {{"A4", 4}, {"C5", 4}, {"E5", 4}, {"D5", 2}, {"C5", 2}},
    {{"C5", 6}, {"A4", 2}, {"F4", 4}, {"A4", 4}},
    {{"G4", 4}, {"C5", 4}, {"E5", 4}, {"G5", 4}},
    {{"D5", 6}, {"C5", 2}, {"B4", 4}, {"G4", 4}},
    {{"A4", 4}, {"C5", 4}, {"E5", 4}, {"A5", 4}},
    {{"G5", 2}, {"F5", 2}, {"E5", 2}, {"F5", 2}, {"A5", 8}},
    {{"G5", 4}, {"E5", 4}, {"C5", 4}, {"E5", 4}},
    {{"D5", 12}, {"-", 4}},
    {{"A5", 6}, {"G5", 2}, {"F5", 4}, {"C5", 4}},
    {{"D5", 6}, {"E5", 2}, {"F5", 4}, {"D5", 4}},
    {{"E5", 6}, {"D5", 2}, {"B4", 4}, {"G4", 4}},
    {{"A4", 12}, {"-", 4}},
    {{"C5", 4}, {"F5", 4}, {"A5", 4}, {"C6", 4}},
    {{"B5", 4}, {"G5", 4}, {"D5", 4}, {"B4", 4}},
    {{"G#4", 4}, {"B4", 4}, {"E5", 4}, {"G#5", 4}},
    {{"B5", 8}, {"-", 8}},
};

Track lead() {
    Track t;
    for (const auto& bar : kMelody)
        for (const auto& [name, length] : bar) {
            const int ticks = length * kTicksPer16th;
            if (std::string(name) == "-") {
                t.keyOff();
                t.wait(ticks);
                continue;
            }
            t.note(noteNumber(name));
            t.wait(ticks - 1); // a short gap keeps repeated notes apart
            t.keyOff();
            t.wait(1);
        }
    return t;
}

// Staccato eighths: root, root, octave, root, fifth, root, octave, fifth.
Track bass() {
    Track t;
    const int offsets[8] = {0, 0, 12, 0, 7, 0, 12, 7};
    for (const Chord& chord : kProgression)
        for (int offset : offsets) {
            t.note(noteNumber(chord.root) + offset);
            t.wait(6);
            t.keyOff();
            t.wait(2);
        }
    return t;
}

// One chord tone per bar: a GAIN swell in, a GAIN fade out before the next bar.
Track pad(bool third) {
    Track t;
    for (const Chord& chord : kProgression) {
        t.voiceRegister(GAIN, 0xCB); // linear increase, 380 ms
        t.note(noteNumber(third ? chord.third : chord.fifth));
        t.wait(52);
        t.voiceRegister(GAIN, 0x8E); // linear decrease, 190 ms: the voice ends at level 0
        t.wait(12);
    }
    return t;
}

// The noise voice: hi-hats and snares, each a direct GAIN hit that then decays.
Track noise() {
    struct Hit {
        int at; // 16th in the bar
        bool snare;
    };
    const std::vector<Hit> groove = {{0, false}, {2, false},  {4, true},  {6, false},
                                     {8, false}, {10, false}, {12, true}, {14, false}};
    const std::vector<Hit> fill = {{0, false}, {2, false}, {4, true},  {6, false}, {8, true},
                                   {10, true}, {12, true}, {13, true}, {14, true}, {15, true}};
    Track t;
    for (int bar = 0; bar < kBars; ++bar) {
        const std::vector<Hit>& hits = bar == kBars - 1 ? fill : groove;
        for (size_t i = 0; i < hits.size(); ++i) {
            const int next = i + 1 < hits.size() ? hits[i + 1].at : 16;
            t.globalRegister(FLG, hits[i].snare ? 0x1C : 0x1F); // noise clock 8 kHz or 32 kHz
            t.voiceRegister(GAIN, hits[i].snare ? 0x7F : 0x58);
            t.note(0);
            t.voiceRegister(GAIN, hits[i].snare ? 0xB9 : 0xBD); // decrease, 150 ms or 55 ms
            t.wait((next - hits[i].at) * kTicksPer16th);
        }
    }
    return t;
}

Track kick() {
    Track t;
    for (int bar = 0; bar < kBars; ++bar) {
        const std::vector<int> hits =
            bar % 4 == 3 ? std::vector<int>{0, 8, 10} : std::vector<int>{0, 8};
        for (size_t i = 0; i < hits.size(); ++i) {
            const int next = i + 1 < hits.size() ? hits[i + 1] : 16;
            t.note(60);
            t.wait((next - hits[i]) * kTicksPer16th);
        }
    }
    return t;
}

// Register, value pairs the driver writes at start, ending in $FF.
Bytes dspInit() {
    struct Write {
        uint8_t reg, value;
    };
    std::vector<Write> writes = {
        {0x6C, 0x60},           // FLG: muted, echo off while setting up
        {0x5D, kDirectoryPage}, // DIR
        {0x6D, kEchoPage},      // ESA
        {0x7D, kEchoDelay},     // EDL
        {0x0D, 0x48},           // EFB
        {0x2D, 0x00},           // PMON
        {0x3D, 0x10},           // NON: voice 4 plays noise
        {0x4D, 0x0D},           // EON: lead and pads
    };
    const uint8_t fir[8] = {0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01, 0x00}; // a gentle low-pass
    for (int k = 0; k < 8; ++k)
        writes.push_back({static_cast<uint8_t>(k << 4 | 0x0F), fir[k]});
    struct Voice {
        uint8_t left, right, source, adsr1, adsr2, gain;
    };
    const Voice voices[kChannels] = {
        {0x48, 0x34, 0, 0xCD, 0xAA, 0x00}, // lead: pulse, ADSR 10 ms attack, sustain 95
        {0x58, 0x58, 1, 0xDE, 0x6C, 0x00}, // bass: soft, ADSR 6 ms attack, sustain 63
        {0x20, 0x2E, 1, 0x00, 0x00, 0xCB}, // pad: soft, GAIN swell
        {0x2E, 0x20, 1, 0x00, 0x00, 0xCB}, // pad
        {0x2C, 0x2C, 1, 0x00, 0x00, 0x7F}, // noise: GAIN hits
        {0x68, 0x68, 2, 0x8F, 0xE0, 0x00}, // kick: full level until the sample ends
    };
    for (int v = 0; v < kChannels; ++v) {
        const Voice& s = voices[v];
        const uint8_t values[8] = {s.left, s.right, 0, 0, s.source, s.adsr1, s.adsr2, s.gain};
        for (uint8_t r : {0, 1, 4, 5, 6, 7})
            writes.push_back({static_cast<uint8_t>(v << 4 | r), values[r]});
    }
    writes.insert(writes.end(), {
                                    {0x0C, 0x50}, // MVOL
                                    {0x1C, 0x50},
                                    {0x2C, 0x24}, // EVOL
                                    {0x3C, 0x24},
                                    {0x6C, 0x1F}, // FLG: sound on, echo on, noise clock 32 kHz
                                });
    Bytes d;
    for (const Write& w : writes)
        d.insert(d.end(), {w.reg, w.value});
    d.push_back(0xFF);
    return d;
}

// ---------------------------------------------------------------------------------------------
// The snapshot

void putText(Bytes& file, size_t offset, size_t size, const std::string& text) {
    if (text.size() > size) die("tag text too long: " + text);
    std::memcpy(&file[offset], text.data(), text.size());
}

Bytes buildSpc() {
    std::vector<uint8_t> ram(tonvex::kSoundRamSize, 0);

    // Code and its tables.
    Assembler a(kCodeAddress);
    assembleDriver(a);
    const auto notes = noteTable();
    a.label("pitchLow");
    for (uint16_t p : notes)
        a.data({static_cast<uint8_t>(p)});
    a.label("pitchHigh");
    for (uint16_t p : notes)
        a.data({static_cast<uint8_t>(p >> 8)});
    a.label("voiceBits");
    for (int v = 0; v < 8; ++v)
        a.data({static_cast<uint8_t>(1 << v)});
    a.label("dspInit");
    a.data(dspInit());

    // The tracks, each looping to its own start.
    const Track tracks[kChannels] = {lead(), bass(), pad(true), pad(false), noise(), kick()};
    a.label("trackStarts");
    for (int c = 0; c < kChannels; ++c)
        a.addressOf("track" + std::to_string(c));
    for (int c = 0; c < kChannels; ++c) {
        if (tracks[c].ticks != kBars * 16 * kTicksPer16th)
            die("track " + std::to_string(c) + " is " + std::to_string(tracks[c].ticks) +
                " ticks long");
        a.label("track" + std::to_string(c));
        a.data(tracks[c].events);
        a.data({Jump});
        a.addressOf("track" + std::to_string(c));
    }
    a.link();
    const Bytes& code = a.code();
    const uint16_t directory = kDirectoryPage << 8;
    if (a.origin() + code.size() > directory) die("code and song overrun the sample directory");
    std::copy(code.begin(), code.end(), ram.begin() + a.origin());

    // Sample directory, then the samples.
    const std::vector<Bytes> samples = {encodeBrr(pulseWave(), true), encodeBrr(softWave(), true),
                                        encodeBrr(kickDrum(), false)};
    uint16_t at = static_cast<uint16_t>(directory + 4 * samples.size());
    for (size_t s = 0; s < samples.size(); ++s) {
        const uint8_t entry[4] = {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8),
                                  static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8)};
        std::memcpy(&ram[directory + 4 * s], entry, 4);
        std::copy(samples[s].begin(), samples[s].end(), ram.begin() + at);
        at = static_cast<uint16_t>(at + samples[s].size());
    }
    if (at > kEchoPage << 8) die("samples overrun the echo region");

    // The control register as after power-on; the boot ROM image at the top, as dumps carry it.
    ram[0xF1] = 0x80;
    std::copy(tonvex::IplRom.begin(), tonvex::IplRom.end(), ram.begin() + tonvex::kIplBase);

    Bytes file(0x10200, 0);
    putText(file, 0x00, 33, "SNES-SPC700 Sound File Data v0.30");
    file[0x21] = file[0x22] = 0x1A;
    file[0x23] = 0x1A; // has an ID666 tag
    file[0x24] = 30;
    const uint16_t pc = a.address("reset");
    file[0x25] = static_cast<uint8_t>(pc);
    file[0x26] = static_cast<uint8_t>(pc >> 8);
    file[0x2B] = 0xEF; // SP
    putText(file, 0x2E, 32, "Tonvex Demo");
    putText(file, 0x4E, 32, "Tonvex");
    putText(file, 0x6E, 16, "make-demo");
    putText(file, 0x7E, 32, "Made from examples/make_demo.cpp");
    putText(file, 0xA9, 3, "64");   // two passes of the 32 s tune
    putText(file, 0xAC, 5, "4000"); // then a 4 s fade
    putText(file, 0xB1, 32, "Tonvex developers");
    std::copy(ram.begin(), ram.end(), file.begin() + 0x100);
    file[0x10100 + FLG] = 0x60; // the driver sets up the rest
    return file;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-demo OUTPUT.spc\n");
        return 2;
    }
    const Bytes file = buildSpc();
    tonvex::OutputFile out;
    if (!out.open(argv[1]) || !out.write(file.data(), file.size()) || !out.commit()) {
        std::fprintf(stderr, "make-demo: %s\n", out.error().c_str());
        return 1;
    }
    return 0;
}
