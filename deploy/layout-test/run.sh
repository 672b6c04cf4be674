#!/usr/bin/env bash
# Tests deploy/layout-shop and the site's account as root: an update keeps
# the account, owners and modes of a site; a different BAZARO_USER stops the
# scripts; a symbolic link planted by the server's account is never
# followed; the operator's command is installed beside the programs.
# Usage: deploy/layout-test/run.sh BIN_DIR
set -u
here=$(cd "$(dirname "$0")" && pwd)
deploy=$(cd "$here/.." && pwd)
[ $# -eq 1 ] || { echo "usage: run.sh BIN_DIR" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "skipped: owners and accounts are tested as root only"; exit 77; }
getent passwd www-data >/dev/null || { echo "skipped: no www-data account"; exit 77; }
src=$(cd "$1" && pwd)
for p in bazaro dbscan dbpeek cartplus cartshow cartfix zeroitem cartdrop cartform ordpost ordpick ordsheet; do
  [ -x "$src/$p" ] || { echo "skipped: $src/$p is not built"; exit 77; }
done

work=$(mktemp -d /tmp/bazaro-layout.XXXXXX)
chmod 0755 "$work"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }
check() { if [ "$2" = "$3" ]; then pass "$1"; else fail "$1: expected '$2', got '$3'"; fi; }
owner() { stat -c '%U:%G %a' "$1"; }

# The built programs and an operator's command, as the build leaves them.
bin=$work/bin
mkdir "$bin"
for p in "$src"/*; do [ -f "$p" ] && [ -x "$p" ] && ln -s "$p" "$bin/"; done
[ -e "$bin/bazaro-admin" ] || printf '#!/bin/sh\necho admin\n' > "$bin/bazaro-admin"
chmod 0755 "$bin/bazaro-admin"

layout() { env -u BAZARO_USER "$deploy/layout-shop" "$bin" "$@" >"$work/out" 2>&1; }

# A site for bazaro: recorded, and kept with what the administrator changed.
a=$work/a
layout "$a" || fail "layout of a new site: $(cat "$work/out")"
grep -qx 'user=bazaro' "$a/server/account" && pass "account recorded" || fail "account recorded"
check "shop folder" "root:bazaro 1770" "$(owner "$a/shop")"
check "operator's command" "root:root 755" "$(owner "$a/shop/bazaro-admin")"
check "card key made for the programs' account" "bazaro:bazaro 600" "$(owner "$a/shop/bazaro.key")"
check "card key size" "32" "$(stat -c %s "$a/shop/bazaro.key")"
cp "$a/shop/bazaro.key" "$work/key-before"
chgrp www-data "$a/staff.htpasswd"
chmod 0600 "$a/shop/catalog.dat"
chmod 0750 "$a/shop"
layout "$a" || fail "update: $(cat "$work/out")"
check "update keeps the sign-ins' group" "root:www-data 640" "$(owner "$a/staff.htpasswd")"
check "update keeps the catalog's mode" "root:bazaro 600" "$(owner "$a/shop/catalog.dat")"
check "update keeps the shop folder's mode" "root:bazaro 750" "$(owner "$a/shop")"
cmp -s "$a/shop/bazaro.key" "$work/key-before" && pass "update keeps the card key" || fail "update replaced the card key"
chmod 1770 "$a/shop"

# Another account asked for: refused with the recorded one named.
BAZARO_USER=www-data "$deploy/layout-shop" "$bin" "$a" >"$work/out" 2>&1 \
  && fail "layout with another BAZARO_USER succeeded" \
  || { grep -q "laid out for the account bazaro" "$work/out" && pass "layout names the recorded account" \
         || fail "layout message: $(cat "$work/out")"; }
BAZARO_USER=www-data "$deploy/serve" "$a" 18299 >"$work/out" 2>&1 \
  && fail "serve with another BAZARO_USER started" \
  || { grep -q "laid out for the account bazaro" "$work/out" && pass "serve names the recorded account" \
         || fail "serve message: $(cat "$work/out")"; }

# A site for www-data stays www-data's when updated without BAZARO_USER.
w=$work/w
BAZARO_USER=www-data "$deploy/layout-shop" "$bin" "$w" >/dev/null 2>&1 || fail "layout for www-data"
layout "$w" || fail "update of the www-data site: $(cat "$work/out")"
check "www-data site: shop folder" "root:www-data 1770" "$(owner "$w/shop")"
check "www-data site: configuration" "root:www-data 640" "$(owner "$w/shop/bazaro.ini")"
grep -qx 'user=www-data' "$w/server/account" && pass "www-data recorded" || fail "www-data recorded"

# A site laid out before the account was recorded: taken from its shop folder.
rm "$w/server/account"
layout "$w" && grep -qx 'user=www-data' "$w/server/account" \
  && pass "account of an older site taken from its shop folder" || fail "older site: $(cat "$work/out")"

# Symbolic links planted by the server's account are never followed.
secret=$work/root-only
printf 'root only\n' > "$secret"
chmod 0600 "$secret"
rm "$a/shop/catalog.dat"
setpriv --reuid=bazaro --regid=bazaro --init-groups ln -s "$secret" "$a/shop/catalog.dat"
layout "$a" && fail "layout accepted a planted link" \
  || { grep -q "symbolic link made by bazaro" "$work/out" && pass "planted link refused" \
         || fail "planted link: $(cat "$work/out")"; }
check "the link's target keeps its owner and mode" "root:root 600" "$(owner "$secret")"
rm "$a/shop/catalog.dat"
setpriv --reuid=bazaro --regid=bazaro --init-groups ln -s "$work/nowhere" "$a/shop/catalog.dat"
layout "$a" && fail "layout accepted a dangling planted link" || pass "dangling planted link refused"
[ -e "$work/nowhere" ] && fail "a file was made through the link" || pass "nothing made through the link"
rm "$a/shop/catalog.dat"
layout "$a" && check "a missing catalog is made again" "root:bazaro 640" "$(owner "$a/shop/catalog.dat")" \
  || fail "catalog made again: $(cat "$work/out")"

# A card key planted by the server's account (a link to its own file) stops
# the layout; the planted file is left as it was.
mv "$a/shop/bazaro.key" "$work/key-kept"
printf '%032d' 0 > "$work/planted.key"
chown bazaro:bazaro "$work/planted.key"
chmod 0600 "$work/planted.key"
setpriv --reuid=bazaro --regid=bazaro --init-groups ln -s "$work/planted.key" "$a/shop/bazaro.key"
layout "$a" && fail "layout accepted a planted card key" \
  || { grep -q "card key .* is not the shop's own" "$work/out" && pass "planted card key refused" \
         || fail "planted card key: $(cat "$work/out")"; }
check "the planted key is left as it was" "$(printf '%032d' 0)" "$(cat "$work/planted.key")"
rm "$a/shop/bazaro.key"
mv "$work/key-kept" "$a/shop/bazaro.key"

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all layout checks passed"
