// Helpers of the web page's tests in a real browser: Debian's chromium run
// headless on a page (its DOM as parsed, or a screenshot), the pixels of a
// PNG screenshot, and the cells of a table of the DOM.
#pragma once

#include <unistd.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "report/tests/report_support.h"

namespace veskar::report::testing {

constexpr const char kChromium[] = "/usr/bin/chromium";

// Runs chromium headless on the file page with the extra arguments, in a
// new empty profile, every background service off; standard output is
// what it prints (the DOM, with --dump-dom).
inline veskar::testing::ProcessResult run_chromium(const std::string& page, const std::vector<std::string>& extra) {
  ScratchDir profile;
  std::vector<std::string> argv = {kChromium,
                                   "--headless",
                                   "--disable-gpu",
                                   "--disable-quic",
                                   "--no-first-run",
                                   "--disable-background-networking",
                                   "--disable-component-update",
                                   "--disable-sync",
                                   "--hide-scrollbars",
                                   "--force-device-scale-factor=1",
                                   "--user-data-dir=" + profile.file("profile")};
  if (::geteuid() == 0) argv.push_back("--no-sandbox");  // chromium's sandbox refuses to run as root
  argv.insert(argv.end(), extra.begin(), extra.end());
  argv.push_back("file://" + page);
  return veskar::testing::run_process(argv, {"PATH=/usr/bin:/bin", "HOME=" + profile.path(),
                                             "XDG_CONFIG_HOME=" + profile.file("config"),
                                             "XDG_CACHE_HOME=" + profile.file("cache")});
}

// Why chromium cannot be used here, or an empty text when it can: it is
// installed and draws a page.
inline std::string chromium_unusable() {
  if (::access(kChromium, X_OK) != 0) return "chromium is not installed (scripts/test.sh installs it)";
  ScratchDir dir;
  write_file(dir.file("probe.html"), "<!DOCTYPE html><title>probe</title><p>probe</p>");
  veskar::testing::ProcessResult probe = run_chromium(dir.file("probe.html"), {"--dump-dom"});
  if (probe.exit_status != 0 || probe.output.find("<p>probe</p>") == std::string::npos)
    return "chromium does not start here (status " + std::to_string(probe.exit_status) + "): " +
           probe.errors.substr(0, 300);
  return std::string();
}

struct Pixels {
  std::size_t width = 0, height = 0;
  std::vector<std::uint32_t> rgb;  // 0xRRGGBB, row by row

  std::uint32_t at(std::size_t x, std::size_t y) const { return rgb[y * width + x]; }
};

// The pixels of an 8-bit RGB or RGBA PNG without interlacing, as chromium
// writes its screenshots; nothing (width 0) for anything else.
inline Pixels png_pixels(const std::string& png) {
  Pixels pixels;
  auto be32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(png[at]) << 24 |
                                      static_cast<unsigned char>(png[at + 1]) << 16 |
                                      static_cast<unsigned char>(png[at + 2]) << 8 | static_cast<unsigned char>(png[at + 3]));
  };
  if (png.size() < 33 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return pixels;
  std::size_t width = be32(16), height = be32(20), channels = png[25] == 6 ? 4 : png[25] == 2 ? 3 : 0;
  if (png[24] != 8 || channels == 0 || png[28] != 0) return pixels;
  std::string packed;
  for (std::size_t at = 8; at + 8 <= png.size();) {
    std::size_t length = be32(at);
    if (png.compare(at + 4, 4, "IDAT") == 0) packed += png.substr(at + 8, length);
    at += 12 + length;
  }
  std::size_t stride = width * channels;
  std::vector<unsigned char> raw((stride + 1) * height);
  uLongf size = raw.size();
  if (uncompress(raw.data(), &size, reinterpret_cast<const Bytef*>(packed.data()), packed.size()) != Z_OK ||
      size != raw.size())
    return pixels;
  // Undo each row's filter (none, sub, up, average, Paeth) in place.
  for (std::size_t y = 0; y < height; ++y) {
    unsigned char* row = &raw[y * (stride + 1) + 1];
    const unsigned char* up = y > 0 ? row - (stride + 1) : nullptr;
    for (std::size_t i = 0; i < stride; ++i) {
      int a = i >= channels ? row[i - channels] : 0, b = up ? up[i] : 0, c = up && i >= channels ? up[i - channels] : 0;
      int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
      int predicted[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
      unsigned char filter = row[-1];
      if (filter > 4) return pixels;
      row[i] = static_cast<unsigned char>(row[i] + predicted[filter]);
    }
  }
  pixels.width = width;
  pixels.height = height;
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t x = 0; x < width; ++x) {
      const unsigned char* p = &raw[y * (stride + 1) + 1 + x * channels];
      pixels.rgb.push_back(static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
    }
  return pixels;
}

// The text of an HTML fragment: tags dropped, the references that the page
// writes turned back into their characters.
inline std::string text_of(const std::string& html) {
  std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
  const std::pair<const char*, const char*> kReferences[] = {
      {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", "\u00a0"}, {"&amp;", "&"}};
  for (const auto& [reference, character] : kReferences)
    for (std::size_t at = text.find(reference); at != std::string::npos; at = text.find(reference, at + 1))
      text.replace(at, std::string(reference).size(), character);
  return text;
}

// The cells' texts of the body rows of the table with this id in the DOM.
inline std::vector<std::vector<std::string>> table_cells(const std::string& dom, const std::string& id) {
  std::vector<std::vector<std::string>> rows;
  std::size_t start = dom.find("<table id=\"" + id + "\"");
  if (start == std::string::npos) return rows;
  std::size_t body = dom.find("<tbody>", start), end = dom.find("</table>", start);
  std::string table = dom.substr(body, end - body);
  static const std::regex kRow("<tr>(.*?)</tr>"), kCell("<t[hd][^>]*>(.*?)</t[hd]>");
  for (std::sregex_iterator row(table.begin(), table.end(), kRow), done; row != done; ++row) {
    std::string cells_html = (*row)[1];
    std::vector<std::string> cells;
    for (std::sregex_iterator cell(cells_html.begin(), cells_html.end(), kCell); cell != done; ++cell)
      cells.push_back(text_of((*cell)[1]));
    rows.push_back(cells);
  }
  return rows;
}

}  // namespace veskar::report::testing
