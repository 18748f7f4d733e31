#include "storage/sim_kept_locks.h"

#include "storage/sim_together.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <vector>

namespace vksim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kMostKept = 64;
constexpr size_t kMostClosers = 32;

class KeptLocks {
public:
    static KeptLocks &instance() {
        // Never destroyed: threads may still close locks while the process exits.
        static KeptLocks *const kept = [] {
            auto *created = new KeptLocks;
            pthread_atfork(before_fork, after_fork_in_parent, after_fork_in_child);
            std::atexit(at_exit);
            return created;
        }();
        return *kept;
    }

    std::unique_ptr<OpenLock> take(const std::string &stored, const FileId &file) {
        Closing closing;
        std::unique_ptr<OpenLock> found;
        const std::lock_guard<std::mutex> guard(mutex_);
        let_go_of_inherited(closing);
        close_expired(Clock::now(), closing);
        for (Kept &kept : kept_) {
            if (kept.lock->stored() != stored) {
                continue;
            }
            if (!found && kept.lock->leads_to(file)) {
                found = std::move(kept.lock);
            } else {
                closing.push_back(std::move(kept.lock));
            }
        }
        erase_taken();
        return found;
    }

    void keep(std::unique_ptr<OpenLock> lock) {
        Closing closing;
        const std::lock_guard<std::mutex> guard(mutex_);
        let_go_of_inherited(closing);
        close_expired(Clock::now(), closing);
        if (exiting_ || keeping_time_.count() <= 0) {
            closing.push_back(std::move(lock));
            return;
        }
        kept_.push_back(Kept{std::move(lock), Clock::now()});
        if (kept_.size() > kMostKept) {
            closing.push_back(std::move(kept_.front().lock));
            kept_.erase(kept_.begin());
        }
    }

    // Connections kept longer than `time` already close before it returns.
    void set_keeping_time(std::chrono::milliseconds time) {
        Closing closing;
        const std::lock_guard<std::mutex> guard(mutex_);
        keeping_time_ = time;
        close_expired(Clock::now(), closing);
    }

private:
    struct Kept {
        std::unique_ptr<OpenLock> lock;
        Clock::time_point since;
    };
    // Connections on their way out. Declared before the guard, so that they
    // close after the mutex is let go: a close may fold a WAL back into its file.
    using Closing = std::vector<std::unique_ptr<OpenLock>>;

    // SQLite shares what it knows of a file's locks between the connections of
    // a process, and what a child inherited describes its parent's locks, not
    // the child's: a new connection beside them would think it held locks it
    // does not. So a child closes every inherited connection first, which
    // leaves its parent's locks alone (they are the parent's own).
    void let_go_of_inherited(Closing &closing) {
        if (!inherited_) {
            return;
        }
        for (Kept &kept : kept_) {
            closing.push_back(std::move(kept.lock));
        }
        kept_.clear();
        inherited_ = false;
    }

    void erase_taken() {
        kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [](const Kept &kept) { return !kept.lock; }),
                    kept_.end());
    }

    void close_expired(Clock::time_point now, Closing &closing) {
        while (!kept_.empty() && now - kept_.front().since >= keeping_time_) {
            closing.push_back(std::move(kept_.front().lock));
            kept_.erase(kept_.begin());
        }
    }

    static void before_fork() { instance().mutex_.lock(); }
    static void after_fork_in_parent() { instance().mutex_.unlock(); }
    // Nothing is closed here: another thread of the parent may have held
    // SQLite's own mutexes at the fork. The child's next take or keep does it.
    static void after_fork_in_child() {
        KeptLocks &kept = instance();
        kept.inherited_ = kept.inherited_ || !kept.kept_.empty();
        kept.forked_ = true;
        kept.mutex_.unlock();
    }

    static void at_exit() {
        KeptLocks &kept = instance();
        std::vector<Kept> closing;
        size_t closers = kMostClosers;
        {
            const std::lock_guard<std::mutex> guard(kept.mutex_);
            kept.exiting_ = true;
            // A child of a fork starts no thread: where its parent had others,
            // what they held at the fork (an allocator's lock, say) stays held.
            closers = kept.forked_ ? 1 : kMostClosers;
            // A child that leaves without having opened a lock leaves its parent's connections alone.
            if (!kept.inherited_) {
                closing.swap(kept.kept_);
            }
        }
        // Each close waits mostly for the disk, as the WAL and the file are
        // synced before the WAL goes: side by side, the waits overlap.
        for_each_together(closing.size(), closers, [&](size_t i) { closing[i].lock.reset(); });
    }

    std::mutex mutex_;
    std::vector<Kept> kept_; // oldest first
    std::chrono::milliseconds keeping_time_{5000};
    bool forked_ = false;
    bool inherited_ = false;
    bool exiting_ = false;
};

} // namespace

std::unique_ptr<OpenLock> take_kept_lock(const std::string &stored, const FileId &file) {
    return KeptLocks::instance().take(stored, file);
}

void keep_lock(std::unique_ptr<OpenLock> lock) {
    if (lock) {
        KeptLocks::instance().keep(std::move(lock));
    }
}

void set_lock_keeping_time(std::chrono::milliseconds time) {
    KeptLocks::instance().set_keeping_time(time);
}

} // namespace vksim
