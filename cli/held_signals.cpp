// The hold on the termination signals around a firmware write.

#include "cli/held_signals.h"

#include <pthread.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <initializer_list>

held_signals::held_signals(bool active) : active_(active) {
    sigemptyset(&held_);
    if (!active_)
        return;
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        if (!sigismember(&before, sig))
            sigaddset(&held_, sig);
    }
    // tavik runs its commands in one thread: the mask of this thread is the process's.
    pthread_sigmask(SIG_BLOCK, &held_, nullptr);
}

held_signals::~held_signals() {
    if (!active_)
        return;
    bool came = false;
    const timespec no_wait = {0, 0};
    for (;;) {
        if (sigtimedwait(&held_, nullptr, &no_wait) > 0)
            came = true;
        else if (errno != EINTR)
            break;
    }
    if (came) {
        fputs(k_not_stopped_line, stdout);
        fflush(stdout);
    }
    pthread_sigmask(SIG_UNBLOCK, &held_, nullptr);
}
