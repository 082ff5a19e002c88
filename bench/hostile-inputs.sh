#!/usr/bin/env bash
# Hostile inputs against `tolva sync`: time and peak memory against input size, for inputs that
# once made an import quadratic or huge. Run through ./dev bench hostile (Release build first):
#
#   bench/hostile-inputs.sh BUILD_DIR
#
# Each case is a fresh home holding one source store, synced once into an empty library, measured
# from outside the process (tolva-bench-measure). Each family of cases begins with the same source
# at its smallest size, whose peak is the program's fixed cost for it: what a case takes above that,
# and what each size adds over the one before, are set against the input (see the legend printed).
# Prints one Markdown table. Inputs are generated into a temporary folder and removed at the end;
# they take up to about 250 MB at a time.
set -euo pipefail

BUILD_DIR=$(cd "$1" && pwd)
MEASURE=${TOLVA_BENCH_MEASURE:-"$BUILD_DIR/bench/tolva-bench-measure"}
TOLVA="$BUILD_DIR/tolva"
# Each case's home is the whole world: the XDG base folders follow HOME into it.
unset XDG_CONFIG_HOME XDG_DATA_HOME
WORK=$(mktemp -d "${TMPDIR:-/tmp}/tolva-hostile-XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# A run of the letter a, $1 MiB long, without a line end.
letters() { head -c "$(( $1 * 1048576 ))" /dev/zero | tr '\0' 'a'; }

# Gemini CLI chat log: per step two messages and a rewind to the second, so the log keeps growing
# while every step rewinds.
gemini_rewinds() {
  local home=$1 steps=$2 file="$1/.gemini/tmp/h/chats/session-rewinds.jsonl"
  mkdir -p "$(dirname "$file")"
  awk -v n="$steps" 'BEGIN {
    print "{\"sessionId\":\"rewinds\",\"startTime\":\"2025-01-01T00:00:00Z\",\"kind\":\"main\"}"
    for (i = 1; i <= n; i++) {
      printf "{\"id\":\"a%d\",\"type\":\"user\",\"content\":\"question %d\"}\n", i, i
      printf "{\"id\":\"b%d\",\"type\":\"gemini\",\"content\":\"answer %d\"}\n", i, i
      printf "{\"$rewindTo\":\"b%d\"}\n", i
    }
  }' > "$file"
}

# FILE, then the text before and after a message of $MB MiB: writes the file, making its folders.
one_message() {
  mkdir -p "$(dirname "$1")"
  { printf '%s' "$2"; letters "$MB"; printf '%s' "$3"; } > "$1"
}

gemini_message() {
  MB=$2 one_message "$1/.gemini/tmp/h/chats/session-big.json" \
    '{"sessionId":"big","messages":[{"id":"1","type":"user","content":"' '"}]}'
}

copilot_message() {
  MB=$2 one_message "$1/.copilot/session-state/big/events.jsonl" \
    '{"type":"user.message","data":{"content":"' $'"}}\n'
}

codex_message() {
  local rollout="$1/.codex/sessions/rollout-big.jsonl"
  MB=$2 one_message "$rollout" \
    '{"type":"response_item","payload":{"type":"message","role":"user","content":[{"type":"input_text","text":"' \
    $'"}]}}\n'
  sqlite3 "$1/.codex/state_5.sqlite" "CREATE TABLE threads (id TEXT PRIMARY KEY, rollout_path TEXT,
    created_at INTEGER, updated_at INTEGER, title TEXT); INSERT INTO threads VALUES ('big', '$rollout',
    1758272500, 1758272600, 'Big');"
}

aider_message() {
  MB=$2 one_message "$1/Projects/app/.aider.chat.history.md" \
    $'# aider chat started at 2025-01-02 03:04:05\n\n#### ' $'\n'
}

aider_sessions() {
  local file="$1/Projects/app/.aider.chat.history.md"
  mkdir -p "$(dirname "$file")"
  awk -v n="$2" 'BEGIN {
    for (i = 1; i <= n; i++)
      printf "# aider chat started at 2025-01-02 03:04:05\n\n#### question %d\n\nanswer %d\n\n", i, i
  }' > "$file"
}

# Cursor reads only with its data folder present.
cursor_home() { mkdir -p "$1/Library/Application Support/Cursor/User"; }

# One Cursor agent transcript line of $2 text items.
cursor_items() {
  local file="$1/.cursor/projects/Users-me-app/agent-transcripts/t1/t1.jsonl"
  cursor_home "$1"
  mkdir -p "$(dirname "$file")"
  awk -v n="$2" 'BEGIN {
    printf "{\"id\":\"m1\",\"message\":{\"role\":\"assistant\",\"content\":["
    for (i = 1; i <= n; i++) printf "%s{\"type\":\"text\",\"text\":\"item %d\"}", (i > 1 ? "," : ""), i
    print "]}}"
  }' > "$file"
}

# One Cursor prompt of $2 image markers, which the title leaves out.
cursor_markers() {
  local file="$1/.cursor/projects/Users-me-app/agent-transcripts/t1/t1.jsonl"
  cursor_home "$1"
  mkdir -p "$(dirname "$file")"
  awk -v n="$2" 'BEGIN {
    printf "{\"role\":\"user\",\"content\":\""
    for (i = 1; i <= n; i++) printf "[Image]"
    print " Describe these\"}"
  }' > "$file"
}

# A Cursor Markdown export whose one section ends in $2 separator lines.
cursor_separators() {
  local file="$1/Library/Application Support/Tolva/Imports/Cursor/export.md"
  cursor_home "$1"
  mkdir -p "$(dirname "$file")"
  awk -v n="$2" 'BEGIN {
    print "# Export\n\n**User**\n\nA question"
    for (i = 1; i <= n; i++) print "---"
  }' > "$file"
}

# Cursor's state database listing $2 live projects.
cursor_projects() {
  local folder="$1/Library/Application Support/Cursor/User/globalStorage"
  mkdir -p "$folder"
  awk -v n="$2" 'BEGIN {
    printf "["
    for (i = 1; i <= n; i++)
      printf "%s{\"id\":\"p%d\",\"name\":\"Project %d\",\"lastUpdatedAt\":%.0f,\"workspace\":{\"uri\":\"file:///home/me/src/project-%d\"}}", (i > 1 ? "," : ""), i, i, 1700000000000 + i, i
    printf "]"
  }' > "$1/projects.json"
  sqlite3 "$folder/state.vscdb" "CREATE TABLE ItemTable (key TEXT UNIQUE, value BLOB);
    INSERT INTO ItemTable VALUES ('glass.localAgentProjects.v1', readfile('$1/projects.json'));"
  rm "$1/projects.json"
}

# A Cline task whose ui_messages.json holds $2 MiB of messages.
cline_messages() {
  local file="$1/Library/Application Support/Code/User/globalStorage/saoudrizwan.claude-dev/tasks/t1/ui_messages.json"
  mkdir -p "$(dirname "$file")"
  awk -v bytes="$(( $2 * 1048576 ))" 'BEGIN {
    pad = sprintf("%150s", ""); gsub(/ /, "x", pad)
    printf "["
    for (i = 1; written < bytes; i++) {
      line = sprintf("%s{\"ts\":%.0f,\"type\":\"say\",\"say\":\"text\",\"text\":\"message %d %s\"}", (i > 1 ? "," : ""), 1700000000000 + i, i, pad)
      printf "%s", line
      written += length(line)
    }
    printf "]"
  }' > "$file"
}

# With TOLVA_HOSTILE_PREVIOUS=<an earlier tolva binary>, each case is synced with it too, right
# before this build, and its figures are set beside.
PREVIOUS=${TOLVA_HOSTILE_PREVIOUS:-}
measure() {  # tolva binary, home: "milliseconds KiB", or "fail fail"
  HOME="$2" "$MEASURE" --repeat 1 --warmup 0 -- "$1" sync || echo "fail fail"
}
# The process's own baseline: the peak of a sync of a home holding nothing.
mkdir -p "$WORK/empty"
read -r _ BASE_KIB < <(measure "$TOLVA" "$WORK/empty")
rm -rf "$WORK/empty"
printf 'Baseline (a sync of an empty home): %.0f MB peak.\n\n' "$(awk -v k="$BASE_KIB" 'BEGIN { print k / 1024 }')"
cat <<'LEGEND'
Each family of cases starts with a "fixed" row: the same source at its smallest size (one item, one
marker, one line, one project, an empty message list), synced the same way. Its peak is what the
program takes for that source whatever the input (the library's schema, SQLite's page cache, the
full-text side indexes, the code). Columns:
- peak / input: the whole peak against the input's size.
- above fixed / input: (peak - the family's fixed peak) / (input - the fixed row's input).
- growth / input growth: (peak - the previous row's peak) / (input - the previous row's input),
  between neighbouring rows of a family: what each further byte of input costs.
A file past the 64 MiB cap of the files read whole is not read (the library keeps its previous copy
with a warning): its row shows the fixed cost, and its growth against the row before is negative.

LEGEND
if [ -n "$PREVIOUS" ]; then
  printf '| case | size | input MB | previous seconds | seconds | previous peak MB | peak MB | peak / input | above fixed / input | growth / input growth |\n'
  printf '|---|---|---|---|---|---|---|---|---|---|\n'
else
  printf '| case | size | input MB | sync seconds | peak MB | peak / input | above fixed / input | growth / input growth |\n'
  printf '|---|---|---|---|---|---|---|---|\n'
fi
# Set by run_series for the rows of its family: the fixed row's and the previous row's figures.
FIXED_KIB='' FIXED_BYTES='' PREVIOUS_KIB='' PREVIOUS_BYTES=''
run_case() {  # label, size label, generator, generator argument
  local home="$WORK/home"
  rm -rf "$home"
  mkdir -p "$home"
  "$3" "$home" "$4"
  local bytes ms kib pms=- pkib=-
  bytes=$(du -sb "$home" | cut -f1)
  if [ -n "$PREVIOUS" ]; then
    read -r pms pkib < <(measure "$PREVIOUS" "$home")
    rm -rf "$home/.local" "$home/.config"  # its library: this build starts from none as well
  fi
  read -r ms kib < <(measure "$TOLVA" "$home")
  awk -v l="$1" -v s="$2" -v b="$bytes" -v t="$ms" -v k="$kib" -v pt="$pms" -v pk="$pkib" \
    -v fk="$FIXED_KIB" -v fb="$FIXED_BYTES" -v lk="$PREVIOUS_KIB" -v lb="$PREVIOUS_BYTES" \
    -v beside="${PREVIOUS:+1}" 'function ratio(dk, db) {
      return (dk == "" || db <= 0) ? "-" : sprintf("%.1f", (dk * 1024) / db)
    }
    BEGIN {
    printf "| %s | %s | %.1f | ", l, s, b / 1048576
    if (beside) printf "%s | ", (pt == "fail" ? "failed" : sprintf("%.2f", pt / 1000))
    if (t == "fail") { printf "failed | "; t = "" } else printf "%.2f | ", t / 1000
    if (beside) printf "%s | ", (pk == "fail" ? "-" : sprintf("%.0f", pk / 1024))
    if (t == "") { printf "- | - | - | - |\n"; exit }
    printf "%.0f | %.1f | %s | %s |\n", k / 1024, (k * 1024) / b, \
      (fk == "" ? "-" : ratio(k - fk, b - fb)), (lk == "" ? "-" : ratio(k - lk, b - lb))
  }'
  [ "$ms" = fail ] && LAST_KIB= || LAST_KIB=$kib
  LAST_BYTES=$bytes
}

# One family: its fixed row (the generator at its smallest argument), then a row per size.
run_series() {  # label, size unit, generator, smallest argument, sizes…
  local label=$1 unit=$2 generator=$3 smallest=$4 size
  shift 4
  [ $# -gt 0 ] || return 0
  FIXED_KIB='' FIXED_BYTES='' PREVIOUS_KIB='' PREVIOUS_BYTES=''
  run_case "$label" "fixed ($smallest $unit)" "$generator" "$smallest"
  FIXED_KIB=$LAST_KIB FIXED_BYTES=$LAST_BYTES
  for size in "$@"; do
    PREVIOUS_KIB=$LAST_KIB PREVIOUS_BYTES=$LAST_BYTES
    # The first size is set against the fixed row by the column before; growth needs two sizes.
    [ "$size" = "$1" ] && PREVIOUS_KIB=
    run_case "$label" "$size $unit" "$generator" "$size"
  done
}

# The sizes of each family of cases; set one to "" to leave its cases out.
GEMINI_STEPS=${GEMINI_STEPS-"12500 25000 50000"}
AIDER_SESSIONS=${AIDER_SESSIONS-"10000 20000 40000"}
MESSAGE_MIB=${MESSAGE_MIB-"25 50 100 200"}
# The Cursor transcripts run to tens of megabytes (the items' line below the 64 MiB line cap):
# below about 45 MB, the bounded caches of the library (SQLite's page caches, the full-text side
# indexes' pending terms, about 75 MB together here) are most of what an input adds.
CURSOR_ITEMS=${CURSOR_ITEMS-"1300000 1450000 1600000"}
CURSOR_MARKERS=${CURSOR_MARKERS-"1600000 3200000 6400000"}
CURSOR_SEPARATORS=${CURSOR_SEPARATORS-"50000 100000 200000"}
CURSOR_PROJECTS=${CURSOR_PROJECTS-"100000 200000 400000"}
CLINE_MIB=${CLINE_MIB-"20 40 160"}

# shellcheck disable=SC2086  # the size lists are split on purpose
{
  run_series "Gemini CLI log: 2 messages + 1 rewind per step" steps gemini_rewinds 1 $GEMINI_STEPS
  run_series "Aider history" sessions aider_sessions 1 $AIDER_SESSIONS
  run_series "Gemini CLI: one message" MiB gemini_message 0 $MESSAGE_MIB
  run_series "GitHub Copilot CLI: one message" MiB copilot_message 0 $MESSAGE_MIB
  run_series "Codex: one message" MiB codex_message 0 $MESSAGE_MIB
  run_series "Aider: one message" MiB aider_message 0 $MESSAGE_MIB
  run_series "Cursor transcript: one line of many items" items cursor_items 1 $CURSOR_ITEMS
  run_series "Cursor transcript: image markers in a prompt" markers cursor_markers 1 $CURSOR_MARKERS
  run_series "Cursor Markdown export: separator lines" lines cursor_separators 1 $CURSOR_SEPARATORS
  run_series "Cursor state database: live projects" projects cursor_projects 1 $CURSOR_PROJECTS
  run_series "Cline: one ui_messages.json" MiB cline_messages 0 $CLINE_MIB
}
