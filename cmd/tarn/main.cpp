/*
 * Sets up the standard streams and interrupt handling before the command runs, then returns its
 * status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "cmd/tarn/entry.hpp"
#include "platform/interrupt.hpp"
#include "platform/io.hpp"

int main(int argc, char** argv) {
  platform::io::initStandardStreams();
  platform::interrupt::install();
  return tarn::entry::run(platform::io::commandLine(argc, argv), &std::cerr);
}
