// The conversion-settings record and the key property on the root window.
#include <algorithm>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "envutil/core/settings.h"
#include "envutil/files/fepkey.h"
#include "envutil/files/henv.h"
#include "envutil/link/link.h"
#include "envutil/link/wire/wire.h"
#include "envutil/link/xprop.h"

namespace kuv::env {

using orbimlink::kMagic;
using orbimlink::Name;

namespace {

void write_record(Display *display, const std::int32_t *words, int count) {
    // Format-32 data goes to Xlib as longs.
    std::vector<long> data(words, words + count);
    orbimlink::write_property(
        display, Name::record, XA_INTEGER, 32,
        reinterpret_cast<const unsigned char *>(data.data()), count);
}

} // namespace

int wr_to_orbim(EnvUtilRecord *, Display *display, const std::int32_t *henv_v,
                std::int32_t tankan_v, std::int32_t jinmei_v,
                std::int32_t kousei_v, std::int32_t kuten_chg_v,
                std::int32_t fuzoku_cur_v, std::int32_t ichiran_pos_v,
                std::int32_t ichiran_layout_v) {
    if (display == nullptr || henv_v == nullptr) {
        return 0;
    }
    orbimlink::IncomingRecord rec;
    std::copy(henv_v, henv_v + rec.henv.size(), rec.henv.begin());
    rec.tankan = tankan_v;
    rec.jinmei = jinmei_v;
    rec.kousei = kousei_v;
    rec.kuten_chg = kuten_chg_v;
    rec.ichiran_pos = ichiran_pos_v;
    rec.ichiran_layout = ichiran_layout_v;
    rec.fuzoku = fuzoku_cur_v;
    auto out = rec.outgoing();
    write_record(display, out.data(), orbimlink::kOutgoingWords);
    SendMessage(display, window_orbim, kMagic, 65);
    return 0;
}

int x_fi_wr_end(EnvUtilRecord *r) {
    return wr_to_orbim(r, dpy, henv, tankan, jinmei, kousei, kuten_chg,
                       fuzoku_cur, ichiran_pos, ichiran_layout);
}

int ShellFIKuv(Display *display, EnvUtilRecord *r) {
    using orbimlink::ReadStatus;
    if (display == nullptr) {
        return -1;
    }
    orbimlink::Property p;
    if (orbimlink::read_and_delete(display, Name::record,
                                   orbimlink::kRecordCapWords,
                                   p) != ReadStatus::Ok ||
        p.type != XA_INTEGER || p.format != 32 || p.n == 0) {
        return -1;
    }
    auto rec = orbimlink::decode_fikuv(
        {reinterpret_cast<const long *>(p.data.get()), p.n});
    p.data.reset();
    if (!rec) {
        return -1;
    }
    // The list must be there, even empty, though its texts are not used.
    orbimlink::Property list;
    ReadStatus ls = orbimlink::read_and_delete(
        display, Name::list, orbimlink::kListCapBytes / 4, list);
    if (ls != ReadStatus::Ok || list.type != XA_STRING || list.format != 8) {
        return -1;
    }
    list.data.reset();

    auto out = rec->outgoing();
    std::copy(out.begin(), out.end(), fikuv_orbim.begin());
    fikuvlen_orbim = orbimlink::kOutgoingWords;
    set_fikuv_to_widget(r, rec->henv.data(), rec->tankan, rec->jinmei,
                        rec->kousei, rec->kuten_chg, rec->ichiran_pos,
                        rec->ichiran_layout);
    return 0;
}

int x_fi_wr_cancel_end(Display *display) {
    if (display == nullptr) {
        return -1;
    }
    // Before any record from orbim this is an empty record.
    write_record(display, fikuv_orbim.data(), fikuvlen_orbim);
    SendMessage(display, window_orbim, kMagic, 65);
    return 0;
}

int GetFepkeyProperty(Display *display, int *base, int *valid) {
    if (display == nullptr) {
        return -1;
    }
    orbimlink::Property p;
    if (orbimlink::read_and_delete(display, Name::key,
                                   orbimlink::kKeyCapBytes / 4,
                                   p) != orbimlink::ReadStatus::Ok ||
        p.type != XA_STRING || p.format != 8) {
        return -1;
    }
    auto key = orbimlink::decode_key_property({p.data.get(), p.n});
    p.data.reset();
    if (!key) {
        return -1;
    }
    if (base) {
        *base = key->base;
    }
    if (valid) {
        *valid = key->valid;
    }
    // The lines go to the binding table as many as arrived; the payload
    // that Cancel writes back is rebuilt from the whole table, since a
    // function bound after the last line's position is orbim's too.
    keyset(key->texts, static_cast<int>(key->texts.size()));
    std::vector<unsigned char> payload;
    kylen_orbim = conv_Changetable_to_prop(payload, kFuncCount, "");
    ky_orbim = std::move(payload);
    return 0;
}

int x_fi_fk_cancel_end(Display *display) {
    if (display == nullptr) {
        return -1;
    }
    if (kystyle_orbim == 57) {
        // A customisation: only its saved payload can restore it. Without
        // one (dropped by an Apply since) the base style it was made from
        // goes back, rather than announce a property we did not write.
        if (!ky_orbim) {
            return fk_to_orbim(display, select_style);
        }
        int len =
            std::min<int>(kylen_orbim, static_cast<int>(ky_orbim->size()));
        if (len < 0) {
            len = 0;
        }
        orbimlink::write_property(display, Name::key, XA_STRING, 8,
                                  ky_orbim->data(), len);
        return SendMessage(display, window_orbim, kMagic, 68);
    }
    // No style announced yet: there is nothing to go back to.
    if (kystyle_orbim == 0) {
        return -1;
    }
    return SendMessage(display, window_orbim, kMagic, kystyle_orbim);
}

int x_fi_rk_cancel_end(Display *display) {
    if (display == nullptr || rkstyle_orbim == 0) {
        return -1;
    }
    return SendMessage(display, window_orbim, kMagic, rkstyle_orbim);
}

} // namespace kuv::env
