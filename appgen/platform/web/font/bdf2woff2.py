#!/usr/bin/env python3
"""The page's font from mkfont's BDF: every lit pixel becomes part of a
square outline, so at a size that gives each font pixel a whole number of
screen pixels the browser draws the bitmap exactly.

    bdf2woff2.py FONT.bdf FONT.woff2 FAMILY [BLEED]

With BLEED (in font pixels), the line and block characters reach that far
past the edges of their cell where they touch them: at sizes whose font
pixels are no whole number of screen pixels, neighbours then overlap instead
of leaving a blended seam between them.
"""
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

UNIT = 64  # font units per pixel: a 16-pixel em of 1024 units


def read_bdf(name):
    glyphs = []
    ascent = descent = 0
    with open(name, encoding='ascii') as bdf:
        lines = iter(bdf.read().splitlines())
    for line in lines:
        words = line.split()
        if not words:
            continue
        if words[0] == 'FONT_ASCENT':
            ascent = int(words[1])
        elif words[0] == 'FONT_DESCENT':
            descent = int(words[1])
        elif words[0] == 'STARTCHAR':
            glyph = {}
            for line in lines:
                words = line.split()
                if words[0] == 'ENCODING':
                    glyph['code'] = int(words[1])
                elif words[0] == 'DWIDTH':
                    glyph['width'] = int(words[1])
                elif words[0] == 'BBX':
                    glyph['bbx'] = [int(w) for w in words[1:5]]
                elif words[0] == 'BITMAP':
                    w, h = glyph['bbx'][0], glyph['bbx'][1]
                    bytes_per_row = (w + 7) // 8
                    rows = [int(next(lines), 16) for _ in range(h)]
                    glyph['rows'] = [[(row >> (bytes_per_row * 8 - 1 - x)) & 1 for x in range(w)] for row in rows]
                elif words[0] == 'ENDCHAR':
                    break
            glyphs.append(glyph)
    return ascent, descent, glyphs


def outline(glyph, ascent, descent, bleed):
    """Rectangles of lit pixels: runs along each row, joined with the same
    run on the rows below, drawn clockwise as TrueType's outer contours are."""
    pen = TTGlyphPen(None)
    if not 0x2500 <= glyph['code'] <= 0x259F:
        bleed = 0
    cell_right = glyph['width'] * UNIT
    rows = [list(r) for r in glyph['rows']]
    x0, y0 = glyph['bbx'][2], glyph['bbx'][3]
    height = len(rows)
    for top in range(height):
        x = 0
        while x < len(rows[top]):
            if not rows[top][x]:
                x += 1
                continue
            end = x
            while end < len(rows[top]) and rows[top][end]:
                end += 1
            bottom = top + 1
            while bottom < height and all(rows[bottom][x:end]) and \
                    (x == 0 or not rows[bottom][x - 1]) and (end == len(rows[bottom]) or not rows[bottom][end]):
                bottom += 1
            for row in range(top, bottom):
                for i in range(x, end):
                    rows[row][i] = 0
            left, right = (x0 + x) * UNIT, (x0 + end) * UNIT
            upper = (y0 + height - top) * UNIT
            lower = (y0 + height - bottom) * UNIT
            left -= bleed if left == 0 else 0
            right += bleed if right == cell_right else 0
            upper += bleed if upper == ascent * UNIT else 0
            lower -= bleed if lower == -descent * UNIT else 0
            pen.moveTo((left, lower))
            pen.lineTo((left, upper))
            pen.lineTo((right, upper))
            pen.lineTo((right, lower))
            pen.closePath()
            x = end
    return pen.glyph()


def main():
    bdf, output, family = sys.argv[1:4]
    bleed = round(float(sys.argv[4]) * UNIT) if len(sys.argv) > 4 else 0
    ascent, descent, glyphs = read_bdf(bdf)
    width = glyphs[0]['width'] * UNIT
    names = ['.notdef'] + ['uni%04X' % g['code'] for g in glyphs]
    builder = FontBuilder((ascent + descent) * UNIT, isTTF=True)
    builder.setupGlyphOrder(names)
    builder.setupCharacterMap({g['code']: 'uni%04X' % g['code'] for g in glyphs})
    outlines = {'.notdef': TTGlyphPen(None).glyph()}
    for g in glyphs:
        outlines['uni%04X' % g['code']] = outline(g, ascent, descent, bleed)
    builder.setupGlyf(outlines)
    metrics = {}
    glyf = builder.font['glyf']
    for name in names:
        metrics[name] = (width, getattr(glyf[name], 'xMin', 0))
    builder.setupHorizontalMetrics(metrics)
    builder.setupHorizontalHeader(ascent=ascent * UNIT, descent=-descent * UNIT, lineGap=0)
    builder.setupNameTable({'familyName': family, 'styleName': 'Regular'})
    builder.setupOS2(sTypoAscender=ascent * UNIT, sTypoDescender=-descent * UNIT, sTypoLineGap=0,
                     usWinAscent=ascent * UNIT, usWinDescent=descent * UNIT,
                     xAvgCharWidth=width, fsSelection=0x40 | 0x80, version=4)
    builder.setupPost(isFixedPitch=1)
    builder.font.flavor = 'woff2'
    builder.save(output)


if __name__ == '__main__':
    main()
