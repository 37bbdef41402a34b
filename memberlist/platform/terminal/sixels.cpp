// The sixel encoder. The picture is an enlargement of the 320x200 frame by
// nearest pixels, so each band of six picture rows is a row of runs of equal
// columns, one run per source column: a band is taken apart once into
// (colour, run, six bits) entries, sorted by colour, and each colour's line
// is written from its own entries alone, so the work follows the runs and
// the colours present, never the picture's width times the colours.
// Registers are the palette indices themselves, each defined at the head of
// the image that uses it, so a terminal that shares registers between
// images still shows every image right. The images keep the pixels they do not paint
// (P2=1) and paint every pixel of their own rectangle.
#include "sixels.h"

#include <algorithm>
#include <cstring>

#include "dac.h"
#include "decimal.h"

namespace {

// `count` sixels of one pattern, repeated by the sixel repeat where that is shorter.
void put_sixels(std::string& out, char c, unsigned count) {
  if (count >= 4) {
    out.push_back('!');
    put_decimal(out, count);
    out.push_back(c);
  } else {
    out.append(count, c);
  }
}

// A register as a colour: sixel colours are percentages.
void define_colour(std::string& out, unsigned k, const uint8_t* levels) {
  out.push_back('#');
  put_decimal(out, k);
  out += ";2";
  for (int i = 0; i < 3; ++i) {
    out.push_back(';');
    put_decimal(out, (dac_level_8bit(levels[3 * k + static_cast<unsigned>(i)]) * 100u + 127u) / 255u);
  }
}

struct image_box {
  int x0, x1;  // picture columns
  int y0, y1;  // picture rows
};

// One image over picture columns x0..x1 and rows y0..y1, at its cell.
void put_image(sixel_state& s, const uint8_t* frame, const uint8_t* levels, const image_box& b, std::string& out) {
  const term_layout& l = s.layout;
  const int cw = l.cell_w > 0 ? l.cell_w : 1;
  const int ch = l.cell_h > 0 ? l.cell_h : 1;
  out += "\x1b[";
  put_decimal(out, static_cast<unsigned>(l.row + b.y0 / ch + 1));
  out.push_back(';');
  put_decimal(out, static_cast<unsigned>(l.col + b.x0 / cw + 1));
  out += "H\x1bP0;1;0q\"1;1;";
  put_decimal(out, static_cast<unsigned>(b.x1 - b.x0));
  out.push_back(';');
  put_decimal(out, static_cast<unsigned>(b.y1 - b.y0));
  // The runs this image covers; the first may start inside its run.
  const auto first = static_cast<size_t>(std::upper_bound(s.run_x.begin(), s.run_x.end(), static_cast<uint32_t>(b.x0)) -
                                         s.run_x.begin() - 1);
  const auto last = static_cast<size_t>(std::lower_bound(s.run_x.begin(), s.run_x.end(), static_cast<uint32_t>(b.x1)) -
                                        s.run_x.begin());  // one past
  // Every colour the image uses, defined before its first band.
  bool used[256] = {};
  for (int y = b.y0; y < b.y1; ++y) {
    if (y > b.y0 && l.row_src[static_cast<size_t>(y)] == l.row_src[static_cast<size_t>(y - 1)]) continue;
    const uint8_t* row = frame + static_cast<size_t>(l.row_src[static_cast<size_t>(y)]) * 320;
    for (size_t r = first; r < last; ++r) used[row[s.run_src[r]]] = true;
  }
  for (unsigned k = 0; k < 256; ++k) {
    if (used[k]) define_colour(out, k, levels);
  }
  unsigned counts[257];
  for (int y = b.y0; y < b.y1; y += 6) {
    const int n = std::min(6, b.y1 - y);
    const uint8_t* rows[6];
    for (int i = 0; i < n; ++i) rows[i] = frame + static_cast<size_t>(l.row_src[static_cast<size_t>(y + i)]) * 320;
    // Each run's colours and the band rows each covers.
    s.entries.clear();
    std::memset(counts, 0, sizeof counts);
    for (size_t r = first; r < last; ++r) {
      const uint16_t x = s.run_src[r];
      uint8_t colour[6];
      uint8_t bits[6];
      int distinct = 0;
      for (int i = 0; i < n; ++i) {
        const uint8_t v = rows[i][x];
        int k = 0;
        while (k < distinct && colour[k] != v) ++k;
        if (k == distinct) {
          colour[k] = v;
          bits[k] = 0;
          ++distinct;
        }
        bits[k] = static_cast<uint8_t>(bits[k] | 1u << i);
      }
      for (int k = 0; k < distinct; ++k) {
        s.entries.push_back(static_cast<uint32_t>(colour[k]) << 24 | static_cast<uint32_t>(r) << 6 | bits[k]);
        ++counts[colour[k] + 1];
      }
    }
    // Sorted by colour, each colour's entries still in run order.
    for (int k = 0; k < 256; ++k) counts[k + 1] += counts[k];
    s.sorted.resize(s.entries.size());
    for (const uint32_t e : s.entries) s.sorted[counts[e >> 24]++] = e;
    if (y != b.y0) out.push_back('-');
    bool first_colour = true;
    for (size_t at = 0; at < s.sorted.size();) {
      const unsigned k = s.sorted[at] >> 24;
      if (!first_colour) out.push_back('$');
      first_colour = false;
      out.push_back('#');
      put_decimal(out, k);
      uint32_t pos = static_cast<uint32_t>(b.x0);  // the next picture column to write
      char pending = 0;
      unsigned pending_count = 0;
      auto put = [&](char c, unsigned count) {
        if (c == pending) {
          pending_count += count;
          return;
        }
        if (pending_count > 0) put_sixels(out, pending, pending_count);
        pending = c;
        pending_count = count;
      };
      for (; at < s.sorted.size() && (s.sorted[at] >> 24) == k; ++at) {
        const size_t r = (s.sorted[at] >> 6) & 0x3FFFF;
        const uint32_t from = std::max(s.run_x[r], static_cast<uint32_t>(b.x0));
        const uint32_t to = std::min(s.run_x[r + 1], static_cast<uint32_t>(b.x1));
        if (from > pos) put('?', from - pos);
        put(static_cast<char>('?' + (s.sorted[at] & 63)), to - from);
        pos = to;
      }
      if (pending_count > 0) put_sixels(out, pending, pending_count);
    }
  }
  out += "\x1b\\";
}

}  // namespace

void sixel_begin(sixel_state& s, const term_layout& layout) {
  s.layout = layout;
  picture_forget(s.sent);
  s.run_src.clear();
  s.run_x.clear();
  for (int x = 0; x < layout.px_w; ++x) {
    const uint16_t src = layout.col_src[static_cast<size_t>(x)];
    if (x == 0 || src != s.run_src.back()) {
      s.run_src.push_back(src);
      s.run_x.push_back(static_cast<uint32_t>(x));
    }
  }
  s.run_x.push_back(static_cast<uint32_t>(layout.px_w));
}

void sixel_encode(sixel_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out) {
  if (picture_unchanged(s.sent, frame, levels)) return;
  const term_layout& l = s.layout;
  if (!s.sent.valid || l.cell_w <= 0 || l.cell_h <= 0) {
    put_image(s, frame, levels, {0, l.px_w, 0, l.px_h}, out);
    return;
  }
  // Per source row, the source columns that look different now.
  bool recoloured[256];
  for (int k = 0; k < 256; ++k) recoloured[k] = std::memcmp(levels + 3 * k, s.sent.levels + 3 * k, 3) != 0;
  int lo[200];
  int hi[200];
  for (int y = 0; y < 200; ++y) {
    const uint8_t* now = frame + y * 320;
    const uint8_t* was = s.sent.frame.data() + y * 320;
    lo[y] = 320;
    hi[y] = -1;
    for (int x = 0; x < 320; ++x) {
      if (now[x] != was[x] || recoloured[now[x]]) {
        lo[y] = std::min(lo[y], x);
        hi[y] = x;
      }
    }
  }
  // Per text row, the picture columns that changed, from the first changed
  // run's cell to the last changed run's end. Rows in a run of changed rows,
  // or with one unchanged row between them, go as one image over all their
  // columns: black runs cost a few bytes, every image its header and colours.
  const int ch = l.cell_h;
  const int cw = l.cell_w;
  image_box open{0, 0, 0, 0};
  bool is_open = false;
  int unchanged = 0;  // rows since the open image's last changed one
  for (int y0 = 0; y0 < l.px_h; y0 += ch) {
    const int y1 = std::min(l.px_h, y0 + ch);
    int a = 320;
    int z = -1;
    for (int y = y0; y < y1; ++y) {
      const int src = l.row_src[static_cast<size_t>(y)];
      a = std::min(a, lo[src]);
      z = std::max(z, hi[src]);
    }
    // The picture columns showing source columns a..z.
    const auto ra = std::lower_bound(s.run_src.begin(), s.run_src.end(), static_cast<uint16_t>(std::max(a, 0))) -
                    s.run_src.begin();
    const auto rz = std::upper_bound(s.run_src.begin(), s.run_src.end(), static_cast<uint16_t>(std::max(z, 0))) -
                    s.run_src.begin();
    if (z < a || rz <= ra) {
      if (is_open && ++unchanged > 1) {
        put_image(s, frame, levels, open, out);
        is_open = false;
      }
      continue;
    }
    const int x0 = static_cast<int>(s.run_x[static_cast<size_t>(ra)]) / cw * cw;
    const int x1 = static_cast<int>(s.run_x[static_cast<size_t>(rz)]);
    if (is_open) {
      open = {std::min(open.x0, x0), std::max(open.x1, x1), open.y0, y1};
    } else {
      open = {x0, x1, y0, y1};
      is_open = true;
    }
    unchanged = 0;
  }
  if (is_open) put_image(s, frame, levels, open, out);
}

void sixel_shown(sixel_state& s, const uint8_t* frame, const uint8_t* levels) { picture_sent(s.sent, frame, levels); }

void sixel_picture(sixel_state& s, const uint8_t* frame, const uint8_t* levels, std::string& out) {
  sixel_encode(s, frame, levels, out);
  sixel_shown(s, frame, levels);
}
