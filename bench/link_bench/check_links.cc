// Checks the URLs of a file, one a line, with the link checker alone, and
// prints each dead one as "<url> <reason>": the checker's own part of a
// `vet -links` run, for the link benchmark. RETRIES, when given, replaces
// the default of the tries again of a link.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "web/link_checker.h"

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: check_links URL-FILE [RETRIES]\n";
    return 2;
  }
  web::LinkCheckOptions options;
  if (argc == 3) options.retries = std::atoi(argv[2]);
  std::ifstream file(argv[1]);
  std::vector<std::string> urls;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty()) urls.push_back(line);
  }
  std::vector<web::LinkVerdict> verdicts;
  base::Status status = web::CheckLinks(urls, options, nullptr, &verdicts);
  if (!status.ok()) {
    std::cerr << "check_links: " << status.message() << "\n";
    return 1;
  }
  for (size_t i = 0; i < urls.size(); ++i) {
    if (verdicts[i].state == web::LinkVerdict::State::kDead) {
      std::cout << urls[i] << " " << verdicts[i].reason << "\n";
    }
  }
  return 0;
}
