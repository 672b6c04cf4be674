/*
 * Builds each shop file's name from a caller's stem or a key path, and maps a folder entry's name
 * back to a kind, with its stem and order number where the name carries them. ParseShopFileName
 * tries the exact fixed names first, then order names, then temporary names, then the caller
 * suffixes. A name goes to the first of these that matches; one that matches none stays kOther.
 */
#include "shopdata/shop_files.h"

#include <algorithm>
#include <array>
#include <utility>

#include "files/file_system.h"
#include "text/letter_case.h"

namespace bazaro {

namespace {

constexpr std::string_view kAttemptSuffix = ".bad";
constexpr std::string_view kLockSuffix = ".lck";
constexpr std::string_view kOrderSuffix = ".ord";
constexpr const char* kKeyRotationLockName = "bazaro.rotation.lck";

// The key file's temporary name of a former version: "bazaro.key." and six
// letters or digits.
bool IsFormerKeyTemporary(std::string_view name) {
  constexpr std::string_view prefix = "bazaro.key.";
  // The tail must be exactly six characters: "bazaro.key.AbCdE" fails the size test and parses as
  // kOther.
  if (!name.starts_with(prefix) || name.size() != prefix.size() + 6) return false;
  return std::all_of(name.begin() + prefix.size(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
  });
}

// A caller's stem is the tail of a network address: digits, or hex digits
// and colons for IPv6.
bool IsCallerStem(std::string_view stem) {
  if (stem.empty()) return false;
  return std::all_of(stem.begin(), stem.end(), [](char c) {
    // Hex letters of either case and colons pass, so "db8:1::7" is a stem; "catalog" fails on its
    // 't'.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':';
  });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string CartFileName(std::string_view stem) { return std::string(stem) + std::string(kCartFileSuffix); }

std::string CardAttemptFile(std::string_view stem) { return std::string(stem) + std::string(kAttemptSuffix); }

std::string LockFileName(std::string_view stem) { return std::string(stem) + std::string(kLockSuffix); }

std::string OrderFileName(std::string_view stem, int k) {
  return std::string(stem) + "-" + std::to_string(k) + std::string(kOrderSuffix);
}

std::string NextCardKeyFile(const std::string& key_path) { return key_path + ".next"; }

std::string CardKeyLockFile(const std::string& key_path) { return key_path + std::string(kLockSuffix); }

std::string KeyRotationLockFile(const std::string& key_path) {
  size_t slash = key_path.rfind('/');
  // A bare key name has no folder, so the lock is named in the working directory;
  // "/srv/shop/bazaro.key" keeps "/srv/shop/".
  if (slash == std::string::npos) return kKeyRotationLockName;
  return key_path.substr(0, slash + 1) + kKeyRotationLockName;
}

bool IsOrderFileName(std::string_view name) { return MatchesIgnoringCase(name, kOrderFilePattern); }

std::string OrderFileNameAsEntered(std::string_view typed) {
  std::string name = UpperCase(typed);
  // The search runs on the upper-cased name, so a typed ".ord" is found as ".ORD" and not added
  // twice; "a.ord.x" holds ".ORD" in the middle and gets nothing added.
  if (name.find(".ORD") == std::string::npos) name += kOrderSuffix;
  return name;
}

ShopFileName ParseShopFileName(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, ShopFileKind>, 11> kFixed = {{
      {kShopConfigFile, ShopFileKind::kShopConfig},
      {kSettingsFile, ShopFileKind::kSettings},
      {kPageHeadFile, ShopFileKind::kPageHead},
      {kCardKeyFile, ShopFileKind::kCardKey},
      {"bazaro.key.next", ShopFileKind::kNextCardKey},
      {"bazaro.key.lck", ShopFileKind::kCardKeyLock},
      {kKeyRotationLockName, ShopFileKind::kKeyRotationLock},
      {kCardViewsFile, ShopFileKind::kCardViewsLog},
      {kNotFoundLog, ShopFileKind::kNotFoundLog},
      {kNotifiedLog, ShopFileKind::kNotifiedLog},
      {kNotifyLock, ShopFileKind::kNotifyLock},
  }};
  ShopFileName parsed;
  // Fixed names compare exactly, letter case included, so "BAZARO.INI" passes through to kOther.
  for (const auto& [fixed, kind] : kFixed) {
    if (name == fixed) {
      parsed.kind = kind;
      return parsed;
    }
  }
  if (IsOrderFileName(name)) {
    parsed.kind = ShopFileKind::kOrder;
    // An order name ends in ".ord" in some letter case, so cutting the suffix's length leaves
    // "681020-32768" from "681020-32768.ORD".
    std::string_view base = name.substr(0, name.size() - kOrderSuffix.size());
    size_t dash = base.rfind('-');
    // The last dash splits the base, so "a-b-7.ord" gives stem "a-b" and 7. With no dash, or
    // nothing after it, the order stays unnumbered.
    if (dash == std::string_view::npos || dash + 1 == base.size()) return parsed;
    std::string_view digits = base.substr(dash + 1);
    // Up to nine digits, so at most 999999999, which fits in a long; a ten-digit k leaves the
    // order unnumbered.
    if (digits.size() > 9 || !std::all_of(digits.begin(), digits.end(), IsDigit)) return parsed;
    parsed.numbered = true;
    parsed.stem = base.substr(0, dash);
    for (char c : digits) parsed.number = parsed.number * 10 + (c - '0');
    return parsed;
  }
  if (IsTemporaryFileName(name) || IsFormerKeyTemporary(name)) {
    parsed.kind = ShopFileKind::kTemporary;
    return parsed;
  }
  for (auto [suffix, kind] : {std::pair{kCartFileSuffix, ShopFileKind::kCart},
                              std::pair{kAttemptSuffix, ShopFileKind::kCardAttempts},
                              std::pair{kLockSuffix, ShopFileKind::kCallerLock}}) {
    // Suffixes match with letter case, so "681020.TXT" is no cart.
    if (name.size() > suffix.size() && name.ends_with(suffix)) {
      std::string_view stem = name.substr(0, name.size() - suffix.size());
      // A stem that is no address tail tries the next suffix; when none fits, the name ends as
      // kOther.
      if (!IsCallerStem(stem)) continue;
      parsed.kind = kind;
      parsed.stem = stem;
      return parsed;
    }
  }
  return parsed;
}

}  // namespace bazaro
