#pragma once

#include <stdint.h>

#include <memory>

#include "common/base/handle.h"

namespace kuv {

// Numbered message texts read from an EUC-JP file, one "number<blanks>text"
// line each, in ascending order of the numbers.

struct MsgEntry {
    int32_t number;
    const char *text; // points into the catalogue's block
};

struct MsgCatalogue {
    int32_t count = 0;
    // count entries followed by their texts, in one block; null when the file
    // could not be read.
    MsgEntry *entries = nullptr;
    std::unique_ptr<unsigned char[]> block;
};

// A name beginning with "/" is the path itself; any other name is looked up
// in the library tree's "msg" directory. A missing or unreadable file gives a
// catalogue without entries; NULL only when memory runs out.
MsgCatalogue *msg_open(const char *name);

// The text of number, else def when it is given and not empty, else a
// "mes_id = <number>: Message not found." text in a static buffer that the
// next miss overwrites. Never NULL; cat may be NULL.
const char *msg_get(const MsgCatalogue *cat, int number, const char *def);

// Frees the catalogue; NULL does nothing.
void msg_close(MsgCatalogue *cat);

using MsgCataloguePtr = kuv::Handle<MsgCatalogue, msg_close>;

} // namespace kuv
