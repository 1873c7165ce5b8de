#include "helpers/PipeWireSandbox.h"

#include "helpers/TestSessionBus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QMutex>
#include <QThread>
#include <QWaitCondition>

#include <pipewire/pipewire.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

int unixSocket(const QString& path, bool listening)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    if (bytes.size() >= qsizetype(sizeof(address.sun_path))) {
        ::close(fd);
        return -1;
    }
    std::memcpy(address.sun_path, bytes.constData(), bytes.size());
    const auto* generic = reinterpret_cast<const sockaddr*>(&address);
    const bool ok = listening ? ::bind(fd, generic, sizeof(address)) == 0 && ::listen(fd, 64) == 0
                              : ::connect(fd, generic, sizeof(address)) == 0;
    if (!ok) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Watches the daemon's registry for a node of a given name, or a bound
// node for running.
struct NodeWatch {
    QByteArray name;
    QMutex mutex;
    QWaitCondition found;
    std::optional<quint32> id;
    bool running = false;
    spa_hook registryListener{};
    spa_hook nodeListener{};
};

void onNodeInfo(void* data, const pw_node_info* info)
{
    auto* watch = static_cast<NodeWatch*>(data);
    if (info->state != PW_NODE_STATE_RUNNING)
        return;
    QMutexLocker lock(&watch->mutex);
    watch->running = true;
    watch->found.wakeAll();
}

const pw_node_events nodeEvents = [] {
    pw_node_events events{};
    events.version = PW_VERSION_NODE_EVENTS;
    events.info = onNodeInfo;
    return events;
}();

void onGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t, const spa_dict* props)
{
    auto* watch = static_cast<NodeWatch*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0 || !props)
        return;
    const char* name = spa_dict_lookup(props, PW_KEY_NODE_NAME);
    if (name && watch->name == name) {
        QMutexLocker lock(&watch->mutex);
        watch->id = id;
        watch->found.wakeAll();
    }
}

const pw_registry_events registryEvents = [] {
    pw_registry_events events{};
    events.version = PW_VERSION_REGISTRY_EVENTS;
    events.global = onGlobal;
    return events;
}();

// A connection of the test's own to the daemon's registry, on a thread loop.
struct RegistryConnection {
    pw_thread_loop* loop = nullptr;
    pw_context* context = nullptr;
    pw_core* core = nullptr;
    pw_registry* registry = nullptr;

    // `listen` runs with the loop locked, once the registry is there.
    template<typename Listen>
    RegistryConnection(int fd, Listen listen)
    {
        static std::once_flag initialised;
        std::call_once(initialised, [] { pw_init(nullptr, nullptr); });
        loop = pw_thread_loop_new("sandbox-watch", nullptr);
        context = pw_context_new(pw_thread_loop_get_loop(loop), nullptr, 0);
        pw_thread_loop_start(loop);
        pw_thread_loop_lock(loop);
        core = fd >= 0 ? pw_context_connect_fd(context, fd, nullptr, 0) : nullptr;
        registry = core ? pw_core_get_registry(core, PW_VERSION_REGISTRY, 0) : nullptr;
        if (registry)
            listen(registry);
        pw_thread_loop_unlock(loop);
    }
    ~RegistryConnection()
    {
        pw_thread_loop_stop(loop);
        if (registry)
            pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
        if (core)
            pw_core_disconnect(core);
        pw_context_destroy(context);
        pw_thread_loop_destroy(loop);
    }
};

} // namespace

PipeWireSandbox::PipeWireSandbox() = default;

PipeWireSandbox::~PipeWireSandbox()
{
    stopProducers();
    for (QProcess* process : {&m_wireplumber, &m_pipewire}) {
        if (process->state() != QProcess::NotRunning) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                process->kill();
                process->waitForFinished(5000);
            }
        }
    }
    m_bus.reset();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
}

QString PipeWireSandbox::socketPath() const { return m_dir.filePath(QStringLiteral("pipewire-0")); }

QProcessEnvironment PipeWireSandbox::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path());
    environment.insert(QStringLiteral("XDG_STATE_HOME"), m_dir.filePath(QStringLiteral("state")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("PIPEWIRE_REMOTE"), socketPath());
    environment.insert(QStringLiteral("GST_REGISTRY"), m_dir.filePath(QStringLiteral("gst-registry.bin")));
    if (!m_busAddress.isEmpty())
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_busAddress);
    environment.remove(QStringLiteral("LISTEN_FDS"));
    environment.remove(QStringLiteral("LISTEN_PID"));
    return environment;
}

bool PipeWireSandbox::spawn(QProcess& process, const QString& program, const QStringList& arguments, int listenFd)
{
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    if (listenFd >= 0) {
        // Socket activation: the socket is descriptor 3 of the daemon, and
        // LISTEN_PID names the daemon itself (the shell execs it).
        process.setChildProcessModifier([listenFd] { ::dup2(listenFd, 3); });
        process.start(QStringLiteral("/bin/sh"),
                      QStringList{QStringLiteral("-c"),
                                  QStringLiteral("LISTEN_PID=$$ LISTEN_FDS=1 LISTEN_FDNAMES=pipewire-0 exec \"$0\" \"$@\""),
                                  program}
                          + arguments);
    } else {
        process.start(program, arguments);
    }
    return process.waitForStarted(10000);
}

bool PipeWireSandbox::start(QString* error)
{
    if (!m_dir.isValid()) {
        *error = QStringLiteral("no temporary folder");
        return false;
    }
    QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // WirePlumber quits without a session bus: one of the sandbox's own, so
    // that it meets nothing of a desktop session the tests may run in.
    m_bus = std::make_unique<TestSessionBus>(m_dir.filePath(QStringLiteral("bus")));
    if (!m_bus->start(environment(), error))
        return false;
    m_busAddress = m_bus->address();
    m_listenFd = unixSocket(socketPath(), true);
    if (m_listenFd < 0) {
        *error = QStringLiteral("cannot listen on ") + socketPath();
        return false;
    }
    if (!spawn(m_pipewire, QStringLiteral("pipewire"), {}, m_listenFd)) {
        *error = QStringLiteral("pipewire does not start: ") + m_pipewire.errorString();
        return false;
    }
    if (!spawn(m_wireplumber, QStringLiteral("wireplumber"), {})) {
        *error = QStringLiteral("wireplumber does not start: ") + m_wireplumber.errorString();
        return false;
    }
    return true;
}

int PipeWireSandbox::connectClient() const { return unixSocket(socketPath(), false); }

QStringList PipeWireSandbox::solidColourSource(const QColor& colour, QSize size, int fps)
{
    const QString caps = QStringLiteral("video/x-raw,format=BGRx,width=%1,height=%2,framerate=%3/1")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(fps);
    const QString argb = QStringLiteral("0x%1").arg(colour.rgba(), 8, 16, QLatin1Char('0'));
    return {QStringLiteral("videotestsrc"), QStringLiteral("pattern=solid-color"),
            QStringLiteral("foreground-color=") + argb, QStringLiteral("is-live=true"), QStringLiteral("!"), caps};
}

std::optional<quint32> PipeWireSandbox::startProducer(const QColor& colour, QSize size, int fps, QString* error)
{
    return startPipeline(solidColourSource(colour, size, fps), error);
}

std::optional<QList<quint32>> PipeWireSandbox::startProducers(const QList<QColor>& colours, QSize size, int fps,
                                                              QString* error)
{
    stopProducers();
    QList<quint32> nodes;
    for (const QColor& colour : colours) {
        const auto node = addPipeline(solidColourSource(colour, size, fps), -1, error);
        if (!node)
            return std::nullopt;
        nodes.append(*node);
    }
    return nodes;
}

std::optional<quint32> PipeWireSandbox::startSilentProducer(QSize size, QString* error)
{
    // The format goes through to the sink, the frames do not.
    return startPipeline(solidColourSource(Qt::black, size, 5)
                             + QStringList{QStringLiteral("!"), QStringLiteral("valve"), QStringLiteral("drop=true"),
                                           QStringLiteral("drop-mode=forward-sticky-events")},
                         error);
}

std::optional<quint32> PipeWireSandbox::startFedProducer(const QColor& colour, QSize size, QString* error)
{
    stopProducers();
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        *error = QStringLiteral("no pipe for the producer");
        return std::nullopt;
    }
    // Room for the first picture before the producer reads.
    ::fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    ::signal(SIGPIPE, SIG_IGN); // a producer gone shows as a failed feed
    {
        const std::lock_guard guard(m_producerMutex);
        m_feed = ends[1];
        m_feedSize = size;
    }
    const auto node = feedFrame(colour)
        ? addPipeline({QStringLiteral("fdsrc"), QStringLiteral("fd=0"), QStringLiteral("!"),
                         QStringLiteral("rawvideoparse"), QStringLiteral("width=%1").arg(size.width()),
                         QStringLiteral("height=%1").arg(size.height()), QStringLiteral("format=bgrx"),
                         QStringLiteral("framerate=0/1"), QStringLiteral("!"), QStringLiteral("video/x-raw,format=BGRx")},
                        ends[0], error)
        : std::nullopt;
    ::close(ends[0]);
    return node;
}

bool PipeWireSandbox::feedFrame(const QColor& colour)
{
    const std::lock_guard guard(m_producerMutex);
    if (m_feed < 0)
        return false;
    QImage picture(m_feedSize, QImage::Format_RGB32);
    picture.fill(colour);
    const char* bytes = reinterpret_cast<const char*>(picture.constBits());
    qsizetype left = picture.sizeInBytes();
    while (left > 0) {
        const ssize_t written = ::write(m_feed, bytes, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        left -= written;
    }
    return true;
}

bool PipeWireSandbox::feedTaken() const
{
    const std::lock_guard guard(m_producerMutex);
    int unread = 0;
    return m_feed >= 0 && ::ioctl(m_feed, FIONREAD, &unread) == 0 && unread == 0;
}

std::optional<quint32> PipeWireSandbox::startPipeline(const QStringList& source, QString* error)
{
    stopProducers();
    return addPipeline(source, -1, error);
}

std::optional<quint32> PipeWireSandbox::addPipeline(const QStringList& source, int input, QString* error)
{
    NodeWatch watch;
    watch.name = QByteArray("ombrix-test-producer-") + QByteArray::number(++m_producerCount);

    // Listen for the node before the producer starts, so it cannot be missed.
    RegistryConnection connection(connectClient(), [&watch](pw_registry* registry) {
        pw_registry_add_listener(registry, &watch.registryListener, &registryEvents, &watch);
    });
    std::optional<quint32> id;
    if (!connection.registry) {
        *error = QStringLiteral("cannot watch the daemon's registry");
    } else {
        const QStringList arguments = QStringList{QStringLiteral("-q")} + source
            + QStringList{QStringLiteral("!"), QStringLiteral("pipewiresink"), QStringLiteral("mode=provide"),
                          QStringLiteral("stream-properties=p,node.name=") + QString::fromLatin1(watch.name)};
        const pid_t producer = spawnProducer(arguments, input);
        if (producer <= 0) {
            *error = QStringLiteral("gst-launch-1.0 does not start");
        } else {
            {
                const std::lock_guard guard(m_producerMutex);
                m_producers.append(producer);
            }
            // Waits for the node, or for the producer or the daemon to die.
            QDeadlineTimer deadline(60000);
            QMutexLocker lock(&watch.mutex);
            while (!watch.id && !deadline.hasExpired() && ::waitpid(producer, nullptr, WNOHANG) == 0
                   && m_pipewire.state() == QProcess::Running)
                watch.found.wait(&watch.mutex, QDeadlineTimer(200));
            id = watch.id;
            if (!id)
                *error = QStringLiteral("the producer's node did not appear");
        }
    }
    return id;
}

bool PipeWireSandbox::waitUntilRunning(quint32 nodeId, int timeoutMs)
{
    NodeWatch watch;
    pw_proxy* node = nullptr;
    RegistryConnection connection(connectClient(), [&](pw_registry* registry) {
        node = static_cast<pw_proxy*>(pw_registry_bind(registry, nodeId, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
        if (node)
            pw_proxy_add_object_listener(node, &watch.nodeListener, &nodeEvents, &watch);
    });
    bool running = false;
    if (node) {
        QDeadlineTimer deadline(timeoutMs);
        QMutexLocker lock(&watch.mutex);
        while (!watch.running && watch.found.wait(&watch.mutex, deadline)) {
        }
        running = watch.running;
    }
    if (node) {
        pw_thread_loop_lock(connection.loop);
        pw_proxy_destroy(node);
        pw_thread_loop_unlock(connection.loop);
    }
    return running;
}

pid_t PipeWireSandbox::spawnProducer(const QStringList& arguments, int input) const
{
    std::vector<QByteArray> argumentBytes{QByteArrayLiteral("gst-launch-1.0")};
    for (const QString& argument : arguments)
        argumentBytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& bytes : argumentBytes)
        argv.push_back(bytes.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> environmentBytes;
    for (const QString& variable : environment().toStringList())
        environmentBytes.push_back(variable.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& bytes : environmentBytes)
        envp.push_back(bytes.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0)
        posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int failed = posix_spawnp(&pid, "gst-launch-1.0", &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return failed ? -1 : pid;
}

bool PipeWireSandbox::showsColour(const QImage& image, const QColor& colour, int tolerance)
{
    if (image.isNull())
        return false;
    for (const QPoint point : {QPoint(2, 2), QPoint(image.width() / 2, image.height() / 2),
                               QPoint(image.width() - 3, image.height() - 3)}) {
        const QColor seen = image.pixelColor(point);
        if (std::abs(seen.red() - colour.red()) > tolerance || std::abs(seen.green() - colour.green()) > tolerance
            || std::abs(seen.blue() - colour.blue()) > tolerance)
            return false;
    }
    return true;
}

void PipeWireSandbox::stopProducers()
{
    QList<pid_t> producers;
    {
        const std::lock_guard guard(m_producerMutex);
        producers.swap(m_producers);
        if (m_feed >= 0)
            ::close(m_feed);
        m_feed = -1;
    }
    for (const pid_t producer : producers)
        ::kill(producer, SIGTERM);
    QDeadlineTimer deadline(5000);
    for (const pid_t producer : producers) {
        while (::waitpid(producer, nullptr, WNOHANG) == 0) {
            if (deadline.hasExpired()) {
                ::kill(producer, SIGKILL);
                ::waitpid(producer, nullptr, 0);
                break;
            }
            QThread::msleep(10);
        }
    }
}
