/* The floor: the least a program can do for a caller on a socket. It writes one greeting byte,
 * then echoes every byte but NUL with one blocking read and one write per block. On '!' it sends
 * the file named on its command line instead, in 64 kB blocks. Usage: floor FD [FILE] */
#include <fcntl.h>
#include <stdlib.h>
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
  if (argc < 2) {
    return 2;
  }
  int fd = atoi(argv[1]);
  const char* file = argc > 2 ? argv[2] : NULL;
  char buf[4096];
  if (WriteAll(fd, "\r", 1) != 0) {
    return 1;
  }
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) {
      return 0;
    }
    size_t kept = 0;
    for (ssize_t i = 0; i < n; ++i) {
      if (buf[i] == '!' && file != NULL) {
        SendFile(fd, file);
      } else if (buf[i] != 0) {
        buf[kept++] = buf[i];
      }
    }
    if (kept > 0 && WriteAll(fd, buf, kept) != 0) {
      return 1;
    }
  }
}
