#include <iostream>
#include <string>
#include <vector>

#include "cmd/tarn/entry.hpp"
#include "platform/interrupt.hpp"
#include "platform/io.hpp"
#ifdef TARN_COMPLETION_TABLE
#include "cmd/tarn/completion/scripts.hpp"
#endif

int main(int argc, char** argv) {
  platform::io::initStandardStreams();
  platform::interrupt::install();
#ifdef TARN_COMPLETION_TABLE
  tarn::app::usePrebuiltCompletion(tarn::completion::script);
#endif
  return tarn::entry::run(platform::io::commandLine(argc, argv), &std::cerr);
}
