// What the owner keeps beside bazaro.ini to give the pages the shop's look
// and language, both optional:
// - "bazaro.conf": settings, one "NAME = VALUE" a line, "#" starts a
//   comment line. The programs know `charset` ("windows-1252" or "utf-8");
//   they pass over names and lines they do not know, which the operator's
//   check refuses.
// - "page-head.htm": bytes the programs write into the head of every page,
//   right after its title.
// Both are read on every request; without them every page is as it always
// was (Windows-1252 text, no charset named, nothing after the title).
#ifndef BAZARO_SHOPDATA_PAGE_SETTINGS_H_
#define BAZARO_SHOPDATA_PAGE_SETTINGS_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "shopdata/shop_files.h"
#include "text/letter_case.h"

namespace bazaro {

inline constexpr size_t kMaxSettingsFile = 16 * 1024;
inline constexpr size_t kMaxPageHead = 16 * 1024;

struct ShopSettings {
  std::optional<Charset> charset;  // when the owner names one

  // The charset the shop's texts are written in.
  Charset TextCharset() const { return charset.value_or(Charset::kWindows1252); }
};

struct SettingsProblem {
  size_t line = 0;         // 1-based
  std::string message;
  bool stops_pages;        // the programs refuse to run with it, too
};

// Reads the settings from bazaro.conf's bytes. Every line the programs
// cannot use is listed in `problems`; only a known name with a value the
// programs cannot use stops them (a page labelled with the wrong charset
// would show its text garbled).
ShopSettings ParseShopSettings(std::string_view text, std::vector<SettingsProblem>& problems);

// The settings of the working directory's bazaro.conf; the defaults when
// there is none (one failed open). Raises, naming the file, when it cannot
// be read, is longer than kMaxSettingsFile, or holds a problem that stops
// the pages.
ShopSettings ReadShopSettings(FileSystem& files);

// The bytes of page-head.htm; empty when there is none. Raises, naming the
// file, when it cannot be read or is longer than kMaxPageHead.
std::string ReadPageHead(FileSystem& files);

}  // namespace bazaro

#endif  // BAZARO_SHOPDATA_PAGE_SETTINGS_H_
