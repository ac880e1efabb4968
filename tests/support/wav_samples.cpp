// SPDX-License-Identifier: MIT
#include "support/wav_samples.h"

#include <cstring>

#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace tonvex::test {

// Walks a WAV file's chunks from offset 12, past the RIFF header, to its data, and runs the
// renderer into a scratch file to get such samples. A data chunk that claims more bytes than the
// file has is not returned.
std::vector<uint8_t> wavSamples(const std::vector<uint8_t>& wav) {
    for (size_t at = 12; at + 8 <= wav.size();) {
        const uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                              static_cast<uint32_t>(wav[at + 7]) << 24;
        if (std::memcmp(&wav[at], "data", 4) == 0 && at + 8 + size <= wav.size())
            return {wav.begin() + at + 8, wav.begin() + at + 8 + size};
        // Odd chunks are followed by a pad byte that their size leaves out: size 3 advances by 12.
        at += 8 + size + (size & 1);
    }
    return {};
}

std::vector<uint8_t> renderedSamples(const std::string& program, std::vector<std::string> args) {
    TempDir scratch;
    const std::string out = scratch.file("render.wav");
    args.insert(args.begin(), program);
    args.insert(args.end(), {"-o", out});
    const ProgramResult result = runProgram(args, scratch.path().string());
    // Does not stop the function, so the error text is reported and the caller still gets a
    // result.
    EXPECT_EQ(result.exitCode, 0) << result.err;
    return wavSamples(readFile(out));
}

} // namespace tonvex::test
