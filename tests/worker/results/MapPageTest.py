#!/usr/bin/env python3
"""The map page (minaseru-cli map) read by an HTML parser that owes nothing
to the code that wrote it, and rendered by headless Chromium without a
network.

  MapPageTest.py --cli minaseru-cli --data tests/data [--chromium chromium] [TestCase...]

HtmlTest: the page's elements, the escaping of names that hold HTML, the
data block, nothing loaded from elsewhere, the area-store cases.
ChromiumTest: the markers and table rows the page's script made, with and
without a filter from the address's #fragment.
"""

import argparse
import csv
import html.parser
import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import urllib.parse

ARGS = None

LEAFLET = pathlib.Path("/usr/share/javascript/leaflet")
TILES = "https://tile.openstreetmap.org/{z}/{x}/{y}.png"
ATTRIBUTION = "https://www.openstreetmap.org/copyright"
# A file name that is HTML too: the page's title and heading.
HOSTILE_NAME = "a&b<i>\"c\"'.csv"


class Elements(html.parser.HTMLParser):
    """Every start tag with its attributes, the text of each script, style
    and title element, and the text of each element with an id."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags = []  # (tag, {attribute: value})
        self.scripts = []  # ({attribute: value}, text)
        self.styles = []
        self.text_of = {}  # id or tag name → text
        self._open = []  # (key, [text pieces]) of the elements whose text is kept

    def handle_starttag(self, tag, attrs):
        attributes = dict(attrs)
        self.tags.append((tag, attributes))
        if tag in ("script", "style", "title", "h1") or "id" in attributes:
            self._open.append((tag, attributes, []))

    def handle_startendtag(self, tag, attrs):
        self.tags.append((tag, dict(attrs)))

    def handle_endtag(self, tag):
        for at in range(len(self._open) - 1, -1, -1):
            if self._open[at][0] == tag:
                name, attributes, pieces = self._open.pop(at)
                text = "".join(pieces)
                if name == "script":
                    self.scripts.append((attributes, text))
                elif name == "style":
                    self.styles.append(text)
                self.text_of.setdefault(attributes.get("id", name), text)
                return

    def handle_data(self, data):
        for _, _, pieces in self._open:
            pieces.append(data)


def parse(text):
    elements = Elements()
    elements.feed(text)
    elements.close()
    return elements


def run_map(*args):
    return subprocess.run([ARGS.cli, "map", *map(str, args)], capture_output=True, text=True, timeout=60)


def data_of(elements):
    blocks = [text for attributes, text in elements.scripts if attributes.get("type") == "application/json"]
    assert len(blocks) == 1, blocks
    return blocks[0], json.loads(blocks[0])


def rows_with_position(csv_path):
    """The rows of a CP932 parcel-center CSV with both coordinates, counted
    here from the file itself."""
    with open(csv_path, encoding="cp932", newline="") as file:
        rows = list(csv.reader(file))
    header = rows[0]
    latitude, longitude = header.index("緯度（世界測地系）"), header.index("経度（世界測地系）")
    placed = 0
    for row in rows[1:]:
        try:
            float(row[latitude]), float(row[longitude])
            placed += 1
        except ValueError:
            pass
    return placed, len(rows) - 1


class Pages(unittest.TestCase):
    def setUp(self):
        self.dir = pathlib.Path(tempfile.mkdtemp(prefix="minaseru-map-"))
        self.addCleanup(shutil.rmtree, self.dir, True)

    def hostile(self):
        """The fixture under a name that is HTML too, and its page."""
        result = self.dir / HOSTILE_NAME
        shutil.copy(pathlib.Path(ARGS.data) / "map" / "names-that-break-html.csv", result)
        done = run_map(result)
        self.assertEqual(done.returncode, 0, done.stderr)
        page = self.dir / (HOSTILE_NAME + ".map.html")
        self.assertEqual(done.stdout.splitlines()[0], str(page))
        return result, page


class HtmlTest(Pages):
    def test_names_that_hold_html_stay_text(self):
        result, page = self.hostile()
        text = page.read_text(encoding="utf-8")
        elements = parse(text)
        self.assertEqual(elements.text_of["title"], HOSTILE_NAME)
        self.assertEqual(elements.text_of["h1"], HOSTILE_NAME)
        # Only the page's own elements: no tag came out of a name.
        self.assertNotIn("b", [tag for tag, _ in elements.tags])
        self.assertNotIn("i", [tag for tag, _ in elements.tags])
        self.assertEqual([attributes.get("type") for attributes, _ in elements.scripts], ["application/json", None, None])

        raw, data = data_of(elements)
        for character in "<>&":
            self.assertNotIn(character, raw)
        names = [row["cells"][data["nameColumns"][0]] for row in data["rows"]]
        self.assertEqual(names, ['</script><script>document.title="broken"</script>',
                                 "A & B <b>\"中央\"</b> 'センター' &amp;", "<!--<script>", "丸の内二丁目センター"])
        self.assertEqual(data["rows"][3]["cells"][2], "東京都千代田区丸の内２－４")  # CP932 read as UTF-8

        # One marker per row with a position, as the file itself tells.
        placed, rows = rows_with_position(result)
        self.assertEqual(len(data["markers"]), placed)
        self.assertEqual(sorted(row["marker"] for row in data["rows"] if row["marker"] >= 0), list(range(placed)))
        self.assertEqual(elements.text_of["count"], f"宅急便センター {rows}件")
        self.assertEqual(elements.text_of["unplaced"], f"地図に表示できない {rows - placed}件")
        self.assertEqual(data["markers"][0], [35.6812, 139.7671])

    def test_nothing_is_loaded_from_elsewhere(self):
        _, page = self.hostile()
        text = page.read_text(encoding="utf-8")
        elements = parse(text)
        for tag, attributes in elements.tags:
            with self.subTest(tag=tag):
                self.assertNotIn(tag, ("link", "img", "iframe", "object", "embed", "base"))
                self.assertNotIn("src", attributes)
                self.assertNotIn("href", attributes)
        # Leaflet is in the page as Debian ships it.
        scripts = [text for attributes, text in elements.scripts if "type" not in attributes]
        self.assertEqual(scripts[0].strip("\n"), (LEAFLET / "leaflet.js").read_text(encoding="utf-8").strip("\n"))
        self.assertEqual(elements.styles[0].strip("\n"), (LEAFLET / "leaflet.css").read_text(encoding="utf-8").strip("\n"))
        # The page's own script and style name two addresses: the tiles and
        # the attribution's link.
        own = scripts[1] + "".join(elements.styles[1:])
        self.assertEqual(sorted(set(re.findall(r"https?://[^'\"\s)]+", own))), sorted([ATTRIBUTION, TILES]))
        self.assertNotIn("@import", own)
        self.assertNotIn("url(", own)
        self.assertIn("OpenStreetMap contributors", scripts[1])

    def test_area_stores(self):
        data_dir = pathlib.Path(ARGS.data)
        stores = data_dir / "yamato-area-stores" / "golden-three-localities.utf8.csv"
        centers = data_dir / "yamato-centers" / "golden-two-cities.csv"
        cases = [
            # name, --centers, markers, the localities of each marker, unplaced, note
            ("without centers: the table only", None, 0, [], 3, "--centers"),
            ("031234 is 01A001's: one marker, two localities", centers, 1, [["丸の内１丁目", "丸の内２丁目"]], 1,
             "位置のないセンター"),
            ("the centers as GeoJSON", data_dir / "yamato-centers" / "golden-two-cities.geojson", 1,
             [["丸の内１丁目", "丸の内２丁目"]], 1, "位置のないセンター"),
        ]
        for name, centers_file, markers, localities, unplaced, note in cases:
            with self.subTest(name):
                page = self.dir / "stores.map.html"
                args = [stores, "-o", page] + (["--centers", centers_file] if centers_file else [])
                done = run_map(*args)
                self.assertEqual(done.returncode, 0, done.stderr)
                elements = parse(page.read_text(encoding="utf-8"))
                _, data = data_of(elements)
                self.assertEqual(len(data["markers"]), markers)
                locality = data["localityColumn"]
                self.assertEqual(data["columns"][locality], "字・丁目名")
                listed = [[row["cells"][locality] for row in data["rows"] if row["marker"] == m] for m in range(markers)]
                self.assertEqual(listed, localities)
                self.assertEqual(elements.text_of["unplaced"], f"地図に表示できない {unplaced}件")
                self.assertIn(note, page.read_text(encoding="utf-8"))
                if markers:
                    self.assertEqual(data["markers"][0], [35.6937253923682, 139.758090683125])

    def test_centers_are_refused_where_they_do_not_fit(self):
        data_dir = pathlib.Path(ARGS.data)
        stores = data_dir / "yamato-area-stores" / "golden-three-localities.csv"
        centers = data_dir / "yamato-centers" / "golden-two-cities.csv"
        branches = data_dir / "sagawa-branches" / "golden-two-cities.csv"
        cases = [
            ("centers for a parcel-center result", centers, centers, "エリア別直営店一覧だけ"),
            ("branches as the centers", stores, branches, "宅急便センターの一覧ではありません"),
            ("an unreadable centers file", stores, self.dir / "missing.csv", "missing.csv"),
        ]
        for name, result, centers_file, why in cases:
            with self.subTest(name):
                page = self.dir / "refused.map.html"
                done = run_map(result, "--centers", centers_file, "-o", page)
                self.assertEqual(done.returncode, 4)
                self.assertIn(why, done.stderr)
                self.assertFalse(page.exists())


class ChromiumTest(Pages):
    def render(self, page, fragment=""):
        """The document after the page's script ran, with every host unknown
        and a proxy nobody listens at, so nothing leaves the machine."""
        profile = self.dir / "profile"
        url = page.as_uri() + fragment
        done = subprocess.run(
            [ARGS.chromium, "--headless", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
             "--no-first-run", f"--user-data-dir={profile}", "--host-resolver-rules=MAP * ~NOTFOUND",
             "--proxy-server=http://127.0.0.1:9", "--window-size=900,700", "--virtual-time-budget=5000",
             "--dump-dom", url],
            capture_output=True, text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr[-2000:])
        return parse(done.stdout)

    @staticmethod
    def markers(elements):
        return sum("office-marker" in attributes.get("class", "").split() for _, attributes in elements.tags)

    @staticmethod
    def table_rows(elements):
        """The table's rows after the header: shown, hidden."""
        rows = [attributes for tag, attributes in elements.tags if tag == "tr"][1:]
        return sum("hidden" not in row for row in rows), sum("hidden" in row for row in rows)

    def test_markers_and_filter(self):
        result, page = self.hostile()
        placed, rows = rows_with_position(result)
        cases = [
            # fragment, markers shown, rows shown
            ("", placed, rows),
            ("#filter=" + urllib.parse.quote("丸の内"), 2, 2),
            # Half-width digits find full-width ones.
            ("#filter=2-4", 1, 1),
            ("#filter=" + urllib.parse.quote("港区"), 0, 1),
            ("#filter=" + urllib.parse.quote("<b>"), 1, 1),
        ]
        for fragment, markers, shown in cases:
            with self.subTest(fragment or "no filter"):
                elements = self.render(page, fragment)
                # No name ran as a script or became an element.
                self.assertEqual(elements.text_of["title"], HOSTILE_NAME)
                self.assertNotIn("b", [tag for tag, _ in elements.tags])
                self.assertEqual(self.markers(elements), markers)
                self.assertEqual(self.table_rows(elements), (shown, rows - shown))
                self.assertEqual(elements.text_of["count"], f"宅急便センター {rows}件")

    def test_area_stores_on_their_centers(self):
        data_dir = pathlib.Path(ARGS.data)
        page = self.dir / "stores.map.html"
        done = run_map(data_dir / "yamato-area-stores" / "golden-three-localities.csv", "-o", page, "--centers",
                       data_dir / "yamato-centers" / "golden-two-cities.csv")
        self.assertEqual(done.returncode, 0, done.stderr)
        elements = self.render(page)
        self.assertEqual(self.markers(elements), 1)
        self.assertEqual(self.table_rows(elements), (3, 0))


def main():
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--chromium", default="chromium")
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
