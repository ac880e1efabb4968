#include "playback/audio_output.h"

#include "machine/machine.h"

namespace tonvex {

AudioOutput audioOutput;

namespace {

void waitUntilNoBufferBusy() {
    for (AudioBuffer& buffer : audioOutput.buffers)
        buffer.busy.wait(1);
}

} // namespace

void useWaveDevice(WaveDevice* device) {
    closeAudioOutput();
    audioOutput.backend = device;
}

bool openAudioOutput(const OutputFormat& format) {
    closeAudioOutput();
    ChunkLayout layout;
    if (!computeChunkLayout(format, layout) || !audioOutput.backend) return false;
    configureMixer(format);
    if (!audioOutput.backend->open(format, onBufferDone)) return false;
    audioOutput.device = audioOutput.backend;
    audioOutput.layout = layout;
    for (AudioBuffer& buffer : audioOutput.buffers)
        buffer.data.assign(layout.bufferBytes, 0);
    return true;
}

void closeAudioOutput() {
    WaveDevice* device = audioOutput.device;
    if (!device) return;
    audioOutput.playing = 0;
    device->reset();
    device->close();
    waitUntilNoBufferBusy();
    audioOutput.device = nullptr;
    for (AudioBuffer& buffer : audioOutput.buffers)
        buffer.data = std::vector<uint8_t>();
}

void startPlayback() {
    WaveDevice* device = audioOutput.device;
    if (!device || audioOutput.playing) return;
    for (AudioBuffer& buffer : audioOutput.buffers)
        fillBuffer(buffer.data.data(), audioOutput.layout, false);
    audioOutput.playing = 1;
    for (AudioBuffer& buffer : audioOutput.buffers) {
        buffer.length = audioOutput.layout.bufferBytes;
        buffer.busy = 0;
    }
    device->write(audioOutput.buffers);
}

void stopPlayback() {
    if (audioOutput.device && audioOutput.playing) {
        audioOutput.playing = 0;
        audioOutput.device->reset();
    }
    waitUntilNoBufferBusy();
}

bool isPlaying() {
    return audioOutput.playing != 0;
}

bool onBufferDone(AudioBuffer* buffer) {
    // Busy before the test: a stop that clears `playing` after this point sees the mark and
    // waits; one that cleared it before is seen here.
    buffer->busy = 1;
    const bool render = audioOutput.playing != 0;
    if (render) {
        fillBuffer(buffer->data.data(), audioOutput.layout, true);
        buffer->length = audioOutput.layout.bufferBytes;
    }
    buffer->busy = 0;
    buffer->busy.notify_all();
    // Stopped during the fill: the buffer stays out of the queue.
    return render && audioOutput.playing;
}

void onRewind() {
    if (!player.fileLoaded) return;
    if (isPlaying()) {
        stopPlayback();
        restoreSnapshot();
        startPlayback();
    } else {
        restoreSnapshot();
    }
}

void onPlay() {
    if (!player.fileLoaded) return;
    startPlayback();
}

void onPause() {
    if (!player.fileLoaded) return;
    stopPlayback();
}

void onStop() {
    if (!player.fileLoaded) return;
    stopPlayback();
    restoreSnapshot();
}

} // namespace tonvex
