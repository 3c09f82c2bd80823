/*
 * Forwards the load and open requests through two function pointers, skipping a call whose pointer
 * is null.
 */
#include "bushu/help.h"

BushuHelp bushu_help;

void bushu_help_load() {
    if (bushu_help.help_file_load != nullptr) {
        bushu_help.help_file_load(kBushuHelpFile);
    }
}

void bushu_help_open(const char *key) {
    if (bushu_help.kuv_onlinehelp_open != nullptr) {
        bushu_help.kuv_onlinehelp_open(key);
    }
}
