#include "envutil/core/record.h"

#include "envutil/core/models.h"

namespace kuv::env {

EnvUtilRecord::EnvUtilRecord()
    : henkan(std::make_unique<HenkanModel>()),
      nyuryoku(std::make_unique<NyuryokuModel>()),
      gakusyu(std::make_unique<GakusyuModel>()),
      key(std::make_unique<KeyModel>()),
      romaji(std::make_unique<RomajiModel>()),
      jisho(std::make_unique<JishoPageModel>()),
      kankyo(std::make_unique<KankyoModel>()) {
    henkan_set_initial(*henkan);
    nyuryoku_set_initial(*nyuryoku);
    gakusyu_set_initial(*gakusyu);
}

EnvUtilRecord::~EnvUtilRecord() = default;

} // namespace kuv::env
