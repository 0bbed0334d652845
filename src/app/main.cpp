#include <iostream>

#include "config/build_settings.h"

int main() {
  std::cout << lumarind::config::program_name << ' ' << lumarind::config::version << '\n';
  return 0;
}
