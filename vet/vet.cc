// vet: checks a list directory (data.json, type.lst, the templates and
// README.md) and reports every problem found; exits 1 when there is one.
#include <iostream>
#include <string>
#include <vector>

#include "vet/driver.h"

int main(int argc, char** argv) {
  return vet::Run(std::vector<std::string>(argv, argv + argc), std::cout,
                  std::cerr);
}
