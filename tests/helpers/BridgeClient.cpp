#include "helpers/BridgeClient.h"

#include <QDeadlineTimer>
#include <QFile>

#include <cstring>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

std::future<BridgeExchange> bridgeExchange(const QString& socketFile, QByteArray bytes, bool endSending, int timeoutMs)
{
    const QByteArray path = QFile::encodeName(socketFile);
    return std::async(std::launch::async, [path, bytes, endSending, timeoutMs] {
        BridgeExchange exchange;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()) + 1);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            return exchange;
        }
        exchange.connected = true;
        qsizetype written = 0;
        while (written < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.constData() + written, size_t(bytes.size() - written), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            written += n;
        }
        if (endSending)
            ::shutdown(fd, SHUT_WR);
        QDeadlineTimer deadline(timeoutMs);
        while (!deadline.hasExpired()) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, int(deadline.remainingTime())) <= 0)
                break;
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof(chunk), 0);
            if (n <= 0) {
                exchange.closed = true; // EOF, or a reset by the server
                break;
            }
            exchange.reply.append(chunk, n);
        }
        ::close(fd);
        return exchange;
    });
}
