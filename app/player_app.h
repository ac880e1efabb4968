// SPDX-License-Identifier: MIT
// The program from start to end: the settings, the sound module, the file named on the command
// line, the main window run until it closes, then the settings again.
#pragma once

#include <string>
#include <vector>

#include "platform/sdl/sdl_wave_device.h"

namespace tonvex {

class PlayerApp {
  public:
    // Runs the whole program on the running QApplication; `arguments` are the command-line
    // arguments without the program name, as the system gave them (the first one, if any, is
    // the file to play). Returns the exit status.
    int run(const std::vector<std::string>& arguments);

  private:
    SdlWaveDevice device_;
};

} // namespace tonvex
