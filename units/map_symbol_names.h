#pragma once
// The tactical map's symbol sets: folders jb\01 .. jb\66 below the install
// folder, each with up to 16 bitmaps "<prefix><frame>.bmp" (frames 01 to
// 16, one a direction). Shared with the data set's generator, which writes
// them.

constexpr int kSymbolSetCount = 66;
constexpr int kSymbolFrameLimit = 16;
constexpr int kNullSymbolSet = 65;  // "jbnull_", the fallback of empty sets
// The file prefix of each set; an empty prefix is a set with no frames.
inline constexpr const char* kSymbolPrefixes[kSymbolSetCount] = {
    "h122_",       "h130_",  "h152_",  "h37_",     "hA5_",     "hB5_",        "hF82_",
    "hftk_",       "hH9_",   "hJ13LD", "hJBL_",    "hPMLD_",   "hTKJQ_",      "hTKL_",
    "lppl_",       "l155p_", "l207p_", "lA10_",    "lAH64_",   "ldmcg_",      "lE2C_",
    "lEA6B_",      "lF117_", "lF15_",  "lftls_",   "lftts_",   "lgphs_",      "ljbl_",
    "ljsld_",      "llc_",   "ltk_",   "lM2_",     "lM3_",     "lOH58_",      "ltkl_",
    "ltsw_",       "lzcwx_", "ls_cone_", "htklzd_", "hjblzd_", "Ltjq_",       "",
    "ldp_",        "",       "htp_",   "",         "hjp_",     "gsp_",        "qdc_",
    "uh_60_",      "",       "sl_",    "kpdl_",    "kzlz_",    "",            "hunter_",
    "",            "u2_",    "",       "",         "jbbluetank_", "jbredtank_", "jbredheli_",
    "jbblueheli_", "",       "jbnull_"};
