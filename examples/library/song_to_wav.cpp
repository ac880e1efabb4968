// SPDX-License-Identifier: MIT
// song-to-wav SONG OUT.wav [SECONDS]: prints a song's tag and writes it as a 16-bit stereo WAV
// at 44100 Hz, from SECONDS in (a seek) to where its tag says it ends, voice 8 muted.
#include <tonvex/tonvex.hpp>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

// Renders the song into memory first, because the WAV header states the data size ahead of the
// samples. Header numbers go out low byte first, as RIFF requires: 44100 (0xAC44) in four bytes
// becomes 44 AC 00 00.
void putLittle(std::ofstream& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out.put(static_cast<char>(value >> (8 * i)));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: song-to-wav SONG OUT.wav [SECONDS]\n");
        return 2;
    }
    const tonvex::SongFormat format{44100, 16, 2, 1};
    tonvex_result why = TONVEX_OK;
    std::optional<tonvex::Song> song = tonvex::Song::openFile(argv[1], format, &why);
    if (!song) {
        std::fprintf(stderr, "song-to-wav: %s: %s\n", argv[1], tonvex_result_text(why));
        return 1;
    }
    const tonvex::SongTag tag = song->tag();
    std::printf("title: %s\ngame: %s\nartist: %s\nlength: %.1f s\n", tag.title.c_str(),
                tag.game.c_str(), tag.artist.c_str(),
                static_cast<double>(song->length().frames) / format.sampleRate);

    // Seconds become frames: 1.5 gives 66150. Text that isn't a number reads as 0, the song's
    // start.
    if (argc > 3) song->seek(static_cast<uint64_t>(std::atof(argv[3]) * format.sampleRate));
    song->setMutedVoices(0x80);
    std::vector<uint8_t> pcm, block(4096 * format.bytesPerFrame());
    // A count of 0 ends the loop; only the frames reported are copied, so a short block adds no
    // stale bytes.
    while (const size_t frames = song->render(block))
        pcm.insert(pcm.end(), block.begin(), block.begin() + frames * format.bytesPerFrame());

    std::ofstream out(argv[2], std::ios::binary);
    out.write("RIFF", 4);
    // RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8 for the
    // data header make 36.
    putLittle(out, static_cast<uint32_t>(36 + pcm.size()), 4);
    out.write("WAVEfmt ", 8);
    putLittle(out, 16, 4);
    putLittle(out, 1, 2); // PCM
    putLittle(out, format.channels, 2);
    putLittle(out, format.sampleRate, 4);
    putLittle(out, static_cast<uint32_t>(format.sampleRate * format.bytesPerFrame()), 4);
    putLittle(out, static_cast<uint32_t>(format.bytesPerFrame()), 2);
    putLittle(out, format.bitsPerSample, 2);
    out.write("data", 4);
    putLittle(out, static_cast<uint32_t>(pcm.size()), 4);
    out.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size()));
    // If the file couldn't be opened, the stream stays failed through every write and the exit
    // code is 1.
    return out ? 0 : 1;
}
