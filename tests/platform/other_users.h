// Other local users for the tests of what users share on a lock: forked
// children that give up root for an unprivileged uid. Only root can start
// them; a test that needs them skips without.
#ifndef VELKOR_TESTS_PLATFORM_OTHER_USERS_H
#define VELKOR_TESTS_PLATFORM_OTHER_USERS_H

#include "child_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

// Plays the attacker: "nobody".
constexpr uid_t kAttacker = 65534;
// An ordinary user beside root, for the cases root's own rights would hide.
constexpr uid_t kOtherUser = 65533;

// In a child: drops root for `uid` (and the group of that number) for good.
inline bool become_user(uid_t uid) {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(uid, uid, uid) == 0 && ::setresuid(uid, uid, uid) == 0;
}

// Whether this process can start children as other users (tried once).
inline bool can_become_other_users() {
    static const bool can = [] {
        ChildProcess probe([] { return become_user(kAttacker) ? 0 : 1; });
        return probe.wait() == 0;
    }();
    return can;
}

#define SKIP_WITHOUT_OTHER_USERS()                                                                           \
    do {                                                                                                     \
        if (!can_become_other_users())                                                                       \
            GTEST_SKIP() << "cannot run children as other users (needs root): the case is not tried";        \
    } while (0)

// A forked child that runs `body` as `uid`; it exits with 125 when it cannot become that user.
class ChildAsUser : public ChildProcess {
public:
    ChildAsUser(uid_t uid, const std::function<int()> &body)
        : ChildProcess([uid, &body] { return become_user(uid) ? body() : 125; }) {}
};

// Makes `path` a directory of `uid` with exactly `mode`.
inline void make_directory_of(const std::filesystem::path &path, uid_t uid, mode_t mode) {
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0) << path;
    ASSERT_EQ(::chown(path.c_str(), uid, uid), 0) << path;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

#endif
