#!/usr/bin/env python3
"""Draws Kavro's stand-in asset pictures.

The asset catalogue names one colour and twenty-five pictures that the views
show (the sign-in button, the cloud sources, onboarding, the logo, ...). The
original artwork is not ours to ship, so this script draws plain SVG
stand-ins under the same names: simple shapes in the application's palette,
with no third-party marks. Run it after changing a drawing; its output is
checked in under resources/assets and compiled into the program.

    python3 scripts/generate_assets.py [output-folder]
"""

import json
import os
import sys

ACCENT = "#6b95ff"  # the accent blue of the design system
# The shade of it the design system draws symbols in: 3:1 on white and on pale blue.
SYMBOL_ACCENT = "#5283ff"
INK = "#1c1f2e"
PAPER = "#f4f6fb"


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{body}\n</svg>\n')


def gradient(ident, start, end, vertical=False):
    x2, y2 = ("0", "1") if vertical else ("1", "1")
    return (f'<defs><linearGradient id="{ident}" x1="0" y1="0" x2="{x2}" y2="{y2}">'
            f'<stop offset="0" stop-color="{start}"/><stop offset="1" stop-color="{end}"/>'
            f'</linearGradient></defs>')


def letter_tile(letter, start, end):
    """A rounded tile with an initial: the stand-in for a cloud source's icon."""
    return svg(64, 64, gradient("g", start, end)
               + '<rect x="4" y="4" width="56" height="56" rx="14" fill="url(#g)"/>'
               + f'<text x="32" y="43" font-family="Inter, sans-serif" font-size="30" font-weight="700" '
               f'text-anchor="middle" fill="#ffffff">{letter}</text>')


def icon(paths, stroke=INK):
    return svg(64, 64, f'<g fill="none" stroke="{stroke}" stroke-width="4" stroke-linecap="round" '
               f'stroke-linejoin="round">{paths}</g>')


def document_lines(x, y, width, rows, color):
    return "".join(f'<rect x="{x}" y="{y + i * 14}" width="{width - (i % 3) * 24}" height="6" rx="3" '
                   f'fill="{color}"/>' for i in range(rows))


def card(title_color, body, width=320, height=200):
    """An illustration: a soft card on a tinted ground."""
    return svg(width, height, gradient("bg", "#eef2ff", "#f8e9ff")
               + f'<rect width="{width}" height="{height}" rx="24" fill="url(#bg)"/>'
               + f'<rect x="32" y="28" width="{width - 64}" height="{height - 56}" rx="16" fill="#ffffff"/>'
               + f'<rect x="52" y="48" width="120" height="10" rx="5" fill="{title_color}"/>'
               + body)


def checklist(x, y, rows):
    out = ""
    for i in range(rows):
        cy = y + i * 28
        done = i < rows - 1
        out += (f'<circle cx="{x}" cy="{cy}" r="8" fill="{ACCENT if done else "none"}" stroke="{ACCENT}" '
                f'stroke-width="3"/>')
        if done:
            out += (f'<path d="M{x - 4} {cy} l3 3 l5 -6" fill="none" stroke="#ffffff" stroke-width="2.5" '
                    f'stroke-linecap="round"/>')
        out += f'<rect x="{x + 18}" y="{cy - 4}" width="{150 - i * 20}" height="8" rx="4" fill="#c9d3ea"/>'
    return out


def permission_card(symbol):
    return card(ACCENT, f'<g transform="translate(128 72)">{symbol}</g>')


LOGO_MARK = ('<path d="M44 34 V94 M44 64 L78 34 M52 58 L80 94" fill="none" stroke="#ffffff" '
             'stroke-width="11" stroke-linecap="round" stroke-linejoin="round"/>')

IMAGES = {
    "Google": svg(64, 64, '<circle cx="32" cy="32" r="31" fill="#ffffff" stroke="#d0d5e2" stroke-width="2"/>'
                  '<text x="32" y="44" font-family="Inter, sans-serif" font-size="34" font-weight="700" '
                  'text-anchor="middle" fill="#4a5ad8">G</text>'),
    "arrow": icon('<path d="M32 46 V14 M20 26 L32 14 L44 26"/><path d="M12 40 V52 H52 V40"/>'),
    "confluence": letter_tile("C", "#5b7cfa", "#2f4fd1"),
    "drive": letter_tile("D", "#3fbf7f", "#2b8f5c"),
    "dropbox": letter_tile("B", "#58a6ff", "#2d6fd8"),
    "notion": letter_tile("N", "#4a4a55", "#1c1c22"),
    "onedrive": letter_tile("O", "#4aa3f0", "#2766c4"),
    "sharepoint": letter_tile("S", "#3aa3a0", "#1f6f6d"),
    "logout": icon('<path d="M26 12 H14 V52 H26"/><path d="M30 32 H54 M44 22 L54 32 L44 42"/>'),
    "Authentication": icon('<circle cx="22" cy="32" r="10"/><path d="M32 32 H54 M46 32 V42 M54 32 V40"/>'),
    "Privacy": icon('<path d="M32 8 L52 16 V30 C52 44 42 52 32 56 C22 52 12 44 12 30 V16 Z"/>'
                    '<path d="M24 32 L30 38 L41 26"/>'),
    "Smart Tasks": card("#b06bff", checklist(64, 86, 3)),
    "Summaries": card(ACCENT, document_lines(52, 80, 216, 5, "#c9d3ea")),
    "onboarding_accessibility": permission_card(
        '<circle cx="32" cy="10" r="8" fill="#6b95ff"/><path d="M4 26 H60 M32 26 V52 M32 52 L18 76 M32 52 '
        'L46 76" fill="none" stroke="#6b95ff" stroke-width="7" stroke-linecap="round"/>'),
    "onboarding_cloud_messages": permission_card(
        '<path d="M14 56 H50 A14 14 0 0 0 48 28 A18 18 0 0 0 14 34 A11 11 0 0 0 14 56 Z" fill="#6b95ff"/>'),
    "onboarding_full_disk_access": permission_card(
        '<rect x="4" y="14" width="56" height="44" rx="8" fill="#6b95ff"/>'
        '<circle cx="46" cy="36" r="5" fill="#ffffff"/>'),
    "onboarding_screen_recording": permission_card(
        '<rect x="0" y="8" width="64" height="42" rx="6" fill="#6b95ff"/>'
        '<rect x="22" y="54" width="20" height="6" rx="3" fill="#6b95ff"/>'
        '<circle cx="32" cy="29" r="8" fill="#ff6b8a"/>'),
    "C1": card("#ff8fb1", document_lines(52, 80, 216, 3, "#f3c4d4")
               + '<circle cx="250" cy="140" r="18" fill="#ff8fb1"/>'),
    "C1BG": svg(320, 200, gradient("bg", "#ffd6e5", "#d9e4ff", vertical=True)
                + '<rect width="320" height="200" fill="url(#bg)"/>'
                + '<circle cx="260" cy="40" r="70" fill="#ffffff" fill-opacity="0.35"/>'
                + '<circle cx="40" cy="180" r="60" fill="#ffffff" fill-opacity="0.25"/>'),
    # Shown scaled to fill a band from about 2:1 to 6:1 (the welcome page's
    # Smart Tasks tile): a wide tint with the card in the middle 40 % of its
    # width and 60 % of its height, whole whichever sides the band cuts.
    "SmartTask": svg(800, 200, gradient("bg", "#eef2ff", "#f8e9ff")
                     + '<rect width="800" height="200" fill="url(#bg)"/>'
                     + '<g transform="translate(240 40)">'
                     + '<rect width="320" height="120" rx="16" fill="#ffffff"/>'
                     + '<rect x="20" y="16" width="120" height="10" rx="5" fill="#b06bff"/>'
                     + checklist(32, 52, 2)
                     + '<rect x="236" y="80" width="64" height="24" rx="12" fill="#b06bff"/>'
                     + '</g>'),
    "Summary": card(ACCENT, document_lines(52, 76, 216, 4, "#c9d3ea")
                    + '<rect x="52" y="136" width="60" height="16" rx="8" fill="#dfe7ff"/>'),
    "SmartTaskDashboard": card("#b06bff", checklist(64, 86, 3)
                               + '<rect x="236" y="76" width="36" height="36" rx="10" fill="#efe3ff"/>',
                               width=360, height=220),
    "drop": icon('<path d="M32 8 C32 8 14 30 14 40 A18 18 0 0 0 50 40 C50 30 32 8 32 8 Z"/>', stroke=ACCENT),
    "kavro-menubar": svg(32, 32, '<circle cx="16" cy="16" r="14" fill="#000000"/>'
                         '<path d="M11 9 V23 M11 16 L20 9 M13 14.5 L20.5 23" fill="none" stroke="#ffffff" '
                         'stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>'),
    "kavro": svg(128, 128, gradient("g", "#8fd3ff", "#b06bff")
                 + '<circle cx="64" cy="64" r="60" fill="url(#g)"/>' + LOGO_MARK),
}


def still(body, start="#eef2ff", end="#f8e9ff"):
    """The frame a clip's view shows while no clip plays: a 16:9 picture of what the clip shows."""
    return svg(320, 180, gradient("bg", start, end)
               + '<rect width="320" height="180" fill="url(#bg)"/>'
               + '<rect x="40" y="24" width="240" height="132" rx="16" fill="#ffffff"/>'
               + body)


def tiles(x, y, colors):
    return "".join(f'<rect x="{x + i * 40}" y="{y}" width="28" height="28" rx="8" fill="{c}"/>'
                   for i, c in enumerate(colors))


def bubbles():
    return ('<rect x="60" y="44" width="130" height="26" rx="13" fill="#e6ecff"/>'
            '<rect x="130" y="80" width="130" height="26" rx="13" fill="' + ACCENT + '"/>'
            '<rect x="60" y="116" width="100" height="26" rx="13" fill="#e6ecff"/>')


def waveform(x, y, heights, color):
    return "".join(f'<rect x="{x + i * 12}" y="{y - h / 2}" width="6" height="{h}" rx="3" fill="{color}"/>'
                   for i, h in enumerate(heights))


CLOUD_COLORS = ["#3fbf7f", "#58a6ff", "#4a4a55", "#4aa3f0", "#3aa3a0"]
STILLS = {
    "carbon_integration_video": still(tiles(70, 50, CLOUD_COLORS)
                                      + document_lines(70, 100, 180, 3, "#c9d3ea")),
    "VideoSummary": still('<rect x="60" y="40" width="110" height="70" rx="10" fill="#2b2b3a"/>'
                          '<path d="M106 62 L126 75 L106 88 Z" fill="#ffffff"/>'
                          + document_lines(184, 44, 80, 5, "#c9d3ea"), "#efe3ff", "#e6ecff"),
    "PrivateTutor": still(bubbles(), "#e3f7ea", "#eef2ff"),
    "Connected": still(tiles(70, 50, CLOUD_COLORS)
                       + '<path d="M84 110 H236" stroke="' + ACCENT + '" stroke-width="4" stroke-linecap="round" '
                       'stroke-dasharray="2 10"/>', "#ffe3ee", "#eef2ff"),
    "Search": still('<rect x="60" y="42" width="200" height="28" rx="14" fill="#eef2ff"/>'
                    '<circle cx="78" cy="56" r="6" fill="none" stroke="' + SYMBOL_ACCENT + '" stroke-width="3"/>'
                    + document_lines(60, 88, 200, 4, "#c9d3ea"), "#e3efff", "#f4f6fb"),
    "Documents": still('<rect x="68" y="40" width="64" height="84" rx="8" fill="#eef2ff"/>'
                       + document_lines(78, 54, 44, 4, "#c9d3ea")
                       + document_lines(148, 44, 110, 6, "#c9d3ea"), "#efe3ff", "#f4f6fb"),
    "Meeting": still(waveform(70, 90, [16, 34, 52, 28, 60, 40, 22, 48, 64, 30, 44, 18, 36, 26, 12], ACCENT),
                     "#ffe3ee", "#efe3ff"),
    "Accessibility": still('<circle cx="160" cy="52" r="10" fill="#6b95ff"/><path d="M124 72 H196 M160 72 V104 '
                           'M160 104 L142 134 M160 104 L178 134" fill="none" stroke="#6b95ff" stroke-width="8" '
                           'stroke-linecap="round"/>'),
    "ScreenRecording": still('<rect x="118" y="48" width="84" height="56" rx="8" fill="#6b95ff"/>'
                             '<rect x="146" y="112" width="28" height="8" rx="4" fill="#6b95ff"/>'
                             '<circle cx="160" cy="76" r="11" fill="#ff6b8a"/>'),
    "Microphone": still('<rect x="146" y="42" width="28" height="56" rx="14" fill="#6b95ff"/>'
                        '<path d="M134 86 A26 26 0 0 0 186 86 M160 112 V132 M146 132 H174" fill="none" '
                        'stroke="#6b95ff" stroke-width="6" stroke-linecap="round"/>'),
}
IMAGES.update({f"still_{name}": picture for name, picture in STILLS.items()})

COLORS = {"AccentColor": ACCENT}


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "resources", "assets")
    os.makedirs(os.path.join(out, "images"), exist_ok=True)
    for name, text in IMAGES.items():
        with open(os.path.join(out, "images", name + ".svg"), "w", encoding="utf-8") as f:
            f.write(text)
    with open(os.path.join(out, "colors.json"), "w", encoding="utf-8") as f:
        json.dump(COLORS, f, indent=2, sort_keys=True)
        f.write("\n")


if __name__ == "__main__":
    main()
