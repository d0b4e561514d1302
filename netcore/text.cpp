/*
 * UTF-8 is decoded and encoded by hand here, and ICU is used only for character properties and
 * lower-casing. utf8_lossy, quoted and trim_white_space each walk the text with next_code_point. A
 * valid sequence is copied as its original bytes, and a nullopt counts as one invalid run that has
 * already been skipped.
 */
#include "netcore/text.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace netcore {

// pos must be below text.size(), because the first byte is read unchecked; each caller ensures
// this with its loop test.
std::optional<char32_t> next_code_point(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int length = 0;
  char32_t c = 0;
  char32_t min = 0;
  // Lead bytes 0xC0, 0xC1, 0xF5 to 0xFF and stray continuation bytes 0x80 to 0xBF all fall to the
  // else branch as one invalid byte.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2, c = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3, c = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4, c = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return std::nullopt;
  }
  std::size_t i = pos + 1;
  for (int k = 1; k < length; ++k, ++i) {
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) {
      // The offending byte is not consumed, so it is decoded afresh as the next sequence: E2 41
      // yields nullopt for E2, then 'A'.
      pos = i;
      return std::nullopt;
    }
    const char32_t next = (c << 6) | (byte(i) & 0x3F);
    // Reject overlong forms, surrogates and values past U+10FFFF as soon as
    // the second byte shows them, so the invalid prefix is the maximal one.
    if (k == 1) {
      // E0 80 would be overlong and ED A0 would start the surrogate U+D800; both stop with pos on
      // the second byte, so the lead byte alone is invalid.
      if (length == 3 && ((b0 == 0xE0 && byte(i) < 0xA0) || (b0 == 0xED && byte(i) > 0x9F))) {
        pos = i;
        return std::nullopt;
      }
      if (length == 4 && ((b0 == 0xF0 && byte(i) < 0x90) || (b0 == 0xF4 && byte(i) > 0x8F))) {
        pos = i;
        return std::nullopt;
      }
    }
    c = next;
  }
  pos = i;
  if (c < min) return std::nullopt;
  return c;
}

// For U+00E9, 0xC0 | (0xE9 >> 6) gives C3 and 0x80 | 0x29 gives A9.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    if (next_code_point(bytes, pos)) {
      out.append(bytes.substr(start, pos - start));
    } else {
      // One U+FFFD stands for each maximal invalid prefix, so a lone C3 gives one replacement and
      // E0 80 gives two.
      out.append("\xEF\xBF\xBD");
    }
  }
  return out;
}

namespace {

// The only space separator that passes is the ASCII space, so U+00A0 is escaped.
bool is_printable(char32_t c) {
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
    case U_UNASSIGNED:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
      return false;
    case U_SPACE_SEPARATOR:
      return c == U' ';
    default:
      return true;
  }
}

}  // namespace

std::string quoted(std::string_view text) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const auto c = next_code_point(text, pos);
    if (!c) {
      out.append("\\u{fffd}");
      continue;
    }
    switch (*c) {
      case U'"':
        out.append("\\\"");
        continue;
      case U'\\':
        out.append("\\\\");
        continue;
      case U'\t':
        out.append("\\t");
        continue;
      case U'\n':
        out.append("\\n");
        continue;
      case U'\r':
        out.append("\\r");
        continue;
      case U'\0':
        out.append("\\0");
        continue;
      default:
        break;
    }
    if (u_hasBinaryProperty(static_cast<UChar32>(*c), UCHAR_GRAPHEME_EXTEND) || !is_printable(*c)) {
      out.append(fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(*c)));
      continue;
    }
    out.append(text.substr(start, pos - start));
  }
  out.push_back('"');
  return out;
}

std::string_view trim_white_space(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    const auto c = next_code_point(text, next);
    if (!c || !u_isUWhiteSpace(static_cast<UChar32>(*c))) break;
    begin = next;
  }
  std::size_t end = text.size();
  while (end > begin) {
    std::size_t start = end - 1;
    while (start > begin && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t probe = start;
    const auto c = next_code_point(text, probe);
    if (!c || probe != end || !u_isUWhiteSpace(static_cast<UChar32>(*c))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

std::string to_lower_full(std::string_view text) {
  icu::UnicodeString s = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
  // The root locale applies no language-specific rules. Lowering the whole string at once gives
  // final sigma the context it needs.
  s.toLower(icu::Locale::getRoot());
  std::string out;
  s.toUTF8String(out);
  return out;
}

}  // namespace netcore
