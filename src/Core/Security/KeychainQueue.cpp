#include "Core/Security/KeychainQueue.h"

#include "Platform/ApplicationQuit.h"
#include "Platform/SerialQueue.h"

namespace {

// Never destroyed: destroying it would wait at quit for jobs a silent Secret
// Service keeps waiting. The quit waits for them within its bound (once it
// has begun, a request to the Secret Service ends at once).
SerialQueue& queue()
{
    static SerialQueue* shared = [] {
        auto* created = new SerialQueue(QStringLiteral("com.kelvane.ombrix.keychain-requests"),
                                        QualityOfService::UserInitiated);
        ApplicationQuit::addQueue(QStringLiteral("the keyring requests"), *created);
        return created;
    }();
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
