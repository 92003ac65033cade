#include <cstdio>
#include <cstring>

// Placeholder until the command-line front end lands.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--help") == 0) {
        std::puts("usage: vorn-armour encrypt|decrypt");
        return 0;
    }
    return 2;
}
