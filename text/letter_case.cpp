#include "text/letter_case.h"

#include <utf8proc.h>

#include <array>
#include <cstdint>

namespace bazaro {

namespace {

// Windows-1252's upper case of every byte.
constexpr std::array<unsigned char, 256> MakeWindows1252Upper() {
  std::array<unsigned char, 256> upper{};
  for (int b = 0; b < 256; ++b) upper[b] = static_cast<unsigned char>(b);
  for (int b = 'a'; b <= 'z'; ++b) upper[b] = static_cast<unsigned char>(b - 0x20);
  upper[0x9A] = 0x8A;  // š Š
  upper[0x9C] = 0x8C;  // œ Œ
  upper[0x9E] = 0x8E;  // ž Ž
  upper[0xFF] = 0x9F;  // ÿ Ÿ
  // à to þ, but for the division sign: À to Þ.
  for (int b = 0xE0; b <= 0xFE; ++b) {
    if (b != 0xF7) upper[b] = static_cast<unsigned char>(b - 0x20);
  }
  return upper;
}

constexpr std::array<unsigned char, 256> kWindows1252Upper = MakeWindows1252Upper();

// The length of the well-formed UTF-8 character at the start of `text`,
// and the character; a negative length for a malformed sequence.
utf8proc_ssize_t NextCharacter(std::string_view text, utf8proc_int32_t& character) {
  return utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(text.data()),
                          static_cast<utf8proc_ssize_t>(text.size()), &character);
}

std::string Utf8UpperCase(std::string_view text) {
  std::string upper;
  upper.reserve(text.size());
  while (!text.empty()) {
    unsigned char first = static_cast<unsigned char>(text[0]);
    if (first < 0x80) {
      upper += static_cast<char>(kWindows1252Upper[first]);  // ASCII: a-z alone
      text.remove_prefix(1);
      continue;
    }
    utf8proc_int32_t character = 0;
    utf8proc_ssize_t length = NextCharacter(text, character);
    if (length <= 0) {
      upper += text[0];  // a malformed byte stays, and the next one is looked at
      text.remove_prefix(1);
      continue;
    }
    // ß keeps its form, as in Unicode's simple mapping and in Windows-1252
    // shops: a catalog writes "STRAßE" or "STRASSE", never the capital ẞ.
    utf8proc_int32_t upper_character = character == 0xDF ? character : utf8proc_toupper(character);
    utf8proc_uint8_t encoded[4];
    utf8proc_ssize_t written = utf8proc_encode_char(upper_character, encoded);
    upper.append(reinterpret_cast<const char*>(encoded), static_cast<size_t>(written));
    text.remove_prefix(static_cast<size_t>(length));
  }
  return upper;
}

}  // namespace

std::string_view CharsetName(Charset charset) {
  return charset == Charset::kUtf8 ? "utf-8" : "windows-1252";
}

std::optional<Charset> CharsetNamed(std::string_view name) {
  if (EqualIgnoringCase(name, "utf-8")) return Charset::kUtf8;
  if (EqualIgnoringCase(name, "windows-1252")) return Charset::kWindows1252;
  return std::nullopt;
}

std::string UpperCase(std::string_view text, Charset charset) {
  if (charset == Charset::kUtf8) return Utf8UpperCase(text);
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(kWindows1252Upper[static_cast<unsigned char>(c)]);
  return upper;
}

size_t CharacterCount(std::string_view text, Charset charset) {
  if (charset != Charset::kUtf8) return text.size();
  size_t count = 0;
  for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return count;
}

bool IsWellFormed(std::string_view text, Charset charset) {
  if (charset != Charset::kUtf8) return true;
  while (!text.empty()) {
    if (static_cast<unsigned char>(text[0]) < 0x80) {
      text.remove_prefix(1);
      continue;
    }
    utf8proc_int32_t character = 0;
    utf8proc_ssize_t length = NextCharacter(text, character);
    if (length <= 0) return false;
    text.remove_prefix(static_cast<size_t>(length));
  }
  return true;
}

}  // namespace bazaro
