#include "envutil/ui/window.h"

#include <memory>

namespace kuv::env {

EnvUtilWindow &main_window(EnvUtilRecord *r) {
    if (!r->window_view) {
        r->window_view = std::make_unique<EnvUtilWindow>();
    }
    return static_cast<EnvUtilWindow &>(*r->window_view);
}

const EnvUtilWindow &main_window(const EnvUtilRecord *r) {
    return static_cast<const EnvUtilWindow &>(*r->window_view);
}

} // namespace kuv::env
