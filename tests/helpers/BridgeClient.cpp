#include "helpers/BridgeClient.h"

#include "Platform/UnixSocket.h"

std::future<BridgeExchange> bridgeExchange(const QString& socketFile, QByteArray bytes, bool endSending, int timeoutMs)
{
    return std::async(std::launch::async, [socketFile, bytes, endSending, timeoutMs] {
        const UnixSocket::Exchange e =
            UnixSocket::exchange(socketFile, bytes, std::chrono::milliseconds(timeoutMs), endSending);
        return BridgeExchange{e.connected, e.reply, e.closed};
    });
}
