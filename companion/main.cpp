// extra: Coinfever's companion program.
#include "companion/extra.h"

int main(int argc, char** argv) {
  return coinfever::companion::RunExtra(std::vector<std::string>(argv + 1, argv + argc));
}
