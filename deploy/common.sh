# Shared by the deploy scripts: the program list and the server user.
# shellcheck shell=bash

# The twelve programs of the shop, as their URLs name them (NAME.exe).
SHOP_PROGRAMS=(bazaro dbscan dbpeek cartplus cartshow cartfix zeroitem cartdrop
               cartform ordpost ordpick ordsheet)

# The unprivileged account the server and the programs run as when the
# scripts are started as root. A laid-out site records its own account in
# SITE/server/account (load_site_account).
SERVER_USER=${BAZARO_USER:-bazaro}
SERVER_GROUP=$SERVER_USER

# The programs the staff reach after signing in, and those of the customers.
STAFF_PROGRAMS=(ordpick ordsheet dbscan dbpeek zeroitem)
CUSTOMER_PROGRAMS=(bazaro cartplus cartshow cartfix cartdrop cartform ordpost)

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
  SERVER_GROUP=$(id -gn "$SERVER_USER")
}

# Reads the account SITE was laid out for into SERVER_USER and SERVER_GROUP.
# Returns 1 when the site records none (a new site). A BAZARO_USER that
# names another account stops the script: files of the site belong to the
# recorded one, and serving or updating it as another breaks it.
load_site_account() { # SITE
  local file=$1/server/account key value user="" group=""
  if [ ! -e "$file" ] && [ -d "$1/shop" ] && [ ! -L "$1/shop" ]; then
    # A site laid out before the account was recorded: its shop folder
    # belongs to the account's group (root:ACCOUNT as root, or the user's own).
    group=$(stat -c '%G' "$1/shop")
    if [ "$group" = root ] || ! getent passwd "$group" >/dev/null; then return 1; fi
    user=$group
  else
    [ -f "$file" ] && [ ! -L "$file" ] || return 1
    while IFS='=' read -r key value; do
      case "$key" in
        user) user=$value ;;
        group) group=$value ;;
      esac
    done < "$file"
    [[ $user =~ ^[a-z_][a-z0-9_.-]*$ && $group =~ ^[a-z_][a-z0-9_.-]*$ ]] \
      || die "$file does not name an account (user=NAME and group=NAME lines)"
  fi
  if [ -n "${BAZARO_USER:-}" ] && [ "$BAZARO_USER" != "$user" ]; then
    die "$1 was laid out for the account $user (recorded in $1/server/account), not $BAZARO_USER;
  run without BAZARO_USER, or lay out a new site for $BAZARO_USER"
  fi
  SERVER_USER=$user
  SERVER_GROUP=$group
}

# Records the account of a site (layout-shop, once).
save_site_account() { # SITE
  local file=$1/server/account
  printf '# The account this shop site was laid out for; the deploy scripts use it.\nuser=%s\ngroup=%s\n' \
    "$SERVER_USER" "$SERVER_GROUP" > "$file.new"
  chmod 0644 "$file.new"
  mv -f "$file.new" "$file"
}

# Runs a command as the server user (as ourselves when not root).
as_server_user() {
  if is_root; then
    setpriv --reuid="$SERVER_USER" --regid="$SERVER_GROUP" --init-groups -- "$@"
  else
    "$@"
  fi
}

# An absolute path without resolving symbolic links of the last part.
absolute() { (cd "$(dirname "$1")" && printf '%s/%s\n' "$(pwd)" "$(basename "$1")"); }
