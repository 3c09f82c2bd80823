#pragma once

// The page builders, in the order of the notebook's tabs. Each makes its
// page model, stores it in the record and appends its page.

struct EnvUtilRecord;

void make_henkan_page(EnvUtilRecord *r);          // 変換
void make_hyouji_nyuryoku_page(EnvUtilRecord *r); // 入力／表示
void make_gakusyu_page(EnvUtilRecord *r);         // 学習
void make_key_page(EnvUtilRecord *r);             // キー
void make_romaji_page(EnvUtilRecord *r);          // ローマ字
void make_jisho_page(EnvUtilRecord *r);           // 辞書
void make_kankyo_page(EnvUtilRecord *r);          // 環境
void make_import_page(EnvUtilRecord *r);          // 読込, system mode only
void make_export_page(EnvUtilRecord *r);          // 保存, system mode only
