#include <string>
#include <vector>

#include "tabulate/driver.h"

int main(int argc, char** argv) {
  return tabulate::Main(std::vector<std::string>(argv, argv + argc));
}
