#include "platform/descriptor.h"

#include <sys/stat.h>

namespace lintel::platform {

bool IsOpenSocket(int fd) {
  struct stat st {};
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

}  // namespace lintel::platform
