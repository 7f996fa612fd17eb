/*
 * Builds the time stamp from the host's clock in local time. localtime_r fills a structure of the
 * caller, so threads do not share one result.
 */
#include "common/timestamp.h"

#include <sys/time.h>

#include <cstdio>
#include <ctime>

#include "host/host.h"

void format_time_stamp(char* buf, int size) {
    // Without room for the terminator nothing is written.
    if (buf == nullptr || size <= 0) {
        return;
    }
    struct timeval tv = {};
    tavik::host().gettimeofday(&tv);
    struct tm local = {};
    const time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    char date[30] = {};
    strftime(date, sizeof(date), "%m-%d-%Y  %T", &local);
    snprintf(buf, static_cast<size_t>(size), "%s%ld ", date, static_cast<long>(tv.tv_usec));
}
