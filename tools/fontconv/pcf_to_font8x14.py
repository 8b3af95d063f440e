#!/usr/bin/env python3
"""Converts an 8x14 bitmap font in PCF form (optionally gzip-compressed) whose encodings 0-255 are in
code page 437 order into display/font8x14.cpp: 256 glyphs of 14 bytes, one byte per pixel row from the
top, bit 7 the leftmost pixel. Run once by hand; the generated table is committed, so the build needs
neither this tool nor the fonts.

    python3 tools/fontconv/pcf_to_font8x14.py ter-u14n_ibm437.pcf.gz \
        --fill ter-u14n_unicode.pcf.gz > display/font8x14.cpp

Glyphs are placed in the 8x14 cell by their metrics (left bearing, ascent against the font ascent), so
fonts whose bitmaps are cropped, or stored padded wider than 8 pixels, convert correctly. Code 0 is the
blank cell, as in the BIOS fonts. A code the CP437 font lacks is taken from the optional fill font (a
Unicode-encoded font of the same design) through the code's graphic character; a code found in neither
is an error, and so is a font whose cell is not 8x14.
"""

import gzip
import struct
import sys

PCF_PROPERTIES = 1 << 0
PCF_ACCELERATORS = 1 << 1
PCF_METRICS = 1 << 2
PCF_BITMAPS = 1 << 3
PCF_BDF_ENCODINGS = 1 << 5
PCF_BDF_ACCELERATORS = 1 << 8

PCF_DEFAULT_FORMAT = 0x00000000
PCF_COMPRESSED_METRICS = 0x00000100
PCF_FORMAT_MASK = 0xFFFFFF00

CELL_WIDTH = 8
CELL_HEIGHT = 14
GLYPHS = 256


class Reader:
    """Reads one PCF table: its format word decides the byte order of everything after it."""

    def __init__(self, data, offset):
        self.data = data
        self.pos = offset
        (self.format,) = struct.unpack_from("<I", data, offset)
        self.pos += 4
        self.big = bool(self.format & 4)

    def _unpack(self, code, size):
        value = struct.unpack_from((">" if self.big else "<") + code, self.data, self.pos)[0]
        self.pos += size
        return value

    def u8(self):
        value = self.data[self.pos]
        self.pos += 1
        return value

    def i16(self):
        return self._unpack("h", 2)

    def u16(self):
        return self._unpack("H", 2)

    def i32(self):
        return self._unpack("i", 4)

    def u32(self):
        return self._unpack("I", 4)


def read_tables(data):
    if data[:4] != b"\x01fcp":
        sys.exit("not a PCF file")
    (count,) = struct.unpack_from("<I", data, 4)
    tables = {}
    for i in range(count):
        kind, fmt, size, offset = struct.unpack_from("<IIII", data, 8 + 16 * i)
        tables[kind] = (fmt, size, offset)
    return tables


def read_metrics(data, offset):
    r = Reader(data, offset)
    metrics = []
    if (r.format & PCF_FORMAT_MASK) == PCF_COMPRESSED_METRICS:
        n = r.i16()
        for _ in range(n):
            lsb, rsb, width, ascent, descent = (r.u8() - 0x80 for _ in range(5))
            metrics.append((lsb, rsb, width, ascent, descent))
    else:
        n = r.i32()
        for _ in range(n):
            lsb, rsb, width, ascent, descent = r.i16(), r.i16(), r.i16(), r.i16(), r.i16()
            r.u16()  # attributes
            metrics.append((lsb, rsb, width, ascent, descent))
    return metrics


def read_bitmaps(data, offset, metrics):
    """Returns per glyph a list of rows, each row a list of 0/1 pixels of the glyph's own width."""
    r = Reader(data, offset)
    fmt = r.format
    n = r.i32()
    offsets = [r.i32() for _ in range(n)]
    sizes = [r.i32() for _ in range(4)]
    base = r.pos
    pad = 1 << (fmt & 3)  # bytes a row is padded to
    msbyte_first = bool(fmt & 4)
    msbit_first = bool(fmt & 8)
    unit = 1 << ((fmt >> 4) & 3)  # bytes of a scan unit, the span byte order applies to
    glyphs = []
    for index in range(n):
        lsb, rsb, _, ascent, descent = metrics[index]
        width = rsb - lsb
        height = ascent + descent
        row_bytes = ((width + pad * 8 - 1) // (pad * 8)) * pad
        rows = []
        for y in range(height):
            start = base + offsets[index] + y * row_bytes
            raw = bytearray(data[start:start + row_bytes])
            if msbyte_first != msbit_first and unit > 1:
                # Bring every scan unit into the byte order that matches the bit order.
                for u in range(0, row_bytes, unit):
                    raw[u:u + unit] = raw[u:u + unit][::-1]
            pixels = []
            for x in range(width):
                byte = raw[x // 8]
                bit = (byte >> (7 - x % 8)) if msbit_first else (byte >> (x % 8))
                pixels.append(bit & 1)
            rows.append(pixels)
        glyphs.append(rows)
    del sizes
    return glyphs


def read_encodings(data, offset):
    r = Reader(data, offset)
    min_byte2, max_byte2 = r.i16(), r.i16()
    min_byte1, max_byte1 = r.i16(), r.i16()
    default_char = r.i16()
    codes = {}
    for byte1 in range(min_byte1, max_byte1 + 1):
        for byte2 in range(min_byte2, max_byte2 + 1):
            glyph = r.u16()
            if glyph != 0xFFFF:
                codes[(byte1 << 8) | byte2] = glyph
    return codes, default_char


def read_accelerators(data, offset):
    r = Reader(data, offset)
    for _ in range(8):  # noOverlap, constantMetrics, terminalFont, constantWidth, inkInside,
        r.u8()  # inkMetrics, drawDirection, padding
    font_ascent = r.i32()
    font_descent = r.i32()
    return font_ascent, font_descent


# Code page 437 codes 1-31 and 127 as the graphic characters the BIOS fonts draw for them.
CP437_GRAPHICS = {
    1: 0x263A, 2: 0x263B, 3: 0x2665, 4: 0x2666, 5: 0x2663, 6: 0x2660, 7: 0x2022, 8: 0x25D8,
    9: 0x25CB, 10: 0x25D9, 11: 0x2642, 12: 0x2640, 13: 0x266A, 14: 0x266B, 15: 0x263C, 16: 0x25BA,
    17: 0x25C4, 18: 0x2195, 19: 0x203C, 20: 0x00B6, 21: 0x00A7, 22: 0x25AC, 23: 0x21A8, 24: 0x2191,
    25: 0x2193, 26: 0x2192, 27: 0x2190, 28: 0x221F, 29: 0x2194, 30: 0x25B2, 31: 0x25BC, 127: 0x2302,
}


class Font:
    """The glyphs of one PCF font, each as an 8x14 cell, looked up by encoding."""

    def __init__(self, data):
        tables = read_tables(data)
        for kind in (PCF_METRICS, PCF_BITMAPS, PCF_BDF_ENCODINGS):
            if kind not in tables:
                sys.exit("PCF table %d missing" % kind)
        accel = tables.get(PCF_BDF_ACCELERATORS) or tables.get(PCF_ACCELERATORS)
        if accel is None:
            sys.exit("PCF accelerator table missing")
        self.ascent, descent = read_accelerators(data, accel[2])
        if self.ascent + descent != CELL_HEIGHT:
            sys.exit("cell height is %d, not %d" % (self.ascent + descent, CELL_HEIGHT))
        self.metrics = read_metrics(data, tables[PCF_METRICS][2])
        self.bitmaps = read_bitmaps(data, tables[PCF_BITMAPS][2], self.metrics)
        self.codes, _ = read_encodings(data, tables[PCF_BDF_ENCODINGS][2])

    def cell(self, code):
        """The 14 row bytes of the glyph encoded as code, or None when the font has none."""
        index = self.codes.get(code)
        if index is None:
            return None
        lsb, _, advance, ascent, _ = self.metrics[index]
        if advance != CELL_WIDTH:
            sys.exit("glyph %d is %d pixels wide, not %d" % (code, advance, CELL_WIDTH))
        cell = [0] * CELL_HEIGHT
        for y, pixels in enumerate(self.bitmaps[index]):
            row = self.ascent - ascent + y
            for x, bit in enumerate(pixels):
                if not bit:
                    continue
                column = lsb + x
                if not (0 <= row < CELL_HEIGHT and 0 <= column < CELL_WIDTH):
                    sys.exit("glyph %d has ink outside the cell" % code)
                cell[row] |= 0x80 >> column
        return cell


def convert(primary, fill):
    """Builds the 256 cells: code 0 blank (as in the BIOS fonts), every other code from the primary
    font, codes it lacks from the fill font through their Unicode graphic character."""
    table = []
    notes = {0: "blank"}
    for code in range(GLYPHS):
        if code == 0:
            table.append([0] * CELL_HEIGHT)
            continue
        cell = primary.cell(code)
        if cell is None:
            unicode = CP437_GRAPHICS.get(code)
            if fill is None or unicode is None or fill.cell(unicode) is None:
                sys.exit("no glyph for code %d" % code)
            cell = fill.cell(unicode)
            notes[code] = "U+%04X from the fill font" % unicode
        table.append(cell)
    return table, notes


def emit(table, notes, sources):
    out = []
    out.append("// The 8x14 glyph table the emulated video BIOS hands out (interrupt 10h, AX 1130h, BH 02h):")
    out.append("// 256 glyphs in code page 437 order, 14 bytes each, row 0 at the top, bit 7 the leftmost pixel.")
    out.append("// Generated by tools/fontconv/pcf_to_font8x14.py, do not edit.")
    out.append("// Sources: %s. Origin and licence: display/FONT-LICENSE." % sources)
    out.append('#include "display/font8x14.h"')
    out.append("")
    out.append("namespace display {")
    out.append("")
    out.append("// clang-format off")
    out.append("const std::array<uint8_t, kFontGlyphs * kFontHeight> kFont8x14 = {")
    for code, cell in enumerate(table):
        note = " (%s)" % notes[code] if code in notes else ""
        out.append("    // %d%s" % (code, note))
        out.append("    " + ", ".join("0x%02X" % b for b in cell) + ",")
    out.append("};")
    out.append("// clang-format on")
    out.append("")
    out.append("}  // namespace display")
    return "\n".join(out) + "\n"


def load(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    return Font(data)


def main():
    args = sys.argv[1:]
    if len(args) not in (1, 3) or (len(args) == 3 and args[1] != "--fill"):
        sys.exit("usage: pcf_to_font8x14.py CP437FONT.pcf[.gz] [--fill UNICODEFONT.pcf[.gz]] > font8x14.cpp")
    primary = load(args[0])
    fill = load(args[2]) if len(args) == 3 else None
    table, notes = convert(primary, fill)
    names = [p.rsplit("/", 1)[-1] for p in args[0::2]]
    sys.stdout.write(emit(table, notes, ", ".join(names)))


if __name__ == "__main__":
    main()
