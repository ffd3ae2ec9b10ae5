// enlist: adds one entry to the catalogue in data.json, asking for what the
// -url value does not tell.
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "catalog/byte_source.h"
#include "enlist/dialogue.h"
#include "enlist/page_fetcher.h"

int main(int argc, char** argv) {
  catalog::FdByteSource input(STDIN_FILENO);
  enlist::DialogueIo io;
  io.input = &input;
  io.out = &std::cout;
  io.err = &std::cerr;
  io.make_fetcher = enlist::MakeHttpFetcher;
  return enlist::RunEnlist(std::vector<std::string>(argv, argv + argc), io);
}
