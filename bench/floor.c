/* The floor: the least a program can do for a caller on a socket. It writes one greeting byte,
 * then echoes every byte but NUL with one blocking read and one write per block. On '!' it sends
 * the file named on its command line instead, in 64 kB blocks. With -p it first waits in ppoll,
 * with a timeout and a signal mask, as a program must that also wakes for a timer or a signal.
 * With -e it echoes the '!' too, in a write of its own before the file, as a prompt must that
 * echoes every key. With -a each key's echo is what the door's one-key prompt sends: the cursor
 * placed and the colour set before it, a line end after it.
 * Usage: floor [-p] [-e] [-a] FD [FILE] */
#define _GNU_SOURCE
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int WriteAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w <= 0) {
      return -1;
    }
    p += w;
    n -= (size_t)w;
  }
  return 0;
}

static int SendFile(int fd, const char* path) {
  static char block[65536];
  int in = open(path, O_RDONLY);
  if (in < 0) {
    return -1;
  }
  ssize_t n;
  while ((n = read(in, block, sizeof block)) > 0) {
    if (WriteAll(fd, block, (size_t)n) != 0) {
      break;
    }
  }
  close(in);
  return 0;
}

int main(int argc, char** argv) {
  int polls = 0;
  int echoes = 0;
  int ansi = 0;
  for (; argc > 1 && argv[1][0] == '-'; --argc, ++argv) {
    polls |= strcmp(argv[1], "-p") == 0;
    echoes |= strcmp(argv[1], "-e") == 0;
    ansi |= strcmp(argv[1], "-a") == 0;
  }
  if (argc < 2) {
    return 2;
  }
  int fd = atoi(argv[1]);
  const char* file = argc > 2 ? argv[2] : NULL;
  static const char kPlace[] = "\x1b[10;1f\x1b[1;32;40m";
  char buf[4096];
  char out[4096 * 24];
  sigset_t mask;
  sigemptyset(&mask);
  if (WriteAll(fd, "\r", 1) != 0) {
    return 1;
  }
  for (;;) {
    if (polls) {
      struct pollfd p = {fd, POLLIN, 0};
      const struct timespec timeout = {30, 0};
      if (ppoll(&p, 1, &timeout, &mask) < 0) {
        return 1;
      }
    }
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      return 0;
    }
    size_t kept = 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '!' && file != NULL) {
        if (echoes) {
          buf[kept++] = '!';
          if (WriteAll(fd, buf, kept) != 0) {
            return 1;
          }
          kept = 0;
        }
        SendFile(fd, file);
      } else if (buf[i] != 0) {
        buf[kept++] = buf[i];
      }
    }
    if (ansi && kept > 0) {
      size_t used = 0;
      for (size_t i = 0; i < kept; ++i) {
        memcpy(out + used, kPlace, sizeof kPlace - 1);
        used += sizeof kPlace - 1;
        out[used++] = buf[i];
        out[used++] = '\r';
        out[used++] = '\n';
      }
      if (WriteAll(fd, out, used) != 0) {
        return 1;
      }
    } else if (kept > 0 && WriteAll(fd, buf, kept) != 0) {
      return 1;
    }
  }
}
