// Placeholder until the companion lands.
#include "companion/extra.h"

namespace coinfever::companion {

int RunExtra(const std::vector<std::string>&) {
  return 0;
}

}  // namespace coinfever::companion
