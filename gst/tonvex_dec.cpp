// SPDX-License-Identifier: MIT
#include "gst/tonvex_dec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <gst/audio/audio.h>

#include <tonvex/tonvex.h>

#include "gst/song_tags.h"

// Collects a whole music file from the sink pad, opens it with the library and plays it from a
// task on the source pad as 16-bit buffers. Chain only gathers bytes; the end-of-stream event
// makes load settle the output format, open the song and start loop, which renders and pushes one
// buffer per call. Seeks arrive on the source pad, wait for the pad's stream lock, move the song
// and start the task again. These paths share one Decoder, whose song, rate and segment must agree
// with each other. State changes empty it before a run and after one.
GST_DEBUG_CATEGORY_STATIC(tonvex_dec_debug);
#define GST_CAT_DEFAULT tonvex_dec_debug

namespace {

// More than any music file holds (a stream's frames are kept up to 128 MiB).
constexpr size_t kMaxFileBytes = size_t{192} << 20;
// Also the largest piece goToFrame drops at a time. At 32000 Hz a buffer lasts 128 ms.
constexpr guint kFramesPerBuffer = 4096;
constexpr gint kDefaultRate = 32000; // the S-DSP's own rate, as tonvex-render renders

// What the element holds besides its GObject part.
struct Decoder {
    // Kept after loading, because renegotiate opens the song again from these bytes.
    std::vector<uint8_t> file;
    bool streamFile = false; // the sink caps said DSP stream
    // Set at the end of load. Until then seeks and the duration and position queries are refused;
    // afterwards chain turns away further input.
    bool loaded = false;
    tonvex_song* song = nullptr;
    // Filled in by negotiate. Every conversion between frames and time uses the rate, so none may
    // run before it.
    gint rate = 0, channels = 0;
    // In time format. Its position is the end of the last buffer made, or the place a seek landed,
    // and it answers position queries.
    GstSegment segment;
    // Tells loop to push the segment ahead of its next buffer.
    bool needSegment = true;
    // Number of the latest seek, copied to the events that result from it; invalid while there has
    // been none.
    guint32 seekSeqnum = GST_SEQNUM_INVALID;
    // Properties, taken at each load.
    guint amplification = 2;
    // Unlike the other properties, this one also reaches a song that is already open.
    guint mutedVoices = 0;
    gint soundModel = TONVEX_MODEL_DESIGN;
    guint loops = 0;
};

// GObject reserves property id 0, so the real ones start at 1.
enum { PROP_0, PROP_AMPLIFICATION, PROP_MUTED_VOICES, PROP_SOUND_MODEL, PROP_LOOPS };

// Registers the enum type on the first call and returns the same type afterwards. The once guard
// lets several threads ask at the same time, and the value table is static because GObject keeps
// pointing to it.
GType soundModelType() {
    static GType type = 0;
    if (g_once_init_enter(&type)) {
        static const GEnumValue values[] = {
            {TONVEX_MODEL_DESIGN, "As designed: 10 ms chunks at the output rate", "design"},
            {TONVEX_MODEL_CONSOLE, "Like the console: one stereo sample per 32 kHz period",
             "console"},
            {0, nullptr, nullptr}};
        g_once_init_leave(&type, g_enum_register_static("GstTonvexSoundModel", values));
    }
    return type;
}

} // namespace

// The parent has to be the first member, since GObject casts between the two pointers. Instance
// memory is zero-filled without running C++ constructors, so the Decoder is held by pointer and
// built in init.
struct _GstTonvexDec {
    GstElement parent;
    GstPad* sinkpad;
    GstPad* srcpad;
    Decoder* decoder;
};

// Also defines gst_tonvex_dec_parent_class, through which changeState and finalize reach the base
// class.
G_DEFINE_TYPE(GstTonvexDec, gst_tonvex_dec, GST_TYPE_ELEMENT)

static GstStaticPadTemplate sink_template = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("audio/x-spc; audio/x-tonvex-dst"));

static GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("audio/x-raw, format = (string) " GST_AUDIO_NE(
        S16) ", "
             "layout = (string) interleaved, rate = (int) [ 1000, 192000 ], "
             "channels = (int) [ 1, 2 ]"));

namespace {

Decoder& decoderOf(GstTonvexDec* self) {
    return *self->decoder;
}

// Returns the decoder to its state before any input, leaving the properties as the user set them.
// The task must not be running, because loop uses the song without checking for null.
void closeSong(Decoder& d) {
    tonvex_close(d.song);
    d.song = nullptr;
    d.loaded = false;
    d.file.clear();
    // clear() alone would keep the capacity, which can be as much as the whole file.
    d.file.shrink_to_fit();
    d.streamFile = false;
    d.needSegment = true;
    d.seekSeqnum = GST_SEQNUM_INVALID;
}

// Rounds down to a whole nanosecond; frameAt rounds up to undo that.
GstClockTime timeOfFrame(const Decoder& d, uint64_t frame) {
    return gst_util_uint64_scale_int(frame, GST_SECOND, d.rate);
}

// The first frame at or after `time`: the inverse of timeOfFrame.
uint64_t frameAt(const Decoder& d, GstClockTime time) {
    // At 44100 Hz frame 1 starts at 22675.7 ns, stored as 22675. Converting that back gives
    // 0.99997, which rounds up to frame 1 again; rounding down would give frame 0 and slip by one.
    return gst_util_uint64_scale_int_ceil(time, d.rate, GST_SECOND);
}

// The library lands on the start of a 10 ms chunk; the frames from there to `frame` are rendered
// and dropped, so that every seek lands on its sample.
void goToFrame(Decoder& d, uint64_t frame) {
    tonvex_seek(d.song, frame);
    std::vector<uint8_t> dropped;
    // At 32000 Hz a chunk is 320 frames, so a seek to frame 1000 lands on 960 and this loop drops
    // 40. Large gaps are dropped in pieces to keep the scratch buffer small.
    while (tonvex_get_position(d.song) < frame) {
        const uint64_t left = frame - tonvex_get_position(d.song);
        const size_t frames = static_cast<size_t>(std::min<uint64_t>(left, kFramesPerBuffer));
        dropped.resize(frames * static_cast<size_t>(d.channels) * 2);
        // Nothing rendered means the song has ended before the target; without the break the
        // position would stand still and the loop would not finish.
        if (tonvex_render(d.song, dropped.data(), frames) == 0) break;
    }
}

// The rate and channels downstream takes, nearest to 32000 Hz stereo.
bool negotiate(GstTonvexDec* self) {
    Decoder& d = decoderOf(self);
    GstCaps* templ = gst_pad_get_pad_template_caps(self->srcpad);
    // With the template as filter, the answer holds only formats this element can make. A pad that
    // is not linked yet gets the template itself, so loading can go on.
    GstCaps* caps = gst_pad_peer_query_caps(self->srcpad, templ);
    gst_caps_unref(templ);
    if (gst_caps_is_empty(caps)) {
        gst_caps_unref(caps);
        return false;
    }
    // Keeps the first structure, the one downstream prefers. Both calls take over the reference
    // they are given, so the result must replace the old pointer.
    caps = gst_caps_truncate(caps);
    caps = gst_caps_make_writable(caps);
    GstStructure* s = gst_caps_get_structure(caps, 0);
    // A choice of 44100 or 48000 becomes 44100, and a range that includes 32000 becomes 32000.
    gst_structure_fixate_field_nearest_int(s, "rate", kDefaultRate);
    gst_structure_fixate_field_nearest_int(s, "channels", 2);
    caps = gst_caps_fixate(caps);
    // Fixating may return different caps, so the structure is fetched again.
    s = gst_caps_get_structure(caps, 0);
    // This overwrites the rate and channels in use, so a caller that needs the old ones must save
    // them first.
    gst_structure_get_int(s, "rate", &d.rate);
    gst_structure_get_int(s, "channels", &d.channels);
    const bool set = gst_pad_set_caps(self->srcpad, caps);
    gst_caps_unref(caps);
    return set;
}

// Has to be the first event on the source pad, ahead of the caps that negotiate sends. The id is
// built from the upstream one, and sinkEvent drops the upstream event itself.
gboolean pushStreamStart(GstTonvexDec* self) {
    gchar* id = gst_pad_create_stream_id(self->srcpad, GST_ELEMENT(self), nullptr);
    GstEvent* event = gst_event_new_stream_start(id);
    g_free(id);
    gst_event_set_group_id(event, gst_util_group_id_next());
    return gst_pad_push_event(self->srcpad, event);
}

void loop(gpointer data);

// Opens the file's bytes for the negotiated rate and channels.
bool openSong(GstTonvexDec* self) {
    Decoder& d = decoderOf(self);
    // The new song starts at frame 0 with the rate and channels of the last negotiate, so the
    // caller restores any position.
    tonvex_close(d.song);
    d.song = nullptr;
    tonvex_options options;
    tonvex_options_init(&options);
    options.sample_rate = static_cast<uint32_t>(d.rate);
    options.channels = static_cast<uint32_t>(d.channels);
    options.bits_per_sample = 16;
    options.volume_exponent = 0;
    options.sound_model = static_cast<uint32_t>(d.soundModel);
    options.loops = d.loops;
    // Finds the largest exponent, up to 3, whose power of two does not exceed the amplification.
    // For 5 it steps to 1 (2 fits) and 2 (4 fits), then stops because 8 does not, giving x4.
    while ((1u << (options.volume_exponent + 1)) <= d.amplification && options.volume_exponent < 3)
        ++options.volume_exponent;
    // The name only picks the loader, as a file's extension would.
    const tonvex_result result = tonvex_open_memory(
        d.file.data(), d.file.size(), d.streamFile ? "song.dst" : "song.spc", &options, &d.song);
    if (result != TONVEX_OK) {
        if (result == TONVEX_ERROR_NOT_MUSIC)
            GST_ELEMENT_ERROR(self, STREAM, WRONG_TYPE, ("Not an SPC or DSP stream file."),
                              ("libtonvex: %s", tonvex_result_text(result)));
        else
            GST_ELEMENT_ERROR(self, STREAM, DECODE, ("Could not read the music file."),
                              ("libtonvex: %s", tonvex_result_text(result)));
        return false;
    }
    // The mask belongs to the opened song, so it is set again after every opening.
    tonvex_set_muted_voices(d.song, d.mutedVoices);
    // The length depends on the sample rate and loop count, so the duration is worked out anew
    // here.
    d.segment.duration = timeOfFrame(d, tonvex_get_length(d.song, nullptr));
    return true;
}

// The whole file is in: open it and start rendering.
bool load(GstTonvexDec* self) {
    Decoder& d = decoderOf(self);
    // Downstream needs the stream start, the caps, the segment and then the tags; the calls below
    // keep that order.
    pushStreamStart(self);
    if (!negotiate(self)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (nullptr),
                          ("downstream takes no S16 audio at a rate from 1000 to 192000 Hz"));
        return false;
    }
    // Must come before openSong, which stores the duration that this call would reset.
    gst_segment_init(&d.segment, GST_FORMAT_TIME);
    if (!openSong(self)) return false;
    // Sticky events in their order: the segment before the tags.
    gst_pad_push_event(self->srcpad, gst_event_new_segment(&d.segment));
    // The segment has just gone out, so loop must not send it a second time.
    d.needSegment = false;
    gst_pad_push_event(self->srcpad,
                       gst_event_new_tag(songTagList(d.song, static_cast<uint32_t>(d.rate))));
    // The task needs this same lock to run loop, so its first call waits until loaded is set and
    // the lock is released.
    GST_PAD_STREAM_LOCK(self->srcpad);
    d.loaded = true;
    const gboolean started = gst_pad_start_task(self->srcpad, loop, self, nullptr);
    GST_PAD_STREAM_UNLOCK(self->srcpad);
    return started;
}

// Downstream asked again (a pad linked after the first caps, a capsfilter changed): a new rate
// or channel count opens the song again for it, at the same time.
bool renegotiate(GstTonvexDec* self) {
    Decoder& d = decoderOf(self);
    const gint rate = d.rate, channels = d.channels;
    // Taken as time before negotiate changes the rate, because frame numbers mean nothing across
    // rates. Frame 64000 at 32000 Hz is 2 s, which is frame 96000 at 48000 Hz.
    const GstClockTime at = timeOfFrame(d, tonvex_get_position(d.song));
    if (!negotiate(self)) {
        GST_ELEMENT_ERROR(self, CORE, NEGOTIATION, (nullptr),
                          ("downstream takes no S16 audio at a rate from 1000 to 192000 Hz"));
        return false;
    }
    // With the same format the open song simply plays on.
    if (d.rate == rate && d.channels == channels) return true;
    if (!openSong(self)) return false;
    // The segment is in time and stays valid, so only the song has to move.
    if (at > 0) goToFrame(d, frameAt(d, at));
    return true;
}

void pushEndOfStream(GstTonvexDec* self) {
    Decoder& d = decoderOf(self);
    GstEvent* event = gst_event_new_eos();
    // Lets the application match this end to the seek that led to it.
    if (d.seekSeqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(event, d.seekSeqnum);
    gst_pad_push_event(self->srcpad, event);
}

// The end of the segment or the song. After a segment seek the application decides what comes
// next (a looping player seeks back without a flush), so the stream stays open.
void endSegment(GstTonvexDec* self) {
    Decoder& d = decoderOf(self);
    // Without the pause the task would call loop again at once and end the segment over and over.
    gst_pad_pause_task(self->srcpad);
    if (!(d.segment.flags & GST_SEGMENT_FLAG_SEGMENT)) {
        pushEndOfStream(self);
        return;
    }
    const gint64 end = static_cast<gint64>(d.segment.position);
    GstMessage* message = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, end);
    GstEvent* event = gst_event_new_segment_done(GST_FORMAT_TIME, end);
    if (d.seekSeqnum != GST_SEQNUM_INVALID) {
        gst_message_set_seqnum(message, d.seekSeqnum);
        gst_event_set_seqnum(event, d.seekSeqnum);
    }
    // The application hears of the end through the message on the bus, downstream through the
    // event.
    gst_element_post_message(GST_ELEMENT(self), message);
    gst_pad_push_event(self->srcpad, event);
}

// One turn of the task: it pushes at most one buffer, and GStreamer calls it again until something
// pauses the task. It runs with the pad's stream lock held, which is what lets seek change the
// song between two turns.
void loop(gpointer data) {
    auto* self = static_cast<GstTonvexDec*>(data);
    Decoder& d = decoderOf(self);
    // True after a seek. The segment must precede the buffers it describes.
    if (d.needSegment) {
        GstEvent* event = gst_event_new_segment(&d.segment);
        if (d.seekSeqnum != GST_SEQNUM_INVALID) gst_event_set_seqnum(event, d.seekSeqnum);
        gst_pad_push_event(self->srcpad, event);
        d.needSegment = false;
    }
    // The check also clears the pad's flag, so one request is handled once. On failure renegotiate
    // has already posted the error, which leaves stopping the task and ending the stream.
    if (gst_pad_check_reconfigure(self->srcpad) && !renegotiate(self)) {
        gst_pad_pause_task(self->srcpad);
        pushEndOfStream(self);
        return;
    }
    const uint64_t position = tonvex_get_position(d.song);
    guint frames = kFramesPerBuffer;
    // With a stop set, the last buffer is cut to end there. At position 8000 with the stop at
    // frame 10000, 2000 frames are rendered; at or past the stop the count is 0.
    if (GST_CLOCK_TIME_IS_VALID(d.segment.stop)) {
        const uint64_t stop = frameAt(d, d.segment.stop);
        frames =
            static_cast<guint>(std::min<uint64_t>(frames, stop > position ? stop - position : 0));
    }
    const gsize bytesPerFrame = static_cast<gsize>(d.channels) * 2;
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, frames * bytesPerFrame, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // Zero frames to render and a finished song both give 0, so the stop and the end of the song
    // leave by the same path.
    const size_t rendered = frames ? tonvex_render(d.song, map.data, frames) : 0;
    gst_buffer_unmap(buffer, &map);
    if (rendered == 0) {
        gst_buffer_unref(buffer);
        endSegment(self);
        return;
    }
    // The song may end partway through the request; the unused tail must not be played.
    gst_buffer_set_size(buffer, static_cast<gssize>(rendered * bytesPerFrame));
    // Offsets count frames, as is usual for raw audio in GStreamer.
    GST_BUFFER_OFFSET(buffer) = position;
    GST_BUFFER_OFFSET_END(buffer) = position + rendered;
    GST_BUFFER_PTS(buffer) = timeOfFrame(d, position);
    // The difference of two rounded times, so that each buffer ends exactly where the next begins.
    // At 44100 Hz the first 4096 frames last 92879818 ns and the next 4096 last 92879819 ns.
    GST_BUFFER_DURATION(buffer) = timeOfFrame(d, position + rendered) - GST_BUFFER_PTS(buffer);
    d.segment.position = GST_BUFFER_PTS(buffer) + GST_BUFFER_DURATION(buffer);
    // The push takes over the buffer, so its times are read before this.
    const GstFlowReturn flow = gst_pad_push(self->srcpad, buffer);
    if (flow != GST_FLOW_OK) {
        gst_pad_pause_task(self->srcpad);
        // A flushing result matches neither branch: the task just pauses, and the seek that caused
        // the flush starts it again. Of the values below EOS, such as not-negotiated and error, an
        // error is posted first and then the stream ends.
        if (flow == GST_FLOW_EOS) {
            pushEndOfStream(self);
        } else if (flow == GST_FLOW_NOT_LINKED || flow < GST_FLOW_EOS) {
            GST_ELEMENT_FLOW_ERROR(self, flow);
            pushEndOfStream(self);
        }
    }
}

// Stops the streaming task, moves the song under the stream lock and restarts the task with a new
// segment. It only borrows the event, which srcEvent releases.
gboolean seek(GstTonvexDec* self, GstEvent* event) {
    Decoder& d = decoderOf(self);
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    // The song cannot be rendered backwards, and before loading there is neither a song nor a rate
    // to convert with.
    if (rate <= 0 || !d.loaded) return FALSE;
    if (format == GST_FORMAT_DEFAULT) { // frames
        // A negative value means not set and must pass through unconverted.
        if (startType != GST_SEEK_TYPE_NONE && start >= 0)
            start = static_cast<gint64>(timeOfFrame(d, static_cast<uint64_t>(start)));
        if (stopType != GST_SEEK_TYPE_NONE && stop >= 0)
            stop = static_cast<gint64>(timeOfFrame(d, static_cast<uint64_t>(stop)));
        format = GST_FORMAT_TIME;
    }
    if (format != GST_FORMAT_TIME) return FALSE;
    const bool flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
    const guint32 seqnum = gst_event_get_seqnum(event);

    // A flush makes a push blocked downstream return, so the lock below comes free quickly.
    // Without one the task is only paused, and the lock waits until its current buffer has been
    // accepted.
    if (flush) {
        GstEvent* flushStart = gst_event_new_flush_start();
        gst_event_set_seqnum(flushStart, seqnum);
        gst_pad_push_event(self->srcpad, flushStart);
    } else {
        gst_pad_pause_task(self->srcpad);
    }
    GST_PAD_STREAM_LOCK(self->srcpad);

    // Worked out on a copy from the current segment, so that a seek without a flush continues the
    // running time already played.
    GstSegment segment = d.segment;
    gboolean update = FALSE;
    gst_segment_do_seek(&segment, rate, format, flags, startType, static_cast<guint64>(start),
                        stopType, static_cast<guint64>(stop), &update);
    // With no new start, only the rate, the flags or the stop change and the song stays where it
    // is.
    if (startType != GST_SEEK_TYPE_NONE) goToFrame(d, frameAt(d, segment.start));
    // Read back from the song, since it can end before the requested start.
    const GstClockTime landed = timeOfFrame(d, tonvex_get_position(d.song));
    segment.position = landed;
    d.segment = segment;
    d.needSegment = true;
    d.seekSeqnum = seqnum;

    // Downstream refuses data until the flush stops, so this goes before the task starts. TRUE
    // also resets the running time.
    if (flush) {
        GstEvent* flushStop = gst_event_new_flush_stop(TRUE);
        gst_event_set_seqnum(flushStop, seqnum);
        gst_pad_push_event(self->srcpad, flushStop);
    }
    // Pairs with the segment-done message that endSegment posts for such a seek.
    if (flags & GST_SEEK_FLAG_SEGMENT) {
        GstMessage* message = gst_message_new_segment_start(GST_OBJECT(self), GST_FORMAT_TIME,
                                                            static_cast<gint64>(landed));
        gst_message_set_seqnum(message, seqnum);
        gst_element_post_message(GST_ELEMENT(self), message);
    }
    // Started with the lock still held, so loop first runs once everything above is in place.
    gst_pad_start_task(self->srcpad, loop, self, nullptr);
    GST_PAD_STREAM_UNLOCK(self->srcpad);
    return TRUE;
}

// Appends one piece of the file. The buffer belongs to this function, so every path releases it.
GstFlowReturn chain(GstPad*, GstObject* parent, GstBuffer* buffer) {
    auto* self = GST_TONVEX_DEC(parent);
    Decoder& d = decoderOf(self);
    if (d.loaded) {
        gst_buffer_unref(buffer);
        return GST_FLOW_EOS;
    }
    const gsize size = gst_buffer_get_size(buffer);
    // Checked before growing, so the stored file cannot pass the limit.
    if (d.file.size() + size > kMaxFileBytes) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The file is too large to be a music file."),
                          ("more than %zu bytes", kMaxFileBytes));
        return GST_FLOW_ERROR;
    }
    const size_t at = d.file.size();
    d.file.resize(at + size);
    gst_buffer_extract(buffer, 0, d.file.data() + at, size);
    gst_buffer_unref(buffer);
    return GST_FLOW_OK;
}

gboolean sinkEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    auto* self = GST_TONVEX_DEC(parent);
    Decoder& d = decoderOf(self);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_CAPS: {
        GstCaps* caps;
        gst_event_parse_caps(event, &caps);
        // Decides which file name, and with it which loader, openSong uses.
        d.streamFile =
            gst_structure_has_name(gst_caps_get_structure(caps, 0), "audio/x-tonvex-dst");
        // Not passed on: these caps describe the file, and negotiate sends those of the audio.
        gst_event_unref(event);
        return TRUE;
    }
    // The end of the file is where the music starts, so the event is dropped here and the task
    // sends its own end later.
    case GST_EVENT_EOS:
        gst_event_unref(event);
        if (d.loaded) return TRUE;
        if (d.file.empty()) {
            GST_ELEMENT_ERROR(self, STREAM, DECODE, ("The file is empty."), (nullptr));
            return FALSE;
        }
        return load(self);
    // The file's bytes have their own segment and stream start; the music gets its own.
    case GST_EVENT_SEGMENT:
    case GST_EVENT_STREAM_START:
    case GST_EVENT_TAG: gst_event_unref(event); return TRUE;
    default: return gst_pad_event_default(pad, parent, event);
    }
}

gboolean srcEvent(GstPad* pad, GstObject* parent, GstEvent* event) {
    auto* self = GST_TONVEX_DEC(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        // Handled here and not sent upstream, where positions refer to the file's bytes instead of
        // the music.
        const gboolean done = seek(self, event);
        gst_event_unref(event);
        return done;
    }
    return gst_pad_event_default(pad, parent, event);
}

gboolean srcQuery(GstPad* pad, GstObject* parent, GstQuery* query) {
    auto* self = GST_TONVEX_DEC(parent);
    Decoder& d = decoderOf(self);
    switch (GST_QUERY_TYPE(query)) {
    // In time or in frames (GStreamer's default format for audio: samples per channel).
    case GST_QUERY_DURATION: {
        GstFormat format;
        gst_query_parse_duration(query, &format, nullptr);
        if (!d.loaded || (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT)) return FALSE;
        const uint64_t frames = tonvex_get_length(d.song, nullptr);
        gst_query_set_duration(
            query, format,
            static_cast<gint64>(format == GST_FORMAT_TIME ? timeOfFrame(d, frames) : frames));
        return TRUE;
    }
    case GST_QUERY_POSITION: {
        GstFormat format;
        gst_query_parse_position(query, &format, nullptr);
        if (!d.loaded || (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT)) return FALSE;
        // Follows the buffers made for downstream; the library's own position also moves while
        // goToFrame drops frames.
        const GstClockTime at = d.segment.position;
        gst_query_set_position(
            query, format, static_cast<gint64>(format == GST_FORMAT_TIME ? at : frameAt(d, at)));
        return TRUE;
    }
    case GST_QUERY_SEEKING: {
        GstFormat format;
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
        if (format != GST_FORMAT_TIME && format != GST_FORMAT_DEFAULT) return FALSE;
        const uint64_t frames = d.loaded ? tonvex_get_length(d.song, nullptr) : 0;
        // Before loading the answer is not seekable, with -1 for an unknown end. A song of 96000
        // frames at 32000 Hz ends at 3 s, or at 96000 in frames.
        const gint64 end = !d.loaded                   ? -1
                           : format == GST_FORMAT_TIME ? static_cast<gint64>(timeOfFrame(d, frames))
                                                       : static_cast<gint64>(frames);
        gst_query_set_seeking(query, format, d.loaded, 0, end);
        return TRUE;
    }
    default: return gst_pad_query_default(pad, parent, query);
    }
}

GstStateChangeReturn changeState(GstElement* element, GstStateChange transition) {
    auto* self = GST_TONVEX_DEC(element);
    Decoder& d = decoderOf(self);
    // Cleared before the base class activates the pads, so no input can arrive ahead of it.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) closeSong(d);
    const GstStateChangeReturn result =
        GST_ELEMENT_CLASS(gst_tonvex_dec_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) {
        // Waits for the task to finish. It must come before closeSong, which takes away the song
        // that loop is using.
        gst_pad_stop_task(self->srcpad);
        closeSong(d);
    }
    return result;
}

void setProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
    Decoder& d = decoderOf(GST_TONVEX_DEC(object));
    GST_OBJECT_LOCK(object);
    switch (id) {
    case PROP_AMPLIFICATION: d.amplification = g_value_get_uint(value); break;
    case PROP_SOUND_MODEL: d.soundModel = g_value_get_enum(value); break;
    case PROP_LOOPS: d.loops = g_value_get_uint(value); break;
    case PROP_MUTED_VOICES:
        d.mutedVoices = g_value_get_uint(value);
        // Heard while the song plays. The other properties wait for the next openSong, which
        // includes one made by renegotiate.
        if (d.song) tonvex_set_muted_voices(d.song, d.mutedVoices);
        break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
    GST_OBJECT_UNLOCK(object);
}

void getProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
    Decoder& d = decoderOf(GST_TONVEX_DEC(object));
    GST_OBJECT_LOCK(object);
    switch (id) {
    case PROP_AMPLIFICATION: g_value_set_uint(value, d.amplification); break;
    case PROP_SOUND_MODEL: g_value_set_enum(value, d.soundModel); break;
    case PROP_MUTED_VOICES: g_value_set_uint(value, d.mutedVoices); break;
    case PROP_LOOPS: g_value_set_uint(value, d.loops); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
    }
    GST_OBJECT_UNLOCK(object);
}

// Runs when the last reference goes. The base class comes last because it releases the instance
// itself.
void finalize(GObject* object) {
    auto* self = GST_TONVEX_DEC(object);
    closeSong(*self->decoder);
    delete self->decoder;
    G_OBJECT_CLASS(gst_tonvex_dec_parent_class)->finalize(object);
}

} // namespace

static void gst_tonvex_dec_class_init(GstTonvexDecClass* klass) {
    GST_DEBUG_CATEGORY_INIT(tonvex_dec_debug, "tonvexdec", 0, "SNES music decoder");
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->set_property = setProperty;
    object->get_property = getProperty;
    object->finalize = finalize;
    // GObject keeps values outside the declared range from setProperty, so openSong can rely on 1
    // to 8 here. The defaults are not applied at construction, so they must match the initial
    // values in Decoder.
    g_object_class_install_property(
        object, PROP_AMPLIFICATION,
        g_param_spec_uint("amplification", "Amplification",
                          "x1, x2, x4 or x8 (a value between takes the power of two below it); "
                          "2 plays at the console's own level in both sound models; taken "
                          "when a file loads",
                          1, 8, 2,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    g_object_class_install_property(
        object, PROP_MUTED_VOICES,
        g_param_spec_uint("muted-voices", "Muted voices",
                          "Voices left out of the mix, bit n for voice n + 1", 0, 255, 0,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    g_object_class_install_property(
        object, PROP_SOUND_MODEL,
        g_param_spec_enum("sound-model", "Sound model",
                          "How the sound module is made; taken when a file loads", soundModelType(),
                          TONVEX_MODEL_DESIGN,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    g_object_class_install_property(
        object, PROP_LOOPS,
        g_param_spec_uint("loops", "Loops",
                          "0: the song lasts as its tag says; 1 to 9: its intro and that many "
                          "passes of its loop, measured by first playing the song silently, then "
                          "a fade (a song that ends, to its end); the duration follows; taken "
                          "when a file loads",
                          0, 9, 0,
                          static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));

    GstElementClass* element = GST_ELEMENT_CLASS(klass);
    element->change_state = changeState;
    gst_element_class_add_static_pad_template(element, &sink_template);
    gst_element_class_add_static_pad_template(element, &src_template);
    gst_element_class_set_static_metadata(
        element, "SNES music decoder", "Codec/Decoder/Audio",
        "Plays SPC files and DSP stream files by emulating the SNES sound module (Tonvex)",
        "Tonvex developers");
}

static void gst_tonvex_dec_init(GstTonvexDec* self) {
    // Created here for every instance and deleted in finalize.
    self->decoder = new Decoder;
    // Gives the segment a time format and an unset stop before anything is loaded.
    gst_segment_init(&self->decoder->segment, GST_FORMAT_TIME);
    self->sinkpad = gst_pad_new_from_static_template(&sink_template, "sink");
    // With no activation function of its own, the pad works in push mode: upstream calls chain
    // with the file piece by piece.
    gst_pad_set_chain_function(self->sinkpad, chain);
    gst_pad_set_event_function(self->sinkpad, sinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
    self->srcpad = gst_pad_new_from_static_template(&src_template, "src");
    gst_pad_set_event_function(self->srcpad, srcEvent);
    gst_pad_set_query_function(self->srcpad, srcQuery);
    gst_element_add_pad(GST_ELEMENT(self), self->srcpad);
}
