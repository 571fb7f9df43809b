// The baseline: a C++ program that starts, prints one line and ends.
#include <iostream>

int main() {
  std::cout << "hello\n";
  return 0;
}
