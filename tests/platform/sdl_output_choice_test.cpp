// SPDX-License-Identifier: MIT
// The output chosen by SDL's name: the names SDL lists open, and a name that names nothing
// (a device gone since it was chosen) falls back to the system's choice instead of silence.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/sdl/sdl_wave_device.h"

namespace tonvex::test {
namespace {

bool done(AudioBuffer*) {
    return false;
}

TEST(SdlOutputChoice, ListedNamesOpenAndAGoneOneFallsBack) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> names = SdlWaveDevice::outputNames();
    names.push_back(""); // the system's choice
    names.push_back("a device that went away");
    const OutputFormat format = makeOutputFormat(32000, 16, 2, 1);
    for (const std::string& name : names) {
        SdlWaveDevice device;
        device.setOutputName(name);
        EXPECT_TRUE(device.open(format, done)) << name;
        EXPECT_NE(device.sdlDeviceId(), 0u) << name;
        device.close();
    }
}

} // namespace
} // namespace tonvex::test
