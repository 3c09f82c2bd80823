#include "envutil/pages/key_page.h"

#include <algorithm>
#include <string>

#include "envutil/core/locations.h"
#include "envutil/core/models.h"
#include "envutil/core/record.h"
#include "envutil/core/settings.h"
#include "envutil/files/fepkey.h"
#include "envutil/pages/key_dialogs.h"
#include "envutil/pages/page.h"
#include "envutil/pages/page_parts.h"
#include "envutil/pages/table.h"
#include "envutil/ui/marker.h"
#include "envutil/ui/widgets.h"

namespace kuv::env {

namespace {

// The radio buttons' labels, in creation order (style ids 1 to 5).
const char *radio_label(int i) {
    return i < 4 ? fepkeylist[i + 1].label : fepkeylist[kCustomStyle].label;
}

// The page keeps the model's style id in step with the buttons: 5 - the
// position of the active one in the group, which lists the last made first.
void radio_toggled(GtkToggleButton *button, gpointer record) {
    if (!gtk_toggle_button_get_active(button)) {
        return;
    }
    auto *r = static_cast<EnvUtilRecord *>(record);
    KeyModel &m = *r->key;
    // The button itself: while it turns on, the one it turns off is still
    // active.
    int pos = g_slist_index(key_view(r).group, button);
    if (pos >= 0) {
        m.style_id = kCustomStyle - pos;
    }
}

void forget_widgets(GtkWidget *, gpointer record) {
    KeyView &v = key_view(static_cast<EnvUtilRecord *>(record));
    v.current_label = nullptr;
    v.radio = {};
    v.group = nullptr;
    v.base_caption = nullptr;
    v.base_label_widget = nullptr;
}

void build(EnvUtilRecord *r, GtkWidget *page) {
    KeyView &v = key_view(r);
    const char *labels[5];
    for (int i = 0; i < 5; ++i) {
        labels[i] = radio_label(i);
    }
    StylePageWidgets w = build_style_page(
        r, page, kPageKey,
        {"現在のキースタイル：", "キースタイル", labels, 1, "キーカスタマイズ",
         G_CALLBACK(key_customize_dialog), G_CALLBACK(forget_widgets)});
    v.current_label = w.current_label;
    std::copy(w.radio.begin(), w.radio.end(), v.radio.begin());
    v.group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(v.radio.back()));
    v.base_caption = w.base_caption;
    v.base_label_widget = w.base_label;

    // The model first: what start-up read is shown, and the toggles of
    // the show keep the style id as it is.
    key_page_show(r);
    for (GtkWidget *b : v.radio) {
        g_signal_connect(b, "toggled", G_CALLBACK(radio_toggled), r);
        g_signal_connect(b, "clicked", G_CALLBACK(mark_changed),
                         change_flag(kChangeFepkey));
    }
}

} // namespace

KeyView &key_view(EnvUtilRecord *r) {
    return *page_view<KeyView>(r, kPageKey);
}

void key_page_show(EnvUtilRecord *r) {
    KeyModel &m = *r->key;
    KeyView &v = key_view(r);
    if (v.radio[0] == nullptr) {
        return;
    }
    gtk_label_set_text(GTK_LABEL(v.current_label), m.current_style.c_str());
    int id = m.style_id >= 1 && m.style_id <= kCustomStyle ? m.style_id : 1;
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(v.radio[id - 1]), TRUE);
    gtk_label_set_text(GTK_LABEL(v.base_label_widget), m.base_label.c_str());
    for (GtkWidget *w : {v.radio[4], v.base_caption, v.base_label_widget}) {
        gtk_widget_set_sensitive(w, m.custom_sensitive);
    }
}

void make_key_page(EnvUtilRecord *r) {
    make_page_view<KeyView>(r, kPageKey);
    envutil_add_page(r, page_row(kPageKey).tab, build, PageBuild::when_shown);
}

void show_key_page(EnvUtilRecord *r, unsigned fill) {
    if ((fill & (kFillFepkey | kFillOrbimKey)) != 0) {
        key_page_show(r);
    }
}

int do_first_key_page(EnvUtilRecord *r) {
    std::string bytes;
    if (!read_default_file(deflib_path + "fepkey", bytes) ||
        x_fk_openfile(r, deflib_path.c_str(), "fepkey") != 0) {
        return -1;
    }
    KeyModel &m = *r->key;
    m.custom_sensitive = false;
    m.base_label = "なし";
    return 0;
}

} // namespace kuv::env
