// The smallest baseline: a C++ program that prints one line with puts, without iostream.
#include <cstdio>

int main() {
  std::puts("hello");
  return 0;
}
