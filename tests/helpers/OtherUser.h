#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

// Acting as another user, for tests that run as root (others skip).
namespace OtherUser {

constexpr uid_t kUid = 65534;

// Whether this process may act as another user.
bool isAvailable();

// Starts the socket_peer test program as the other user, from a copy in
// `dir` that the other user can run.
void startSocketPeer(QProcess& process, const QTemporaryDir& dir, const QStringList& arguments);

// Lets other users through the folders (not into them).
void openForTraversal(const QStringList& folders);

} // namespace OtherUser
