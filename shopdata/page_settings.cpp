/*
 * Reads the two optional staff files that shape the pages. The settings text is split into trimmed
 * NAME = VALUE lines, and any problems are collected with their line numbers. ReadShopSettings
 * turns the first problem that stops the pages into a ShopError and passes over the rest. The page
 * head is returned as raw bytes. Each read gives the default when its file is absent, and raises
 * through RaiseTooLong when the file exceeds its limit.
 */
#include "shopdata/page_settings.h"

#include <optional>

#include "files/file_system.h"
#include "text/shop_error.h"

namespace bazaro {

namespace {

std::string_view Trimmed(std::string_view text) {
  // CR counts as blank, so a line ending in CRLF reads the same as one ending in LF: " charset =
  // utf-8\r" trims to "charset = utf-8".
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

[[noreturn]] void RaiseTooLong(const char* name, size_t limit) {
  // The limit is shown in KiB, so 16 * 1024 prints as 16.
  throw ShopError(kInvalidArgument,
                  std::string(name) + " is longer than " + std::to_string(limit / 1024) + " KiB.");
}

}  // namespace

ShopSettings ParseShopSettings(std::string_view text, std::vector<SettingsProblem>& problems) {
  ShopSettings settings;
  size_t line_number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A last line without LF (end is npos) takes the rest of the text, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    ++line_number;

    line = Trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      problems.push_back({line_number, "not a NAME = VALUE line", false});
      continue;
    }
    std::string_view name = Trimmed(line.substr(0, equals));
    std::string_view value = Trimmed(line.substr(equals + 1));
    // Names match exactly, letter case included. A repeated charset line replaces the earlier one,
    // and a bad later value empties it again.
    if (name == "charset") {
      settings.charset = CharsetNamed(value);
      if (!settings.charset) {
        problems.push_back({line_number, "charset \"" + std::string(value) + "\" is neither windows-1252 nor utf-8",
                            true});
      }
    } else {
      problems.push_back({line_number, "unknown setting \"" + std::string(name) + "\"", false});
    }
  }
  return settings;
}

ShopSettings ReadShopSettings(FileSystem& files) {
  std::optional<std::string> text = files.ReadStaffFileIfPresent(kSettingsFile, kMaxSettingsFile);
  if (!text) return {};
  // The size is checked again here, and a file over the limit raises rather than being parsed in
  // part.
  if (text->size() > kMaxSettingsFile) RaiseTooLong(kSettingsFile, kMaxSettingsFile);
  std::vector<SettingsProblem> problems;
  ShopSettings settings = ParseShopSettings(*text, problems);
  for (const SettingsProblem& problem : problems) {
    if (problem.stops_pages) {
      throw ShopError(kInvalidArgument, std::string(kSettingsFile) + ":" + std::to_string(problem.line) + ": " +
                                            problem.message + ".");
    }
  }
  return settings;
}

std::string ReadPageHead(FileSystem& files) {
  std::optional<std::string> head = files.ReadStaffFileIfPresent(kPageHeadFile, kMaxPageHead);
  if (!head) return {};
  if (head->size() > kMaxPageHead) RaiseTooLong(kPageHeadFile, kMaxPageHead);
  return std::move(*head);
}

}  // namespace bazaro
