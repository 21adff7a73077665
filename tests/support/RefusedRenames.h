#pragma once

// A file system that cannot rename without replacing (NFS, many FUSE mounts) answers such a rename with EINVAL;
// some refuse hard links too. This makes the calling process's own system calls answer so, for a test that runs
// in a process of its own (a death test's child).
#include <cerrno>
#include <cstddef>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

namespace tolva::test {

enum class Links { kept, refused };

/// True when the refusal is in place.
inline bool refuseRenamesWithoutReplace(Links links)
{
    constexpr unsigned nr = offsetof(struct seccomp_data, nr);
    constexpr unsigned flags = offsetof(struct seccomp_data, args[4]); // the low half, on a little-endian machine
    const unsigned linkAnswer =
        links == Links::refused ? SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA) : SECCOMP_RET_ALLOW;
    sock_filter program[] = {
        /* 0 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr),
        /* 1 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_renameat2, 0, 3),
        /* 2 */ BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags),
        /* 3 */ BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, RENAME_NOREPLACE, 0, 3),
        /* 4 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        /* 5 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_link, 2, 0),
        /* 6 */ BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_linkat, 1, 0),
        /* 7 */ BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        /* 8 */ BPF_STMT(BPF_RET | BPF_K, linkAnswer),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filter) == 0;
}

} // namespace tolva::test
