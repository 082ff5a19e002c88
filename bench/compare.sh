#!/usr/bin/env bash
# Compares two builds of tolva on a generated Claude Code store (bench/generate --claude-mb 510 by
# default): every figure of each build beside the same-run reference (cat of the sources), and
# every query's JSON output of the two builds, which must be identical.
#
#   bench/compare.sh PREVIOUS_BUILD_DIR NEW_BUILD_DIR [CLAUDE_MB [PROJECTS]]
#
# The store is generated once into bench/cache/claude-<MB>/ (claude-<MB>-<PROJECTS>p/ for another
# number of projects than 40; 1 gives the store of one large project) by the new build's generator.
# Prints one Markdown table; exits 1 when any output differs.
set -euo pipefail

OLD=$(cd "$1" && pwd)
NEW=$(cd "$2" && pwd)
MB=${3:-510}
PROJECTS=${4:-40}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
MEASURE="$NEW/bench/tolva-bench-measure"
# shellcheck source=bench/store.sh
source "$ROOT/bench/store.sh"
STORE_NAME="claude-$MB"
[ "$PROJECTS" = 40 ] || STORE_NAME="claude-$MB-${PROJECTS}p"
use_store "$ROOT/bench/cache/$STORE_NAME" "$NEW/bench/generate/tolva-bench-generate" --seed 1 \
  --projects "$PROJECTS" --claude-mb "$MB"


read -r cat_ms cat_kib < <(measure 3 env MALLOC_MMAP_THRESHOLD_=4194304 MALLOC_TRIM_THRESHOLD_=1073741824 \
  sh -c 'find "$1" -type f -print0 | xargs -0 cat > /dev/null' sh "$HOME_DIR/.claude")

WORDS=$(for i in $(seq 1 1000); do printf 'w%05d ' "$i"; done)
QUERIES=(
  "list conversations --limit 50"
  "get conversation claude:$CLAUDE_SAMPLE_SESSION"
  "search messages --text $COMMON_WORD"
  "search conversations --text $COMMON_WORD"
  "search messages --text $RARE_WORD"
  "analyze breakdown --by model --metric total_tokens"
  "analyze trend --metric total_tokens --bucket week"
  "analyze usage"
)

# run BUILD TAG: the figures of one build into $STORE/figures-TAG, its outputs into $STORE/out-TAG/.
run() {
  local tolva="$1/tolva" tag=$2 out="$STORE/out-$2" figures="$STORE/figures-$2"
  rm -rf "$LIBRARY" "$out"
  mkdir -p "$out"
  : > "$figures"
  echo "cold sync|$(measure 1 "$tolva" sync)" >> "$figures"
  echo "library bytes|$(du -sb "$LIBRARY" | cut -f1)" >> "$figures"
  echo "unchanged sync|$(measure 3 "$tolva" sync)" >> "$figures"
  cp -p "$APPEND_PATH" "$BACKUP"
  printf '{"parentUuid":null,"isSidechain":false,"type":"user","message":{"role":"user","content":"bench append"},"uuid":"00000000-0000-4000-8000-000000000001","timestamp":"2025-12-01T00:00:01.000Z","sessionId":"%s"}\n' \
    "$CLAUDE_APPEND_SESSION" >> "$APPEND_PATH"
  echo "one appended line sync|$(measure 1 "$tolva" sync)" >> "$figures"
  restore
  HOME="$HOME_DIR" "$tolva" sync > /dev/null
  local i=0 query
  for query in "${QUERIES[@]}"; do
    # shellcheck disable=SC2086
    echo "tolva $query|$(measure 5 "$tolva" $query)" >> "$figures"
    # shellcheck disable=SC2086
    HOME="$HOME_DIR" "$tolva" $query > "$out/$i.json"
    i=$((i + 1))
  done
  echo "tolva search messages --text <1,000 words>|$(measure 1 "$tolva" search messages --text "$WORDS")" >> "$figures"
  HOME="$HOME_DIR" "$tolva" search messages --text "$WORDS" > "$out/words.json"
}

run "$OLD" previous
run "$NEW" new

# Dates of this run (a file's time when the appended line was written and taken back) differ from
# run to run whatever the build; they are masked before comparing.
today=$(date -u +%Y-%m-%d)
masked() { sed -E "s/\"$today"'T[0-9:.]+Z"/"<this run>"/g' "$1"; }
identical=yes
for file in "$STORE"/out-previous/*.json; do
  cmp -s <(masked "$file") <(masked "$STORE/out-new/$(basename "$file")") ||
    { identical=no; echo "differs: $(basename "$file")" >&2; }
done

echo "Measured $(date -u +%Y-%m-%d) on $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg) at the end; Claude Code store ($PROJECTS projects) of $(awk -v b="$CLAUDE_BYTES" 'BEGIN { printf "%.0f MB", b / 1e6 }'), $CLAUDE_FILES files."
echo
echo "| Figure | Previous build | New build | Reference (cat of the sources) |"
echo "|---|---:|---:|---:|"
printf '| cat of the sources | | | %.0f ms, %.1f MB |\n' "$cat_ms" "$(awk -v k="$cat_kib" 'BEGIN { print k / 1024 }')"
paste -d'|' "$STORE/figures-previous" "$STORE/figures-new" | while IFS='|' read -r label old _ new; do
  if [ "$label" = "library bytes" ]; then
    awk -v l="$label" -v o="$old" -v n="$new" -v s="$CLAUDE_BYTES" 'BEGIN {
      printf "| library on disk | %.0f MB (%.2f × sources) | %.0f MB (%.2f × sources) | %.0f MB |\n", o / 1e6, o / s, n / 1e6, n / s, s / 1e6 }'
  else
    read -r old_ms old_kib <<< "$old"
    read -r new_ms new_kib <<< "$new"
    awk -v l="$label" -v om="$old_ms" -v ok="$old_kib" -v nm="$new_ms" -v nk="$new_kib" -v c="$cat_ms" -v s="$CLAUDE_BYTES" 'BEGIN {
      note = (l == "cold sync") ? sprintf(" (%.0f MB/s → %.0f MB/s)", s / 1e6 / (om / 1000), s / 1e6 / (nm / 1000)) : ""
      printf "| %s%s | %.0f ms, %.0f MB | %.0f ms, %.0f MB | %.2f × cat |\n", l, note, om, ok / 1024, nm, nk / 1024, nm / c }'
  fi
done
echo
echo "Every query output of the two builds identical: $identical"
[ "$identical" = yes ]
