#include "Platform/PipeWireStream.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QWaitCondition>
#include <QDeadlineTimer>

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/param/buffers.h>
#include <spa/pod/builder.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <mutex>

// Its debug lines (the late messages PipeWire answers at the end of every
// cast) only when asked for (QT_LOGGING_RULES="ombrix.pipewire.debug=true").
Q_LOGGING_CATEGORY(lcPipeWire, "ombrix.pipewire", QtInfoMsg)

struct PipeWireStream::Impl {
    std::shared_ptr<PipeWireConnection> connection; // outlives what follows
    pw_thread_loop* loop = nullptr;                 // the connection's
    pw_stream* stream = nullptr;
    spa_hook streamListener{};

    // Guarded by the loop's lock, which PipeWire's thread holds while it
    // calls back.
    struct Held {
        pw_buffer* buffer = nullptr; // the newest readable frame, dequeued
        const uchar* bits = nullptr;
        QSize size;
        int stride = 0;
        QImage::Format format = QImage::Format_Invalid;
        bool looked = true; // compared with `frame` since it came
    } held;
    QImage frame; // the picture the last capture took
    quint64 changes = 0;

    mutable QMutex mutex; // guards what follows; taken inside the loop's lock, never around it
    mutable QWaitCondition frameArrived;
    State state = State::connecting;
    QSize size;
    QImage::Format format = QImage::Format_Invalid;
    quint64 frames = 0;
    quint64 copies = 0;

    void setState(State to)
    {
        QMutexLocker lock(&mutex);
        if (state == State::ended)
            return;
        state = to;
        frameArrived.wakeAll();
    }

    // Makes `frame` the held buffer's picture, copying it when its pixels
    // differ. Under the loop's lock.
    void takeHeldLocked()
    {
        if (held.looked)
            return;
        held.looked = true;
        if (frame.size() == held.size && frame.format() == held.format) {
            const qsizetype rowBytes = qsizetype(held.size.width()) * 4;
            bool same = true;
            for (int y = 0; same && y < held.size.height(); ++y)
                same = std::memcmp(frame.constScanLine(y), held.bits + qsizetype(y) * held.stride, rowBytes) == 0;
            if (same)
                return;
        }
        frame = QImage(held.bits, held.size.width(), held.size.height(), held.stride, held.format).copy();
        ++changes;
        QMutexLocker lock(&mutex);
        ++copies;
    }

    ~Impl();
};

struct PipeWireConnection::Impl {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    spa_hook coreListener{};
    // Under the loop's lock.
    std::vector<PipeWireStream::Impl*> streams;
    bool lost = false;

    // The connection is gone: so is every stream on it. Under the loop's lock.
    void endStreamsLocked()
    {
        lost = true;
        for (PipeWireStream::Impl* stream : streams)
            stream->setState(PipeWireStream::State::ended);
    }

    ~Impl()
    {
        // Its streams are gone: they hold the connection.
        if (loop)
            pw_thread_loop_stop(loop);
        if (core)
            pw_core_disconnect(core);
        if (context)
            pw_context_destroy(context);
        if (loop)
            pw_thread_loop_destroy(loop);
    }
};

PipeWireStream::Impl::~Impl()
{
    if (!loop)
        return;
    // PipeWire's thread calls back under the lock only: the held buffer is
    // freed with the stream's others.
    pw_thread_loop_lock(loop);
    std::erase(connection->d->streams, this);
    held = {};
    if (stream)
        pw_stream_destroy(stream);
    pw_thread_loop_unlock(loop);
}

namespace {

QImage::Format imageFormat(uint32_t videoFormat)
{
    switch (videoFormat) {
    case SPA_VIDEO_FORMAT_BGRx: return QImage::Format_RGB32;
    case SPA_VIDEO_FORMAT_BGRA: return QImage::Format_ARGB32;
    case SPA_VIDEO_FORMAT_RGBx: return QImage::Format_RGBX8888;
    case SPA_VIDEO_FORMAT_RGBA: return QImage::Format_RGBA8888;
    default: return QImage::Format_Invalid;
    }
}

void onCoreError(void* data, uint32_t id, int, int res, const char* message)
{
    auto* d = static_cast<PipeWireConnection::Impl*>(data);
    if (id == PW_ID_CORE && res == -ENOENT) {
        // A message of a stream reached PipeWire after it had taken the
        // stream's node away (its source ended): the stream hears of its end
        // itself, and the connection goes on.
        qCDebug(lcPipeWire, "[PipeWire] A late message: %s", message);
        return;
    }
    qCWarning(lcPipeWire, "[PipeWire] Error on %u: %s (%d)", id, message, res);
    if (id == PW_ID_CORE)
        d->endStreamsLocked();
}

void onStateChanged(void* data, pw_stream_state, pw_stream_state state, const char* error)
{
    auto* d = static_cast<PipeWireStream::Impl*>(data);
    switch (state) {
    case PW_STREAM_STATE_ERROR:
        qCWarning(lcPipeWire, "[PipeWire] The stream failed: %s", error ? error : "");
        d->setState(PipeWireStream::State::ended);
        break;
    case PW_STREAM_STATE_UNCONNECTED:
        d->setState(PipeWireStream::State::ended);
        break;
    case PW_STREAM_STATE_STREAMING:
        d->setState(PipeWireStream::State::streaming);
        break;
    default:
        break;
    }
}

void onParamChanged(void* data, uint32_t id, const spa_pod* param)
{
    auto* d = static_cast<PipeWireStream::Impl*>(data);
    if (!param || id != SPA_PARAM_Format)
        return;
    spa_video_info_raw info{};
    if (spa_format_video_raw_parse(param, &info) < 0)
        return;
    {
        QMutexLocker lock(&d->mutex);
        d->size = QSize(int(info.size.width), int(info.size.height));
        d->format = imageFormat(info.format);
    }
    // Buffers this process can read: memory or descriptors it maps, each
    // holding a whole frame (a producer that sizes them itself may size them
    // for another format than the one agreed). At least three: the stream
    // holds one between captures, and the producer fills the others.
    const int stride = int(info.size.width) * 4;
    const int frameBytes = stride * int(info.size.height);
    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const int types = (1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd) | (1 << SPA_DATA_DmaBuf);
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 3, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1), SPA_PARAM_BUFFERS_size,
        SPA_POD_Int(frameBytes), SPA_PARAM_BUFFERS_stride, SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int(types)));
    pw_stream_update_params(d->stream, params, 1);
}

// Keeps the newest frame in its buffer; nothing is copied here. The stream
// is never paused between captures instead: a compositor that sends frames
// only on change need not send one on resuming, and a change made while it
// was paused would be lost.
void onProcess(void* data)
{
    auto* d = static_cast<PipeWireStream::Impl*>(data);
    pw_buffer* newest = nullptr;
    // Only the newest waiting buffer matters; older ones go straight back.
    while (pw_buffer* b = pw_stream_dequeue_buffer(d->stream)) {
        if (newest)
            pw_stream_queue_buffer(d->stream, newest);
        newest = b;
    }
    if (!newest)
        return;
    const spa_buffer* buffer = newest->buffer;
    const spa_data& plane = buffer->datas[0];
    QSize size;
    QImage::Format format;
    {
        QMutexLocker lock(&d->mutex);
        size = d->size;
        format = d->format;
    }
    const spa_chunk* chunk = plane.chunk;
    const bool readable = plane.data && chunk && chunk->size > 0 && !(chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)
        && format != QImage::Format_Invalid && !size.isEmpty();
    const int stride = readable && chunk->stride > 0 ? chunk->stride : size.width() * 4;
    if (!readable || stride < size.width() * 4
        || qint64(chunk->offset) + qint64(stride) * size.height() > qint64(plane.maxsize)) {
        pw_stream_queue_buffer(d->stream, newest);
        return;
    }
    if (d->held.buffer)
        pw_stream_queue_buffer(d->stream, d->held.buffer);
    d->held = {newest, static_cast<const uchar*>(plane.data) + chunk->offset, size, stride, format, false};
    QMutexLocker lock(&d->mutex);
    ++d->frames;
    d->frameArrived.wakeAll();
}

// A buffer the stream takes back (new format, end of the stream): the held
// frame is taken first, so the latest picture stays.
void onRemoveBuffer(void* data, pw_buffer* buffer)
{
    auto* d = static_cast<PipeWireStream::Impl*>(data);
    if (buffer != d->held.buffer)
        return;
    d->takeHeldLocked();
    d->held = {};
}

const pw_core_events coreEvents = [] {
    pw_core_events events{};
    events.version = PW_VERSION_CORE_EVENTS;
    events.error = onCoreError;
    return events;
}();

const pw_stream_events streamEvents = [] {
    pw_stream_events events{};
    events.version = PW_VERSION_STREAM_EVENTS;
    events.state_changed = onStateChanged;
    events.param_changed = onParamChanged;
    events.process = onProcess;
    events.remove_buffer = onRemoveBuffer;
    return events;
}();

} // namespace

std::shared_ptr<PipeWireConnection> PipeWireConnection::open(int remoteFd)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { pw_init(nullptr, nullptr); });

    auto d = std::make_unique<Impl>();
    d->loop = pw_thread_loop_new("ombrix-pipewire", nullptr);
    if (!d->loop) {
        ::close(remoteFd);
        return nullptr;
    }
    d->context = pw_context_new(pw_thread_loop_get_loop(d->loop), nullptr, 0);
    if (!d->context || pw_thread_loop_start(d->loop) < 0) {
        ::close(remoteFd);
        return nullptr;
    }
    pw_thread_loop_lock(d->loop);
    d->core = pw_context_connect_fd(d->context, remoteFd, nullptr, 0); // owns the descriptor from here
    if (!d->core) {
        pw_thread_loop_unlock(d->loop);
        qCWarning(lcPipeWire, "[PipeWire] The remote given by the portal cannot be reached");
        return nullptr;
    }
    pw_core_add_listener(d->core, &d->coreListener, &coreEvents, d.get());
    pw_thread_loop_unlock(d->loop);
    return std::shared_ptr<PipeWireConnection>(new PipeWireConnection(std::move(d)));
}

PipeWireConnection::PipeWireConnection(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

PipeWireConnection::~PipeWireConnection() = default;

std::unique_ptr<PipeWireStream> PipeWireStream::open(std::shared_ptr<PipeWireConnection> connection, quint32 nodeId)
{
    if (!connection)
        return nullptr;
    auto d = std::make_unique<Impl>();
    d->loop = connection->d->loop;
    d->connection = std::move(connection);
    PipeWireConnection::Impl& remote = *d->connection->d;

    pw_thread_loop_lock(d->loop);
    d->stream = pw_stream_new(remote.core, "Ombrix screen capture",
                              // Never moved to another source when the shared one goes.
                              pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                                                PW_KEY_MEDIA_ROLE, "Screen", PW_KEY_NODE_DONT_RECONNECT, "true",
                                                nullptr));
    if (!d->stream) {
        pw_thread_loop_unlock(d->loop);
        return nullptr;
    }
    pw_stream_add_listener(d->stream, &d->streamListener, &streamEvents, d.get());

    uint8_t buffer[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    spa_rectangle defaultSize{1920, 1080}, minSize{1, 1}, maxSize{16384, 16384};
    spa_fraction defaultRate{0, 1}, minRate{0, 1}, maxRate{1000, 1};
    const spa_pod* params[1];
    params[0] = static_cast<const spa_pod*>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRA,
                               SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&defaultSize, &minSize, &maxSize),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&defaultRate, &minRate, &maxRate)));
    const int connected = pw_stream_connect(
        d->stream, PW_DIRECTION_INPUT, nodeId,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS), params, 1);
    if (connected >= 0) {
        remote.streams.push_back(d.get());
        if (remote.lost)
            d->setState(State::ended);
    }
    pw_thread_loop_unlock(d->loop);
    if (connected < 0) {
        qCWarning(lcPipeWire, "[PipeWire] Cannot connect to node %u", nodeId);
        return nullptr;
    }
    return std::unique_ptr<PipeWireStream>(new PipeWireStream(std::move(d)));
}

PipeWireStream::PipeWireStream(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}

PipeWireStream::~PipeWireStream() = default;

PipeWireStream::State PipeWireStream::state() const
{
    QMutexLocker lock(&d->mutex);
    return d->state;
}

QImage PipeWireStream::latestFrame() const
{
    pw_thread_loop_lock(d->loop);
    d->takeHeldLocked();
    QImage frame = d->frame;
    pw_thread_loop_unlock(d->loop);
    return frame;
}

quint64 PipeWireStream::changes() const
{
    pw_thread_loop_lock(d->loop);
    d->takeHeldLocked();
    const quint64 changes = d->changes;
    pw_thread_loop_unlock(d->loop);
    return changes;
}

bool PipeWireStream::waitForFirstFrame(int timeoutMs) const
{
    QDeadlineTimer deadline(timeoutMs);
    QMutexLocker lock(&d->mutex);
    while (d->frames == 0 && d->state != State::ended)
        if (!d->frameArrived.wait(&d->mutex, deadline))
            break;
    return d->frames > 0;
}

QSize PipeWireStream::frameSize() const
{
    QMutexLocker lock(&d->mutex);
    return d->size;
}

quint64 PipeWireStream::framesReceived() const
{
    QMutexLocker lock(&d->mutex);
    return d->frames;
}

quint64 PipeWireStream::framesCopied() const
{
    QMutexLocker lock(&d->mutex);
    return d->copies;
}
