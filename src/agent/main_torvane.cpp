#include <iostream>

int main() {
  std::cout << "torvane\n";
  return 0;
}
