#!/usr/bin/env bash
# Starts the Gearfront card database in ~/Gearfront, the folder that holds
# the player's 1.mdb: the program opens "1.mdb" from its working directory.
# Installed, this script sits beside the program as `gearfront`; in a clone it
# is packaging/gearfront.sh and finds the program in build/run/bin, where the
# run command builds it, or else in build/bin, where the test command does.
set -u

say() { printf 'gearfront: %s\n' "$*" >&2; }

here="$(dirname -- "$(readlink -f -- "${BASH_SOURCE[0]}")")"
if [ -x "$here/gearfront-db" ]; then
  bindir="$here"
elif [ -x "$here/../build/run/bin/gearfront-db" ]; then
  bindir="$(cd -- "$here/../build/run/bin" && pwd)"
elif [ -x "$here/../build/bin/gearfront-db" ]; then
  bindir="$(cd -- "$here/../build/bin" && pwd)"
else
  say "cannot find the program gearfront-db beside $here or in $here/../build/run/bin or $here/../build/bin."
  say "In a clone, build it first: bash scripts/run.sh"
  exit 1
fi

# Without a display Qt could only fail with an obscure message. Platforms
# that need no display server may be chosen explicitly.
case "${QT_QPA_PLATFORM:-}" in
  offscreen* | minimal* | vnc*) ;;
  *)
    if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
      say "there is no display to open the program's windows on: neither DISPLAY nor WAYLAND_DISPLAY is set."
      say "To run it on a virtual X display instead, use:  xvfb-run -a $(printf '%q' "$0")"
      exit 1
    fi
    ;;
esac

if [ -z "${HOME:-}" ]; then
  say "HOME is not set, so there is no ~/Gearfront folder to start in."
  exit 1
fi
cards="$HOME/Gearfront"
if [ ! -d "$cards" ]; then
  if [ -e "$cards" ] || [ -L "$cards" ]; then
    say "$cards is not a folder; move it aside so that your cards can live there."
    exit 1
  fi
  if ! mkdir -p -- "$cards"; then
    say "cannot make the folder $cards for your cards."
    exit 1
  fi
  say "made the folder $cards for your cards."
fi
if ! cd -- "$cards"; then
  say "cannot open the folder $cards."
  exit 1
fi

# jetdb, the engine's tool beside the program, makes a sample database where
# its version can. It writes under a temporary name first, so that a failed
# or interrupted run never leaves a half-made 1.mdb for the program to open.
make_sample() {
  local jetdb="$bindir/jetdb" help
  [ -x "$jetdb" ] || return 2
  help="$("$jetdb" create --help 2>&1)" || return 2
  [[ "$help" == *--sample* ]] || return 2

  local scratch=".sample-$$.mdb"
  say "making a sample card database to start with: jetdb create 1.mdb --cards --sample"
  if "$jetdb" create "$scratch" --cards --sample && ln -- "$scratch" 1.mdb; then
    rm -f -- "$scratch"
    say "made a sample card database in $cards/1.mdb; replace it with your own 1.mdb whenever you like."
    return 0
  fi
  rm -f -- "$scratch"
  say "could not make a sample card database in $cards."
  return 1
}

if [ ! -e 1.mdb ] && [ ! -L 1.mdb ]; then
  say "there is no card database yet: $cards/1.mdb does not exist."
  if ! make_sample; then
    say "Copy your 1.mdb into $cards; until then the program has no cards to show."
  fi
fi

exec "$bindir/gearfront-db"
