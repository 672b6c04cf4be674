# What the shell tests share: their checks and the setup of a served test.
# Sourced by each tests/*/run.sh; it loads the installed scripts' own
# deploy/common.sh too (the program list, the server account).
#   pass WHAT               a check that held
#   fail WHAT               a check that failed: counted in $failures
#   check WHAT EXPECTED ACTUAL
# shellcheck shell=bash

TESTS_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$TESTS_DIR/../deploy/common.sh"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
check() { # WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected '$2', got '$3'"; fi
}

# Skips the test (exit 77) unless BIN_DIR holds all twelve built programs;
# a partial build has nothing to serve.
require_built_programs() { # BIN_DIR
  local p
  for p in "${SHOP_PROGRAMS[@]}"; do
    [ -x "$1/$p" ] || { echo "skipped: $1/$p is not built"; exit 77; }
  done
}

# The way the programs are served, cgi or fastcgi: FastCGI needs the built
# responder (else the test is skipped), another word is a usage error.
require_serving_mode() { # MODE BIN_DIR
  case "$1" in
    cgi) ;;
    fastcgi) [ -x "$2/bazaro-fcgi" ] || { echo "skipped: $2/bazaro-fcgi is not built"; exit 77; } ;;
    *) echo "unknown mode: $1" >&2; exit 2 ;;
  esac
}

# A fresh folder for a served site, open to the server's account. As root
# the server runs as that account, which must reach the site: /tmp lets
# everybody through, a private TMPDIR may not.
served_test_folder() { # NAME
  local scratch folder
  if is_root; then scratch=/tmp; else scratch=${TMPDIR:-/tmp}; fi
  folder=$(mktemp -d "$scratch/bazaro-$1.XXXXXX")
  chmod 0755 "$folder"
  echo "$folder"
}
