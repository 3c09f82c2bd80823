#pragma once

// The utility's main record: one block that every page builder, button
// handler and the link with orbim receive. It lives for the whole run. It
// owns the page models, made with their construction values together with
// the record, and the views of the layers above: the window's and each
// page's widgets, which only those layers make and read.

#include <array>
#include <memory>

#include "envutil/core/try_state.h"

namespace kuv::env {

struct HenkanModel;    // conversion page
struct NyuryokuModel;  // input and display page
struct GakusyuModel;   // learning page
struct KeyModel;       // key page
struct RomajiModel;    // romaji page
struct JishoPageModel; // dictionary page
struct KankyoModel;    // environment page, also the values of feprc

// Positions in the notebook, in tab order. orbim names pages 0, 3 and 4 by
// its codes 80 to 82.
enum PageIndex : int {
    kPageHenkan,
    kPageNyuryoku,
    kPageGakusyu,
    kPageKey,
    kPageRomaji,
    kPageJisho,
    kPageKankyo,
    kPageImport, // system mode only
    kPageExport, // system mode only
    kPageCount
};

// What put new values into the models, for the pages to show: a settings
// file (read, written or made ready), or what orbim pushed. A page shows
// the values a fill touched and leaves the rest of its widgets alone.
enum Fill : unsigned {
    kFillKuvenvrc = 1,
    kFillFeprc = 2,
    kFillOrbimrc = 4,
    kFillFepkey = 8,
    kFillMode = 16,
    kFillKanamap = 32,
    kFillOrbimRecord = 64,  // the conversion-settings record
    kFillOrbimKey = 128,    // a key style
    kFillOrbimRomaji = 256, // a romaji style
    kFillAll = 0x1ff,       // every value of a page (its reset)
};

// Widgets that a layer above keeps in the record; the record only owns
// them.
struct RecordView {
    virtual ~RecordView() = default;
};

struct EnvUtilRecord {
    EnvUtilRecord();
    ~EnvUtilRecord();
    EnvUtilRecord(const EnvUtilRecord &) = delete;
    EnvUtilRecord &operator=(const EnvUtilRecord &) = delete;

    std::unique_ptr<HenkanModel> henkan;
    std::unique_ptr<NyuryokuModel> nyuryoku;
    std::unique_ptr<GakusyuModel> gakusyu;
    std::unique_ptr<KeyModel> key;
    std::unique_ptr<RomajiModel> romaji;
    std::unique_ptr<JishoPageModel> jisho;
    std::unique_ptr<KankyoModel> kankyo;

    // The main window, its notebook and button row (envutil/ui/window.h).
    std::unique_ptr<RecordView> window_view;
    // Each page's widgets, made by its module when the page is added.
    std::array<std::unique_ptr<RecordView>, kPageCount> page_view;

    // What Try has handed to orbim and Apply or Cancel must end.
    TryState try_state;
};

} // namespace kuv::env
