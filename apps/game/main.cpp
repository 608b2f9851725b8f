#include <cstdio>

int main() {
    std::puts("The game is not built yet.");
    return 0;
}
