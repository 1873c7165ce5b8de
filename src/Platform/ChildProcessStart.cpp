#include "Platform/ChildProcessStart.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>
#include <pthread.h>
#include <spawn.h>
#include <unistd.h>

namespace {

std::atomic<bool> g_applied{false};
sigset_t g_starterMask;
sigset_t g_ignoredAtStart;
pid_t g_processId = 0;

using Execve = int (*)(const char*, char* const[], char* const[]);
using Execv = int (*)(const char*, char* const[]);
using Fexecve = int (*)(int, char* const[], char* const[]);
using Execveat = int (*)(int, const char*, char* const[], char* const[], int);
using Spawn = int (*)(pid_t*, const char*, const posix_spawn_file_actions_t*, const posix_spawnattr_t*, char* const[],
                      char* const[]);

// The C library's own functions, found as the program loads: a child may
// call them before exec, where looking them up (the loader's locks) is not
// safe.
struct CLibrary {
    Execve execve = nullptr;
    Execv execv = nullptr;
    Execv execvp = nullptr;
    Execve execvpe = nullptr;
    Fexecve fexecve = nullptr;
    Execveat execveat = nullptr;
    Spawn posixSpawn = nullptr;
    Spawn posixSpawnp = nullptr;
};
CLibrary g_c;

template <typename Function>
Function next(const char* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void findTheCLibrary()
{
    g_c.execve = next<Execve>("execve");
    g_c.execv = next<Execv>("execv");
    g_c.execvp = next<Execv>("execvp");
    g_c.execvpe = next<Execve>("execvpe");
    g_c.fexecve = next<Fexecve>("fexecve");
    g_c.execveat = next<Execveat>("execveat");
    g_c.posixSpawn = next<Spawn>("posix_spawn");
    g_c.posixSpawnp = next<Spawn>("posix_spawnp");
}

bool isIgnored(int number)
{
    struct sigaction action{};
    return ::sigaction(number, nullptr, &action) == 0 && action.sa_handler == SIG_IGN;
}

// Before main(), before any thread of the program: how the process was started.
__attribute__((constructor)) void readTheStart()
{
    ::pthread_sigmask(SIG_BLOCK, nullptr, &g_starterMask);
    sigemptyset(&g_ignoredAtStart);
    for (int number = 1; number < NSIG; ++number) {
        if (isIgnored(number))
            sigaddset(&g_ignoredAtStart, number);
    }
    g_processId = ::getpid();
    findTheCLibrary();
}

// The mask with every signal the process was started without blocking taken out.
sigset_t withoutWhatTheStarterLeftUnblocked(sigset_t mask)
{
    for (int number = 1; number < NSIG; ++number) {
        if (sigismember(&mask, number) == 1 && sigismember(&g_starterMask, number) != 1)
            sigdelset(&mask, number);
    }
    return mask;
}

// SIGPIPE, when the process ignores it for itself (a write to a closed
// socket fails instead) and was not started so: a program that writes to a
// closed pipe ends, as it expects.
bool pipeIgnoredSinceTheStart()
{
    return sigismember(&g_ignoredAtStart, SIGPIPE) != 1 && isIgnored(SIGPIPE);
}

// Just before exec, in the thread that execs: system calls only (a child of
// vfork shares this process's memory). In a child, every signal this process
// catches goes back to its default (exec would reset those anyway) before
// any is unblocked: a signal that comes before the exec must not run this
// process's handler in the child, on memory it may share with it; and SIGPIPE
// goes back to its default. In the process itself (a thread of it execs),
// nothing process-wide changes: its other threads still run. Returns the
// mask to put back when exec fails.
sigset_t startAsTheStarterDid()
{
    sigset_t current;
    ::pthread_sigmask(SIG_BLOCK, nullptr, &current);
    if (!g_applied)
        return current;
    if (::getpid() != g_processId) {
        const bool pipeToDefault = pipeIgnoredSinceTheStart();
        for (int number = 1; number < NSIG; ++number) {
            struct sigaction action{};
            if (::sigaction(number, nullptr, &action) != 0 || action.sa_handler == SIG_DFL)
                continue;
            if (action.sa_handler == SIG_IGN && !(number == SIGPIPE && pipeToDefault))
                continue;
            action.sa_handler = SIG_DFL;
            action.sa_flags = 0;
            ::sigaction(number, &action, nullptr);
        }
    }
    const sigset_t wanted = withoutWhatTheStarterLeftUnblocked(current);
    ::pthread_sigmask(SIG_SETMASK, &wanted, nullptr);
    return current;
}

void putBack(const sigset_t& mask)
{
    const int saved = errno;
    ::pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    errno = saved;
}

// An exec function of the C library, the new program started as the rule says.
template <typename Exec, typename... Arguments>
int startThrough(Exec exec, Arguments... arguments)
{
    if (!exec) {
        errno = ENOSYS;
        return -1;
    }
    const sigset_t mask = startAsTheStarterDid();
    const int result = exec(arguments...);
    putBack(mask);
    return result;
}

// posix_spawn's attributes with the same rule: the child's mask (the one
// asked for, else the calling thread's) without what the process was started
// without blocking, and SIGPIPE back at its default. (The C library's child
// puts every caught signal back to its default itself.)
// The attributes are plain values in the C library (initialising and
// destroying them allocate nothing), so a copy is one.
posix_spawnattr_t asTheStarterDid(const posix_spawnattr_t* asked)
{
    posix_spawnattr_t attributes;
    if (asked)
        attributes = *asked;
    else
        posix_spawnattr_init(&attributes);
    if (!g_applied)
        return attributes;
    short flags = 0;
    posix_spawnattr_getflags(&attributes, &flags);
    sigset_t mask;
    if (flags & POSIX_SPAWN_SETSIGMASK)
        posix_spawnattr_getsigmask(&attributes, &mask);
    else
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    mask = withoutWhatTheStarterLeftUnblocked(mask);
    sigset_t defaults;
    if (flags & POSIX_SPAWN_SETSIGDEF)
        posix_spawnattr_getsigdefault(&attributes, &defaults);
    else
        sigemptyset(&defaults);
    if (pipeIgnoredSinceTheStart())
        sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &mask);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
    return attributes;
}

// How many arguments execl and its kin were given before their null.
int countUpToTheNull(const char* first, va_list& rest)
{
    if (!first)
        return 0;
    int count = 1;
    while (va_arg(rest, char*) != nullptr)
        ++count;
    return count;
}

// Their arguments, up to the null, as the vector forms take them: `start`
// gets them, with what follows the null still to be read from `rest`.
template <typename Start>
int startListed(const char* first, va_list& rest, Start start)
{
    va_list counting;
    va_copy(counting, rest);
    const int count = countUpToTheNull(first, counting);
    va_end(counting);
    char* argv[count + 1];
    argv[0] = const_cast<char*>(first);
    for (int i = 1; i <= count; ++i)
        argv[i] = va_arg(rest, char*);
    return start(argv, rest);
}

} // namespace

namespace ChildProcessStart {

void startEveryProgramAsThisOneStarted() { g_applied = true; }

bool ignoredAtStart(int number) { return sigismember(&g_ignoredAtStart, number) == 1; }

} // namespace ChildProcessStart

// The C library's entry points, in front of its own.
extern "C" {

int execve(const char* path, char* const argv[], char* const envp[]) noexcept
{
    return startThrough(g_c.execve, path, argv, envp);
}

int execv(const char* path, char* const argv[]) noexcept { return startThrough(g_c.execv, path, argv); }

int execvp(const char* file, char* const argv[]) noexcept { return startThrough(g_c.execvp, file, argv); }

int execvpe(const char* file, char* const argv[], char* const envp[]) noexcept
{
    return startThrough(g_c.execvpe, file, argv, envp);
}

int fexecve(int fd, char* const argv[], char* const envp[]) noexcept
{
    return startThrough(g_c.fexecve, fd, argv, envp);
}

int execveat(int fd, const char* path, char* const argv[], char* const envp[], int flags) noexcept
{
    return startThrough(g_c.execveat, fd, path, argv, envp, flags);
}

// The list forms, as the C library has them: the arguments up to their null
// (and for execle the environment after it) go to the vector forms above.
int execl(const char* path, const char* arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    const int result = startListed(arg, rest, [path](char** argv, va_list&) { return execv(path, argv); });
    va_end(rest);
    return result;
}

int execlp(const char* file, const char* arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    const int result = startListed(arg, rest, [file](char** argv, va_list&) { return execvp(file, argv); });
    va_end(rest);
    return result;
}

int execle(const char* path, const char* arg, ...) noexcept
{
    va_list rest;
    va_start(rest, arg);
    // With no argument at all, `arg` is the null and the environment follows.
    const int result = startListed(arg, rest, [path](char** argv, va_list& after) {
        return execve(path, argv, va_arg(after, char* const*));
    });
    va_end(rest);
    return result;
}

int posix_spawn(pid_t* pid, const char* path, const posix_spawn_file_actions_t* actions,
                const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
    if (!g_c.posixSpawn)
        return ENOSYS;
    const posix_spawnattr_t own = asTheStarterDid(attributes);
    return g_c.posixSpawn(pid, path, actions, &own, argv, envp);
}

int posix_spawnp(pid_t* pid, const char* file, const posix_spawn_file_actions_t* actions,
                 const posix_spawnattr_t* attributes, char* const argv[], char* const envp[])
{
    if (!g_c.posixSpawnp)
        return ENOSYS;
    const posix_spawnattr_t own = asTheStarterDid(attributes);
    return g_c.posixSpawnp(pid, file, actions, &own, argv, envp);
}

} // extern "C"
