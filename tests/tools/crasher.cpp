// Ends in an access violation: the test prefix's crash handler must end it at once.
#include <cstdio>

int main() {
  volatile int* volatile nowhere = nullptr;
  std::printf("%d\n", *nowhere);
  return 0;
}
