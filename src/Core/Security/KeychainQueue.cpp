#include "Core/Security/KeychainQueue.h"

#include "Platform/SerialQueue.h"

namespace {

// Never destroyed: destroying it would wait at quit for jobs a silent Secret
// Service keeps waiting.
SerialQueue& queue()
{
    static SerialQueue* shared = new SerialQueue(QStringLiteral("com.kelvane.ombrix.keychain-requests"),
                                                 QualityOfService::UserInitiated);
    return *shared;
}

} // namespace

namespace KeychainQueue {

void async(std::function<void()> work)
{
    queue().async(std::move(work));
}

void waitUntilIdle()
{
    queue().waitUntilIdle();
}

} // namespace KeychainQueue
