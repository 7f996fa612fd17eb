// The hold on the termination signals around a firmware write.

#include "cli/held_signals.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

held_signals::held_signals(bool active, void (*before_unblock)())
    : active_(active), before_unblock_(before_unblock), before_() {
    sigemptyset(&held_);
    if (!active_)
        return;
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    for (int i = 0; i < k_count; ++i) {
        if (!sigismember(&before, k_signals[i])) {
            sigaddset(&held_, k_signals[i]);
            sigaction(k_signals[i], nullptr, &before_[i]);
        }
    }
    // tavik runs its commands in one thread: the mask of this thread is the process's.
    pthread_sigmask(SIG_BLOCK, &held_, nullptr);
}

bool held_signals::take_pending() const {
    bool came = false;
    const timespec no_wait = {0, 0};
    for (;;) {
        if (sigtimedwait(&held_, nullptr, &no_wait) > 0)
            came = true;
        else if (errno != EINTR)
            return came;
    }
}

held_signals::~held_signals() {
    if (!active_)
        return;
    // Taken off before the actions go back too: an ignored action would drop a pending signal
    // unannounced.
    bool came = take_pending();
    for (int i = 0; i < k_count; ++i) {
        if (sigismember(&held_, k_signals[i]))
            sigaction(k_signals[i], &before_[i], nullptr);
    }
    came = take_pending() || came;
    if (came) {
        fputs(k_not_stopped_line, stdout);
        fflush(stdout);
    }
    if (before_unblock_)
        before_unblock_();
    pthread_sigmask(SIG_UNBLOCK, &held_, nullptr);
}
