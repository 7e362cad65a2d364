// The program's fixed Japanese texts that are not messages, in Shift-JIS (each spelled out in its
// comment): the reserved folders of the site paths, built-in site names, the labels the panel
// draws and the font faces it asks for. Messages for the user live in the string table of
// tidelark.rc.
#pragma once

// Reserved top folders of the site paths.
inline constexpr char NewArrivalsFolder[] = "\x90\x56\x92\x85\x8f\xee\x95\xf1";  // 新着情報
inline constexpr char FeaturedBlogsFolder[] =
    "\x93\xc1\x91\x49\x83\x75\x83\x8d\x83\x4f\x8f\xee\x95\xf1";  // 特選ブログ情報

// Industry folders of the featured blogs, by industry code / 1000, and the folder for any other code.
inline constexpr const char* IndustryFolders[] = {
    "\x90\x85\x8e\x59\x81\x45\x94\x5f\x97\xd1\x8b\xc6",                  // 水産・農林業
    "\x8d\x7a\x8b\xc6",                                                  // 鉱業
    "\x8c\x9a\x90\xdd\x8b\xc6",                                          // 建設業
    "\x90\xbb\x91\xa2\x8b\xc6",                                          // 製造業
    "\x93\x64\x8b\x43\x81\x45\x83\x4b\x83\x58\x8b\xc6",                  // 電気・ガス業
    "\x89\x5e\x97\x41\x81\x45\x8f\xee\x95\xf1\x92\xca\x90\x4d\x8b\xc6",  // 運輸・情報通信業
    "\x8f\xa4\x8b\xc6",                                                  // 商業
    "\x8b\xe0\x97\x5a\x81\x45\x95\xdb\x8c\xaf\x8b\xc6",                  // 金融・保険業
    "\x95\x73\x93\xae\x8e\x59\x8b\xc6",                                  // 不動産業
    "\x83\x54\x81\x5b\x83\x72\x83\x58\x8b\xc6",                          // サービス業
};
inline constexpr char OtherIndustryFolder[] = "\x82\xbb\x82\xcc\x91\xbc";  // その他

// Names of the built-in sites: the home service's new-arrivals feed and an opened XML source.
inline constexpr char NewArrivalsSiteName[] =
    "\x90\x56\x92\x85\x83\x54\x83\x43\x83\x67\x83\x41\x83\x68\x83\x8c\x83\x58";      // 新着サイトアドレス
inline constexpr char XmlSourceSiteName[] = "\x58\x4d\x4c\x83\x66\x81\x5b\x83\x5e";  // XMLデータ

// The captions of the panel's two labelled buttons, as the dialog resource gives them.
inline constexpr char SettingsButtonText[] = "\x90\xdd\x92\xe8";                   // 設定
inline constexpr char RegisterButtonText[] = "\x93\x6f\x98\x5e/\x8d\xed\x8f\x9c";  // 登録/削除

// Font faces.
inline constexpr char GothicFace[] = "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ ゴシック
inline constexpr char PGothicFace[] =
    "\x82\x6c\x82\x72 \x82\x6f\x83\x53\x83\x56\x83\x62\x83\x4e";  // ＭＳ Ｐゴシック

// The keyword page: the labels of its preview rows, the face its lists ask for first (spelt so;
// the font mapper gives the nearest Japanese face), and the full-width space of its keywords.
inline constexpr char PreviewDateLabel[] = "\x94\xad\x90\x4d\x93\xfa\x8e\x9e";  // 発信日時
inline constexpr char PreviewSiteLabel[] = "\x83\x54\x83\x43\x83\x67\x96\xbc";  // サイト名
inline constexpr char UiGhoticFace[] = "MS UI Ghotic";
inline constexpr char FullWidthSpace[] = "\x81\x40";  // 　

// What a backslash in a site name from outside becomes.
inline constexpr char FullWidthBackslash[] = "\x81\x5f";  // ＼

// The names the program gives itself to the servers it asks (the HTTP user agent): for feeds,
// pages, Last-Modified and pictures; for the media pane's reachability checks and copies; for the
// feed directory's search pages; for the blog searches of the keyword entries.
inline constexpr char FeedAgent[] = "Tidelark1.0";
inline constexpr char MediaAgent[] = "Tidelark";
inline constexpr char DirectoryAgent[] = "keywordsearch";
inline constexpr char BlogSearchAgent[] = "Brisktape Keyword";
