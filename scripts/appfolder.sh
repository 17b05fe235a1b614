# Sourced by scripts/install and scripts/uninstall: where the user's
# installation lives. Not a program of its own.

die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# The app folder: $FENNICK_HOME, else $XDG_DATA_HOME/fennick, else
# ~/.local/share/fennick (a relative XDG_DATA_HOME is ignored, as the XDG
# rules say). Sets APP, DATA_HOME, BIN_DIR, APPS_DIR.
resolve_places() {
  [ -n "${HOME:-}" ] || die "HOME is not set"
  DATA_HOME="$HOME/.local/share"
  case "${XDG_DATA_HOME:-}" in
    /*) DATA_HOME="$XDG_DATA_HOME" ;;
  esac
  if [ -n "${FENNICK_HOME:-}" ]; then
    APP="$FENNICK_HOME"
  else
    APP="$DATA_HOME/fennick"
  fi
  case "$APP" in
    /*) ;;
    *) APP="$PWD/$APP" ;;
  esac
  # One spelling of the folder, so that the link and the entry name it as
  # the next run will.
  while [ "${#APP}" -gt 1 ] && [ "${APP%/}" != "$APP" ]; do APP="${APP%/}"; done
  BIN_DIR="$HOME/.local/bin"
  APPS_DIR="$DATA_HOME/applications"
}

# The desktop entry's escaping: a string value keeps "\" as "\\"; a path in
# Exec is double-quoted with "`", "$" and "\" escaped inside, and "%" doubled.
desktop_string() {
  local s="${1//\\/\\\\}"
  printf '%s' "$s"
}
desktop_exec_arg() {
  local s="$1"
  s="${s//\\/\\\\}"
  s="${s//\`/\\\`}"
  s="${s//\$/\\\$}"
  s="${s//%/%%}"
  desktop_string "\"$s\""
}
