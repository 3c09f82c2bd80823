#include "envutil/shell/startup.h"

int main(int argc, char **argv) {
    return envutil_main(argc, argv);
}
