#pragma once

// The online help of the tool: the help file is loaded once at start-up and
// the two Help buttons open it at their topics. Until the help viewer is
// linked in, both entries are null and the buttons do nothing.

struct BushuHelp {
    int (*help_file_load)(const char *name) = nullptr;
    int (*kuv_onlinehelp_open)(const char *key) = nullptr;
};

extern BushuHelp bushu_help;

inline constexpr const char *kBushuHelpFile = "kuvbushu.hlp";

// Start-up: loads kBushuHelpFile. The Help buttons: opens a topic.
void bushu_help_load();
void bushu_help_open(const char *key);
