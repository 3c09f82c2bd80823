#pragma once

// The utility's message catalogue ("kuvenvutil.msg") and the numbers of the
// texts it shows.

namespace kuv {
struct MsgCatalogue;
} // namespace kuv

namespace kuv::env {

// May hold no entries; closed by code 4 of orbim just before the end.
extern MsgCatalogue *mess_cat;

// Opens the catalogue into mess_cat: 1 when the file exists and was read,
// 0 otherwise.
int message_file_load(const char *name);

// A catalogue text (EUC-JP), never NULL.
const char *envutil_msg(int number);

// Every number the utility looks up, with what the text is about.
#define KUV_ENVUTIL_MESSAGES(X)                                                \
    X(kMsgNoMemory, 32)      /* no memory for the main record */               \
    X(kMsgBadRomaji, 48)     /* romaji dialog: not a romaji text */            \
    X(kMsgBadKana, 49)       /* romaji dialog: not a kana text */              \
    X(kMsgSameRomaji, 50)    /* romaji dialog: the romaji is listed */         \
    X(kMsgOnOffChanged, 52)  /* key dialog: the on/off key changed */          \
    X(kMsgBadKey, 53)        /* key dialog: not a key code */                  \
    X(kMsgTooManyKeys, 54)   /* key dialog: more than ten keys */              \
    X(kMsgNoDicFile, 55)     /* dictionary dialog: no file name */             \
    X(kMsgDicInList, 56)     /* dictionary dialog: the file is listed */       \
    X(kMsgBlankInName, 57)   /* dictionary dialog: a blank in a name */        \
    X(kMsgNoFileName, 58)    /* import, export: no path or no file name */     \
    X(kMsgReadFailed, 59)    /* a file could not be read */                    \
    X(kMsgNoSuchFile, 60)    /* import: no such file */                        \
    X(kMsgWriteFailed, 61)   /* export: the writer failed */                   \
    X(kMsgCannotOpen, 62)    /* after a path: it cannot be opened */           \
    X(kMsgKeepN, 63)         /* romaji dialog: the "n" row stays */            \
    X(kMsgKeepBackslash, 64) /* romaji dialog: rows with a backslash stay */   \
    X(kMsgNoKind, 66)        /* import, export: no kind chosen */              \
    X(kMsgExported, 67)      /* export: done */                                \
    X(kMsgCannotWrite, 68)   /* Apply: a settings file cannot be written */    \
    X(kMsgNothingOfItsKind, 69) /* import: nothing of the kind chosen */       \
    X(kMsgPathTooLong, 70)      /* import, export: the path is too long */     \
    X(kMsgNoKeyTable, 71)       /* key dialog: no key-name table */

#define KUV_ENVUTIL_MESSAGE_ENUM(name, number) name = number,
enum EnvUtilMessage : int { KUV_ENVUTIL_MESSAGES(KUV_ENVUTIL_MESSAGE_ENUM) };
#undef KUV_ENVUTIL_MESSAGE_ENUM

#define KUV_ENVUTIL_MESSAGE_ITEM(name, number) name,
inline constexpr EnvUtilMessage kEnvUtilMessages[] = {
    KUV_ENVUTIL_MESSAGES(KUV_ENVUTIL_MESSAGE_ITEM)};
#undef KUV_ENVUTIL_MESSAGE_ITEM

} // namespace kuv::env
