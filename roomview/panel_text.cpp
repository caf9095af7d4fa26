/*
 * Converts code page 936 text to UTF-8, breaks it greedily into lines by measured width, and draws
 * them downwards until the box is full. Wrapping works on whole UTF-8 sequences so that a
 * character is not cut in half. The font is created on first use and shared from then on.
 */
#include "roomview/panel_text.h"

#include <algorithm>
#include <memory>

#include "platform/text/code_page.h"

const plat::Font* PanelFont() {
  // Tried once only: if both fonts fail, the null is kept and every later call returns it.
  static const std::unique_ptr<plat::Font> font = [] {
    std::unique_ptr<plat::Font> f = plat::Font::Create("WenQuanYi Micro Hei", 16, false);
    return f ? std::move(f) : plat::Font::Create("Arial", 16, false);
  }();
  return font.get();
}

namespace {

// The length of the UTF-8 sequence a byte starts.
size_t SequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if ((c & 0xE0) == 0xC0) return 2;
  if ((c & 0xF0) == 0xE0) return 3;
  if ((c & 0xF8) == 0xF0) return 4;
  // A stray continuation byte counts as one, so scanning still moves forward.
  return 1;
}

}  // namespace

std::vector<std::string> WrapText(const plat::Font& font, std::string_view text, int32_t width) {
  std::vector<std::string> lines;
  std::string line;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '\n') {
      // Pushed even when empty, so blank lines survive.
      lines.push_back(line);
      line.clear();
      ++i;
      continue;
    }
    // The next word with the blanks before it; a Chinese character is a word.
    size_t end = i;
    while (end < text.size() && text[end] == ' ') ++end;
    if (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) {
      end += SequenceLength(static_cast<unsigned char>(text[end]));
    } else {
      while (end < text.size() && text[end] != ' ' && text[end] != '\n' &&
             static_cast<unsigned char>(text[end]) < 0x80)
        ++end;
    }
    // A sequence cut off by the end of the text would reach past it.
    end = std::min(end, text.size());
    const std::string word(text.substr(i, end - i));
    // An empty line takes its word whatever the width; the loop below splits it.
    if (line.empty() || font.Measure(line + word).cx <= width) {
      line += word;
    } else {
      lines.push_back(line);
      // A new line drops the blanks before its first word.
      const size_t start = word.find_first_not_of(' ');
      line = start == std::string::npos ? std::string() : word.substr(start);
    }
    // A word wider than the line on its own is broken between characters.
    while (font.Measure(line).cx > width && line.size() > 1) {
      size_t cut = 0, next = 0;
      while (next < line.size()) {
        const size_t n = next + SequenceLength(static_cast<unsigned char>(line[next]));
        // At least one character is taken, even if it is too wide.
        if (cut > 0 && font.Measure(line.substr(0, n)).cx > width) break;
        cut = next = std::min(n, line.size());
      }
      // The line is a single character that cannot be split; without this the loop would never
      // end.
      if (cut == 0 || cut >= line.size()) break;
      lines.push_back(line.substr(0, cut));
      line = line.substr(cut);
    }
    i = end;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

int32_t DrawWrappedText(plat::Surface& surface, const plat::Font& font, const plat::Rect& box,
                        std::string_view cp936Text, uint32_t colour, bool opaque, uint32_t backColour) {
  const std::string text = plat::Cp936ToUtf8(cp936Text);
  int32_t y = box.top;
  for (const std::string& line : WrapText(font, text, box.Width())) {
    // Only a line's top is tested, so the last one may overhang: a 40-pixel box with 16-pixel
    // lines draws three and returns 48.
    if (y >= box.bottom) break;
    plat::DrawTextAt(surface, font, box.left, y, line, colour, opaque, backColour);
    y += font.Height();
  }
  return y - box.top;
}
