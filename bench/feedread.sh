#!/usr/bin/env bash
# Reading a large feed: the test driver feeddump beside the floor under Wine (xmlfloor: MSXML's
# load of the same file from memory and one text read per element, nothing else), the bare parse
# (xmllint --noout) and the liberal parser users know (Python feedparser), on one generated RSS 2.0
# file of 10,000 items.
# Prints the times (best of five runs each; the Wine programs and xmllint interleaved so that all
# see the same load, feedparser's runs after them) and the ratios. A benchmark, not a test.
# usage: BUILD_DIR=<build tree> bench/feedread.sh [items]
set -euo pipefail
source "$(dirname "$0")/../scripts/common.sh"
source "$(dirname "$0")/oursbesidenative.sh"
ITEMS=${1:-10000}

missing=()
command -v xmllint >/dev/null || missing+=(libxml2-utils)
# Debian's feedparser belongs to Debian's interpreter, whatever python3 comes first on the PATH.
DEBIAN_PYTHON=/usr/bin/python3
$DEBIAN_PYTHON -c 'import feedparser' 2>/dev/null || missing+=(python3-feedparser)
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" = 0 ] || sudo=sudo
  log "installing: ${missing[*]}"
  $sudo apt-get update -q >/dev/null
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" >/dev/null
fi

ensure_wineprefix
configure_build feeddump xmlfloor >/dev/null
FEEDDUMP=$BUILD_DIR/tests/tools/feeddump.exe
XMLFLOOR=$BUILD_DIR/tests/tools/xmlfloor.exe
WORK=$(mktemp -d)
trap 'stop_session; rm -rf "$WORK"' EXIT
start_wineserver

python3 - "$WORK/feed.xml" "$ITEMS" <<'PY'
import random, sys
path, count = sys.argv[1], int(sys.argv[2])
random.seed(7)
japanese = ["新しい", "記事", "日本語", "表示", "ソフトウェア", "更新", "情報", "週末", "東京", "天気",
            "技術", "開発者", "ブログ", "写真", "旅行", "料理", "ニュース", "発表", "予定", "感想"]
english = ["release", "update", "feed", "reader", "weekend", "notes", "design", "server", "market",
           "review", "photo", "travel", "recipe", "launch", "today", "change", "report", "event"]
def words(pool, n):
    return "".join(random.choice(pool) for _ in range(n)) if pool is japanese else \
        " ".join(random.choice(pool) for _ in range(n))
months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
with open(path, "w", encoding="utf-8") as f:
    f.write('<?xml version="1.0" encoding="UTF-8"?>\n<rss version="2.0" '
            'xmlns:dc="http://purl.org/dc/elements/1.1/" '
            'xmlns:content="http://purl.org/rss/1.0/modules/content/">\n<channel>\n'
            '<title>ベンチマーク feed</title><link>http://example.com/</link>'
            '<description>generated</description>\n')
    for i in range(count):
        day, hour = i % 28 + 1, i % 24
        description = (f"<p>{words(japanese, 12)}。{words(english, 14)}.</p>"
                       f"<p><b>{words(japanese, 6)}</b><br />{words(english, 10)} "
                       f"<a href=\"http://example.com/{i}/more.html\">{words(japanese, 3)}</a></p>"
                       f"<ul><li>{words(english, 6)}</li><li>{words(japanese, 5)}</li></ul>")
        f.write(f"<item><title>{words(japanese, 3)} {words(english, 3)} #{i}</title>"
                f"<link>http://example.com/{i}.html</link>"
                f"<description><![CDATA[{description}]]></description>"
                f"<category>{words(english, 1)}</category><dc:creator>{words(japanese, 1)}</dc:creator>"
                f"<pubDate>Mon, {day:02d} {months[i % 12]} 2024 {hour:02d}:{i % 60:02d}:00 +0900</pubDate>"
                f"</item>\n")
    f.write("</channel>\n</rss>\n")
PY

FEED=$WORK/feed.xml
printf '<rss version="2.0"><channel></channel></rss>\n' >"$WORK/empty.xml"
ours=(wine "$FEEDDUMP" "Z:${FEED//\//\\}")
theirs=(xmllint --noout "$FEED")
startup=(wine "$FEEDDUMP" "Z:${WORK//\//\\}\\empty.xml")
floor=(wine "$XMLFLOOR" "Z:${FEED//\//\\}")
feedparser=("$DEBIAN_PYTHON" -c "import sys, feedparser; feedparser.parse(sys.argv[1])" "$FEED")
# One untimed run of each Wine program first: the session's first process reads the DLLs from disk.
"${ours[@]}" >/dev/null 2>&1 || true
"${floor[@]}" >/dev/null 2>&1 || true
BESIDE=(floor)
RUNS=5
run_interleaved
# feedparser's runs come after the others: a process started right after its seconds of Python ran
# 60-100 ms longer (the floor as much as feeddump), and in the interleaved rounds that process was
# always feeddump.
for _ in $(seq "$RUNS"); do run_named feedparser; done
articles=$(wine "$FEEDDUMP" "Z:${FEED//\//\\}" 2>/dev/null | wc -l)
awk -v size="$(stat -c %s "$FEED")" -v articles="$articles" -v reader="$(best_wall "$WORK/ours")" \
    -v start_up="$(best_wall "$WORK/startup")" -v floor="$(best_wall "$WORK/floor")" \
    -v xmllint="$(best_wall "$WORK/theirs")" -v feedparser="$(best_wall "$WORK/feedparser")" 'BEGIN {
  printf "feed: %.1f MB, %d articles read by feeddump\n", size / 1e6, articles
  printf "feeddump            %6.2f s  (of which %.2f s start-up under Wine)\n", reader, start_up
  printf "MSXML floor         %6.2f s  feeddump / floor       = %5.2f  (load from memory, one text per element)\n", floor, reader / floor
  printf "xmllint --noout     %6.2f s  feeddump / xmllint     = %5.2f  (goal <= 2)\n", xmllint, reader / xmllint
  printf "python3 feedparser  %6.2f s  feedparser / feeddump  = %5.2f  (goal >= 15)\n", feedparser, feedparser / reader }'
