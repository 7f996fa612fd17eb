// The hello-world the benchmark compares tavik with, built with the same flags.

#include <iostream>

int main() {
    std::cout << "hello, world\n";
    return 0;
}
