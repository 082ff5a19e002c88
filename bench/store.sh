# Sourced by the bench scripts: the generated home they run on, cached.
#
#   use_store STORE GENERATOR [GENERATOR OPTIONS...]
#
# Generates the home into STORE/home once (STORE/complete marks it whole), then sets HOME_DIR,
# LIBRARY (Tolva's data folder there), SETTINGS (its settings file), APPEND_PATH and the manifest's
# variables. The XDG base folders are unset, so that they follow HOME into the generated home. The appended-line runs change one transcript,
# kept in BACKUP first: `restore` puts it back, and does so however the script ends.
use_store() {
  STORE=$1
  local generate=$2
  shift 2
  HOME_DIR="$STORE/home"
  if [ ! -f "$STORE/complete" ]; then
    rm -rf "$STORE"
    mkdir -p "$STORE"
    echo "Generating the home in $STORE ..." >&2
    "$generate" --out "$HOME_DIR" --manifest "$STORE/manifest.env" "$@" >&2
    touch "$STORE/complete"
  fi
  # shellcheck disable=SC1091
  source "$STORE/manifest.env"
  unset XDG_CONFIG_HOME XDG_DATA_HOME
  LIBRARY="$HOME_DIR/.local/share/tolva"
  SETTINGS="$HOME_DIR/.config/tolva/settings.json"
  APPEND_PATH="$HOME_DIR/$CLAUDE_APPEND_FILE"
  BACKUP="$STORE/append-backup"
  restore
  trap restore EXIT
}

restore() { if [ -f "$BACKUP" ]; then mv -f "$BACKUP" "$APPEND_PATH"; fi; }

# measure REPEAT COMMAND... prints "milliseconds peak-KiB" of the command run in the home with
# $MEASURE, or "fail fail" when the command fails; the last run's output is kept in
# $STORE/last-output.txt.
measure() {
  local repeat=$1; shift
  local warmup=1
  [ "$repeat" -eq 1 ] && warmup=0
  HOME="$HOME_DIR" "$MEASURE" --repeat "$repeat" --warmup "$warmup" --output "$STORE/last-output.txt" -- "$@" \
    || echo "fail fail"
}
