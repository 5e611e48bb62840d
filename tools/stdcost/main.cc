// stdcost: the command-line program over the standard-cost library.
#include <cstdio>
#include <string>

#include "runtime/com/registry.h"
#include "src/version.h"

int main(int argc, char** argv) {
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "--version" || command == "version") {
    std::printf("stdcost %s\n", r7m::LibraryVersion());
    return 0;
  }
  std::fprintf(stderr, "usage: stdcost [--dsn TEXT | --db FILE [--lang chs|cht|en]] [--json] COMMAND [ARG...]\n");
  return 2;
}
