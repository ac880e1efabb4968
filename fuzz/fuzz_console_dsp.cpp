// SPDX-License-Identifier: MIT
// The console S-DSP alone on any registers, any sound RAM and any register writes while it
// runs. Input: 128 register bytes, then up to 512 bytes of (address, value) writes, one applied
// every 16 samples, then the sound RAM from $0000 (the rest stays 0).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dsp/console/console_dsp.h"

namespace {

constexpr size_t kWriteBytes = 512;
constexpr int kSamples = 8192;
constexpr int kSamplesPerWrite = 16;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace tonvex;
    DspRegisterFile registers{};
    const size_t registerBytes = std::min<size_t>(size, kDspRegisterCount);
    std::copy(data, data + registerBytes, registers.begin());
    data += registerBytes;
    size -= registerBytes;

    const size_t writeBytes = std::min(size, kWriteBytes) & ~size_t{1};
    const uint8_t* writes = data;
    data += writeBytes;
    size -= writeBytes;

    std::vector<uint8_t> ram(kSoundRamSize, 0);
    std::copy(data, data + std::min<size_t>(size, kSoundRamSize), ram.begin());

    ConsoleDsp dsp;
    consoleDspLoad(dsp, registers);
    int16_t out[2];
    size_t next = 0;
    for (int n = 0; n < kSamples; ++n) {
        if (n % kSamplesPerWrite == 0 && next < writeBytes) {
            consoleDspWrite(dsp, writes[next], writes[next + 1]);
            next += 2;
        }
        consoleDspRunSample(dsp, ram.data(), out);
        (void)consoleDspRead(dsp, static_cast<uint8_t>(n));
    }
    return 0;
}
