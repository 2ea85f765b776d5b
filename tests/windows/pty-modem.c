/* LD_PRELOAD library for running the Windows program under Wine against a
 * pseudo-terminal: Wine's serial code asks the modem-status ioctls, which a
 * pseudo-terminal refuses, so WaitCommEvent and EscapeCommFunction would
 * fail on it. This answers TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC for a
 * pseudo-terminal's slave side from a modem state of its own (lines that a
 * real cable would show raised: DSR, CTS, CD), and TIOCMIWAIT by waiting
 * a moment (no line ever changes). Every other call goes to the system.
 * With KELVORA_PTY_MODEM_LOG set, each change of RTS is appended there. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

static int g_lines = TIOCM_DTR | TIOCM_RTS | TIOCM_DSR | TIOCM_CTS | TIOCM_CD;

static int IsPtySlave(int fd) {
  struct stat info;
  if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) return 0;
  /* Unix98 pseudo-terminal slaves: majors 136 to 143. */
  return major(info.st_rdev) >= 136 && major(info.st_rdev) <= 143;
}

static void LogRts(int before, int after) {
  const char* path = getenv("KELVORA_PTY_MODEM_LOG");
  if (path == NULL || ((before ^ after) & TIOCM_RTS) == 0) return;
  FILE* log = fopen(path, "a");
  if (log == NULL) return;
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  fprintf(log, "%lld.%03ld RTS %s\n", (long long)now.tv_sec, now.tv_nsec / 1000000, (after & TIOCM_RTS) ? "on" : "off");
  fclose(log);
}

int ioctl(int fd, unsigned long request, ...) {
  static int (*real_ioctl)(int, unsigned long, ...) = NULL;
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  if (real_ioctl == NULL) real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");

  if ((request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC ||
       request == TIOCMIWAIT) &&
      IsPtySlave(fd)) {
    const int before = g_lines;
    switch (request) {
      case TIOCMGET:
        *(int*)arg = g_lines;
        return 0;
      case TIOCMSET:
        g_lines = *(int*)arg;
        break;
      case TIOCMBIS:
        g_lines |= *(int*)arg;
        break;
      case TIOCMBIC:
        g_lines &= ~*(int*)arg;
        break;
      default: {
        /* No line ever changes: wait a moment, as a quiet cable would. */
        struct timespec pause = {0, 200 * 1000 * 1000};
        nanosleep(&pause, NULL);
        errno = EINTR;
        return -1;
      }
    }
    LogRts(before, g_lines);
    return 0;
  }
  return real_ioctl(fd, request, arg);
}
