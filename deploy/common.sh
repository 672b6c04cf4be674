# Shared by the deploy scripts: the program list and the server user.
# shellcheck shell=bash

# The twelve programs of the shop, as their URLs name them (NAME.exe).
SHOP_PROGRAMS=(bazaro dbscan dbpeek cartplus cartshow cartfix zeroitem cartdrop
               cartform ordpost ordpick ordsheet)

# The unprivileged account the server and the programs run as when the
# scripts are started as root.
SERVER_USER=${BAZARO_USER:-bazaro}

DEPLOY_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

die() { echo "$(basename "$0"): $*" >&2; exit 1; }

is_root() { [ "$(id -u)" -eq 0 ]; }

# Creates the server's system account if it is missing (root only).
ensure_server_user() {
  is_root || return 0
  if ! getent group "$SERVER_USER" >/dev/null; then
    groupadd --system "$SERVER_USER"
  fi
  if ! getent passwd "$SERVER_USER" >/dev/null; then
    useradd --system --gid "$SERVER_USER" --no-create-home \
            --home-dir /nonexistent --shell /usr/sbin/nologin "$SERVER_USER"
  fi
}

# Runs a command as the server user (as ourselves when not root).
as_server_user() {
  if is_root; then
    setpriv --reuid="$SERVER_USER" --regid="$SERVER_USER" --init-groups -- "$@"
  else
    "$@"
  fi
}

# An absolute path without resolving symbolic links of the last part.
absolute() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")"); }
