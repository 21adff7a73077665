// Linked into executables built with the thread sanitizer, and into no other.
//
// Qt starts a child process with clone(CLONE_VM | CLONE_VFORK): the child runs in the parent's memory, on the
// calling thread's thread-local state, until it calls exec. The sanitizer's clone handler takes every clone that
// is not a thread for a fork and, in the child, turns off its checks of the calling thread, as it does after any
// fork of a process with threads. Sharing the parent's memory, the child turns them off in the parent too, for
// good: from the first program started on, that thread's locks are no longer seen, and every hand-over it makes
// through a mutex (a task queued on a serial queue, a line given to the log) reads as a race.
//
// Defined in the executable, this clone is found before the sanitizer's. It hands such a clone on as an ordinary
// fork, the way the sanitizer itself treats vfork: the child gets a copy of the memory and the parent's state is
// left alone. Qt's child code does not rely on the shared memory; it is the same code Qt runs after a plain fork
// where the kernel lacks process descriptors.
#include <dlfcn.h>
#include <sched.h>
#include <sys/types.h>

#include <cstdarg>

extern "C" int clone(int (*function)(void*), void* stack, int flags, void* argument, ...)
{
    va_list rest;
    va_start(rest, argument);
    auto* parentTid = va_arg(rest, pid_t*);
    void* tls = va_arg(rest, void*);
    auto* childTid = va_arg(rest, pid_t*);
    va_end(rest);
    using Clone = int (*)(int (*)(void*), void*, int, void*, pid_t*, void*, pid_t*);
    static const auto next = reinterpret_cast<Clone>(dlsym(RTLD_NEXT, "clone"));
    if ((flags & CLONE_VM) && (flags & CLONE_VFORK) && !(flags & CLONE_THREAD))
        flags &= ~(CLONE_VM | CLONE_VFORK);
    return next(function, stack, flags, argument, parentTid, tls, childTid);
}
