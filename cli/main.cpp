// The tavik program: the front end's main.

#include "cli/front_end.h"

int main(int argc, char** argv) {
    return tavik_main(argc, argv);
}
