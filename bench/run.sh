#!/usr/bin/env bash
# Whole-command benchmarks of Tolva on a generated medium home (about 1 GB of source stores).
# Run through ./dev bench, which builds in Release first:
#
#   bench/run.sh BUILD_DIR [--record]
#
# Prints one Markdown table; with --record it also replaces the table in bench/RESULTS.md.
# The home is generated once into bench/cache/ and reused until the generator's sources or its
# arguments change. Figures are medians of several runs with a warm page cache; each is also given
# as a ratio to a reference measured in the same run: reading every source byte with cat for the
# syncs, a bare `tolva schema` for the other commands.
set -euo pipefail

BUILD_DIR=$(cd "$1" && pwd)
shift
RECORD=0
[ "${1:-}" = "--record" ] && RECORD=1
ROOT=$(cd "$(dirname "$0")/.." && pwd)
GENERATE="$BUILD_DIR/bench/generate/tolva-bench-generate"
MEASURE="$BUILD_DIR/bench/tolva-bench-measure"
TOLVA="$BUILD_DIR/tolva"
SYNC_REPEAT=3  # each sync run takes seconds
REPEAT=5

SIZES=(--seed 1 --projects 40 --claude-mb 540 --codex-mb 180 --opencode-mb 80 --gemini-mb 30
       --copilot-mb 30 --aider-mb 15 --goose-mb 15 --conductor-mb 10)

# --- the generated home, cached ------------------------------------------------------------------
# shellcheck source=bench/store.sh
source "$ROOT/bench/store.sh"
CACHE="$ROOT/bench/cache"
KEY=$( (cat "$ROOT"/bench/generate/*.h "$ROOT"/bench/generate/*.cpp; echo "${SIZES[*]}") | sha1sum | cut -c1-12)
[ -f "$CACHE/medium-$KEY/complete" ] || rm -rf "$CACHE"/medium-*
use_store "$CACHE/medium-$KEY" "$GENERATE" "${SIZES[@]}"
rm -rf "$LIBRARY"

# --- measuring -----------------------------------------------------------------------------------

have_tolva=0
[ -x "$TOLVA" ] && have_tolva=1

source_bytes=$SOURCE_BYTES
# cat allocates and frees a 128 KiB buffer per file; on machines where giving memory back to the
# system is slow (virtual machines pay for every munmap), that, not reading, would dominate. The
# malloc settings keep the buffer in the heap so the reference measures reading the bytes.
read -r cat_ms cat_kib < <(measure 3 env MALLOC_MMAP_THRESHOLD_=4194304 MALLOC_TRIM_THRESHOLD_=1073741824 \
  sh -c 'find "$1" -type f -print0 | xargs -0 cat > /dev/null' sh "$HOME_DIR")

rows=()
add_row() { rows+=("$1|$2|$3|$4|$5|$6"); }  # label, ms, KiB, reference ms, reference KiB, note

if [ "$have_tolva" -eq 1 ]; then
  read -r schema_ms schema_kib < <(measure 10 "$TOLVA" schema)
  read -r full_ms full_kib < <(measure 1 "$TOLVA" sync)
  cp "$STORE/last-output.txt" "$STORE/full-sync-output.txt"
  read -r same_ms same_kib < <(measure "$SYNC_REPEAT" "$TOLVA" sync)

  cp -p "$APPEND_PATH" "$BACKUP"
  append_runs=()
  for i in $(seq 1 "$SYNC_REPEAT"); do
    printf '{"parentUuid":null,"isSidechain":false,"type":"user","message":{"role":"user","content":"bench append %s"},"uuid":"00000000-0000-4000-8000-%012d","timestamp":"2025-12-01T00:00:0%s.000Z","sessionId":"%s"}\n' \
      "$i" "$i" "$i" "$CLAUDE_APPEND_SESSION" >> "$APPEND_PATH"
    append_runs+=("$(measure 1 "$TOLVA" sync)")
  done
  restore
  read -r append_ms append_kib < <(printf '%s\n' "${append_runs[@]}" | sort -n | sed -n "$(( (SYNC_REPEAT + 1) / 2 ))p")

  mbps=$(awk -v b="$source_bytes" -v t="$full_ms" 'BEGIN { if (t + 0 > 0) printf "%.1f MB/s", b / 1e6 / (t / 1000); else print "-" }')
  add_row "Full sync, empty library" "$full_ms" "$full_kib" "$cat_ms" "$cat_kib" "$mbps"
  add_row "Sync, nothing changed" "$same_ms" "$same_kib" "$cat_ms" "$cat_kib" "goal: under 200 ms for 10,000 files"
  add_row "Sync after one line appended to one transcript" "$append_ms" "$append_kib" "$cat_ms" "$cat_kib" "goal: under 300 ms"

  cli() {  # label, then the tolva arguments
    local label=$1; shift
    local ms kib
    read -r ms kib < <(measure "$REPEAT" "$TOLVA" "$@")
    add_row "$label" "$ms" "$kib" "$schema_ms" "$schema_kib" ""
  }
  cli "tolva list conversations --limit 50" list conversations --limit 50
  cli "tolva get conversation (a large one)" get conversation "claude:$CLAUDE_SAMPLE_SESSION"
  cli "tolva search messages --text $RARE_WORD" search messages --text "$RARE_WORD"
  cli "tolva search conversations --text $COMMON_WORD" search conversations --text "$COMMON_WORD"
  cli "tolva analyze breakdown --by model --metric total_tokens" analyze breakdown --by model --metric total_tokens
  cli "tolva analyze trend --metric total_tokens --bucket week" analyze trend --metric total_tokens --bucket week
  cli "tolva analyze usage" analyze usage
  library_bytes=$(du -sb "$LIBRARY" 2>/dev/null | cut -f1 || echo 0)

  # Claude Code alone, into a fresh library: every other source's folder is overridden with one
  # that does not exist, which finds no installation.
  rm -rf "$LIBRARY"
  mkdir -p "$(dirname "$SETTINGS")"
  printf '{"customRoots":{%s}}' \
    "$(for kind in codex gemini copilot aider opencode goose conductor; do printf '"%s":"/nonexistent",' "$kind"; done | sed 's/,$//')" \
    > "$SETTINGS"
  read -r claude_ms claude_kib < <(measure 1 "$TOLVA" sync)
  read -r claude_cat_ms claude_cat_kib < <(measure 3 env MALLOC_MMAP_THRESHOLD_=4194304 MALLOC_TRIM_THRESHOLD_=1073741824 \
    sh -c 'find "$1" -type f -print0 | xargs -0 cat > /dev/null' sh "$HOME_DIR/.claude")
  rm -rf "$LIBRARY" "$SETTINGS"
  claude_mbps=$(awk -v b="$CLAUDE_BYTES" -v t="$claude_ms" 'BEGIN { if (t + 0 > 0) printf "%.1f MB/s", b / 1e6 / (t / 1000); else print "-" }')
  rows=("${rows[@]:0:1}" "Full sync, Claude Code alone (× cat of its files)|$claude_ms|$claude_kib|$claude_cat_ms|$claude_cat_kib|$claude_mbps (goal: 50 MB/s)" "${rows[@]:1}")
fi

# --- the table -----------------------------------------------------------------------------------
cores=$(nproc)
cpu=$(awk -F': ' '/model name/ { print $2; exit }' /proc/cpuinfo)
memory=$(awk '/MemTotal/ { printf "%.0f", $2 / 1048576 }' /proc/meminfo)
conversations=$(( CLAUDE_CONVERSATIONS + CODEX_CONVERSATIONS + GEMINI_CONVERSATIONS + COPILOT_CONVERSATIONS +
                  AIDER_CONVERSATIONS + OPENCODE_CONVERSATIONS + GOOSE_CONVERSATIONS + CONDUCTOR_CONVERSATIONS ))

table=$(
  echo "Measured $(date -u +%Y-%m-%d) on $cores cores ($cpu), $memory GiB, warm page cache."
  echo "Home: $(awk -v b="$source_bytes" 'BEGIN { printf "%.0f MB", b / 1e6 }') in $SOURCE_FILES files, $conversations conversations" \
       "(Claude Code $CLAUDE_FILES files; Codex $CODEX_FILES rollouts; OpenCode $OPENCODE_PARTS parts)."
  echo
  echo "| Figure | Time | × reference | Peak memory | × reference | Note |"
  echo "|---|---:|---:|---:|---:|---|"
  awk -v ms="$cat_ms" -v kib="$cat_kib" -v mb="$source_bytes" 'BEGIN {
    printf "| Reference: cat of every source file | %.0f ms | 1.00 | %.1f MB | 1.00 | %.0f MB/s |\n", ms, kib / 1024, mb / 1e6 / (ms / 1000) }'
  if [ "$have_tolva" -eq 1 ]; then
    awk -v ms="$schema_ms" -v kib="$schema_kib" 'BEGIN {
      printf "| Reference: tolva schema | %.1f ms | 1.00 | %.1f MB | 1.00 | |\n", ms, kib / 1024 }'
    for row in "${rows[@]}"; do
      IFS='|' read -r label ms kib ref_ms ref_kib note <<< "$row"
      if [ "$ms" = "fail" ]; then
        echo "| $label | failed | | | | see bench/cache/*/last-output.txt |"
        continue
      fi
      awk -v l="$label" -v ms="$ms" -v kib="$kib" -v rms="$ref_ms" -v rkib="$ref_kib" -v n="$note" 'BEGIN {
        printf "| %s | %.1f ms | %.2f | %.1f MB | %.2f | %s |\n", l, ms, ms / rms, kib / 1024, kib / rkib, n }'
    done
    awk -v lib="$library_bytes" -v src="$source_bytes" 'BEGIN {
      printf "| Library on disk | %.0f MB | %.2f × the sources | | | |\n", lib / 1e6, lib / src }'
  else
    echo "| tolva figures | not measured | | | | \`tolva\` is not built yet (Sources/TolvaCommand) |"
  fi
)

echo "$table"
echo "$table" > "$CACHE/last-results.md"
if [ "$RECORD" -eq 1 ]; then
  awk -v table="$CACHE/last-results.md" '
    /<!-- bench:begin -->/ { print; while ((getline line < table) > 0) print line; skipping = 1; next }
    /<!-- bench:end -->/ { skipping = 0 }
    !skipping { print }' "$ROOT/bench/RESULTS.md" > "$CACHE/RESULTS.md.new"
  mv "$CACHE/RESULTS.md.new" "$ROOT/bench/RESULTS.md"
  echo "Recorded in bench/RESULTS.md" >&2
fi
