#!/usr/bin/env bash
# The two-host test: one shop folder on a GlusterFS volume, served by two
# web hosts at once, each through a FUSE mount of its own.
# Usage: tests/two-hosts/run.sh BIN_DIR OUT_DIR
#   BIN_DIR  the built programs; OUT_DIR gets every page the hosts answered,
#   the servers' and the mounts' logs.
#
# Everything stays on this machine: glusterd (started only if none runs, and
# then stopped again), a one-brick volume of this run's own on a loopback
# address, two FUSE mounts of it ("host A" and "host B"), the shop laid out
# once on the volume, and two lighttpd servers on two loopback ports, one per
# mount, each with its own configuration folder. Customers are told apart by
# their loopback source addresses (127.x.y.z), which the servers pass on as
# REMOTE_ADDR. Then, at the same time on both hosts:
#   - additions to one cart on A racing views of it on B;
#   - twelve customers adding on A, viewing on B, ordering on A or B, then
#     finding their cart empty on the other host;
#   - sixteen orders of callers who share one stem, alternating hosts;
#   - failed card checks alternating hosts, one after the other and at once.
# It passes with no error page, no lost or surplus cart line, every
# acknowledged order stored once and whole, and exact attempt counts.
# Volume, brick, mounts and servers are removed at the end, also on failure.
#
# Exit status 77 (skipped) only where this machine cannot mount with FUSE:
# not root, or no /dev/fuse.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deploy=$(cd "$here/../../deploy" && pwd)
[ $# -eq 2 ] || { echo "usage: run.sh BIN_DIR OUT_DIR" >&2; exit 2; }
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

. "$here/../lib.sh"
require_built_programs "$bin"
[ "$(id -u)" -eq 0 ] || { echo "skipped: mounting a GlusterFS volume with FUSE needs root"; exit 77; }
[ -c /dev/fuse ] || { echo "skipped: no /dev/fuse on this machine"; exit 77; }
for tool in gluster glusterd mount.glusterfs lighttpd curl; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps test)" >&2; exit 1; }
done

. "$here/hosts.sh"
work=$(mktemp -d /tmp/bazaro-twohost.XXXXXX)
chmod 0755 "$work"
logs=$out/logs
trap cleanup_hosts EXIT
trap 'exit 1' INT TERM HUP
rm -rf "$out/pages" "$logs" "$out/error-pages.txt"
mkdir -p "$out/pages" "$logs"
pages=$out/pages
make_volume_and_mounts

# The site is laid out once, through host A; host B sees the same folder.
"$deploy/layout-shop" "$bin" "$work/hostA/site" >/dev/null
[ -x "$work/hostB/site/shop/cartshow.exe" ] || { echo "host B does not see the site laid out through host A" >&2; exit 1; }

start_host A "$work/hostA/site"
start_host B "$work/hostB/site"
echo "host A: ${base[A]}  host B: ${base[B]}"
shop=$work/hostA/site/shop

# One request. fetch NAME HOST ADDRESS PROGRAM [BODY]: from the source
# address ADDRESS to HOST's program, a POST when there is a BODY. The page
# goes to pages/NAME, the HTTP status to pages/NAME.status.
fetch() {
  local name=$1 host=$2 address=$3 program=$4
  local args=(-s --interface "$address" --max-time 120 -o "$pages/$name" -w '%{http_code}')
  [ $# -ge 5 ] && args+=(--data "$5")
  curl "${args[@]}" "${base[$host]}/$program.exe" >"$pages/$name.status" 2>/dev/null || echo " curl failed" >>"$pages/$name.status"
}
other() { [ "$1" = A ] && echo B || echo A; }

card_good=4111111111111111
card_bad=4111111111111112
order_form() { # NAME CARD
  echo "field1=$1&field2=Two+Hosts+Ltd&field3=1+Loopback+Road&field4=&field5=Localhost&field6=ny&field7=12701&field16=&field8=555-0100&field9=&field10=buyer%40shop.test&field11=VISA&field12=$2&field13=12%2F99&field14=+Contact+me+before+shipping&Field15=two+hosts"
}

# 1. One caller (127.0.0.1, stem 7001): 48 additions on A, item k with the
#    quantity k, in four streams, racing four streams of views on B.
race() {
  local jobs=() s k
  for s in 0 1 2 3; do
    (for k in $(seq $((s * 12 + 1)) $((s * 12 + 12))); do
       fetch "race-add-$k" A 127.0.0.1 cartplus "field1=$k&field2=$k"
     done) &
    jobs+=($!)
    (for k in $(seq 12); do fetch "race-view-$s-$k" B 127.0.0.1 cartshow; done) &
    jobs+=($!)
  done
  wait "${jobs[@]}"
  fetch race-final-B B 127.0.0.1 cartshow
  fetch race-final-A A 127.0.0.1 cartshow
}

# 2. Twelve customers (127.0.0.10 to .21, stems 0010 to 0021): three items
#    added on A, the cart viewed on B and the order form opened on A, the
#    order sent on A or B, then the cart viewed on the other host.
customer() {
  local c=$1 address=127.0.0.$((10 + $1)) at k
  at=$([ $((c % 2)) -eq 0 ] && echo A || echo B)
  for k in 1 2 3; do fetch "cust$c-add$k" A "$address" cartplus "field1=$((c * 3 + k + 1))&field2=$k"; done
  fetch "cust$c-view" B "$address" cartshow
  fetch "cust$c-form" A "$address" cartform
  fetch "cust$c-order" "$at" "$address" ordpost "$(order_form "Customer+$c" $card_good)"
  fetch "cust$c-after" "$(other "$at")" "$address" cartshow
}

# 3. Sixteen orders of one stem (1234: 127.1.23.4, 127.12.3.4 and
#    127.1.2.34 share it): four callers, four rounds each of one addition
#    (quantity 100 w + r + 1) on one host and an order on the other. Each
#    addition is an item of its own (an order sums the lines of one item),
#    so every line stays visible in the order that took it.
stem_addresses=(127.1.23.4 127.12.3.4 127.1.2.34 127.12.3.4)
same_stem() {
  local w=$1 r at
  for r in 0 1 2 3; do
    at=$([ $(((w + r) % 2)) -eq 0 ] && echo A || echo B)
    fetch "stem-w$w-r$r-add" "$at" "${stem_addresses[w]}" cartplus "field1=$((50 + 4 * w + r))&field2=$((100 * w + r + 1))"
    fetch "stem-w$w-r$r-order" "$(other "$at")" "${stem_addresses[w]}" ordpost "$(order_form "w${w}r$r" $card_good)"
  done
}

# 4a. Failed card checks one after the other, alternating hosts (127.0.0.40
#     and .41): attempt 1 on B, attempt 2 on A, the order form on B keeps the
#     cart, a good card on A stores the order and clears the count.
bad_in_turn() {
  local c=$1 address=127.0.0.$((40 + $1))
  fetch "badseq$c-add" A "$address" cartplus "field1=9&field2=2"
  fetch "badseq$c-try1" B "$address" ordpost "$(order_form "Bad+$c" $card_bad)"
  fetch "badseq$c-try2" A "$address" ordpost "$(order_form "Bad+$c" $card_bad)"
  wc -c <"$shop/00$((40 + c)).bad" >"$pages/badseq$c-count" 2>/dev/null || echo missing >"$pages/badseq$c-count"
  fetch "badseq$c-form" B "$address" cartform
  fetch "badseq$c-order" A "$address" ordpost "$(order_form "Bad+$c" $card_good)"
}

# 4b. Six failed card checks of one caller at once, three on each host
#     (127.0.0.50 to .53): attempts 1 and 2, one "Too many tries!", and
#     three that find no cart any more.
bad_at_once() {
  local c=$1 address=127.0.0.$((50 + $1)) jobs=() t
  fetch "badrush$c-add" B "$address" cartplus "field1=11&field2=1"
  for t in 0 1 2 3 4 5; do
    fetch "badrush$c-try$t" "$([ $((t % 2)) -eq 0 ] && echo A || echo B)" "$address" ordpost \
      "$(order_form "Rush+$c" $card_bad)" &
    jobs+=($!)
  done
  wait "${jobs[@]}"
}

started=$(date +%s.%N)
jobs=()
race & jobs+=($!)
for c in $(seq 0 11); do customer "$c" & jobs+=($!); done
for w in 0 1 2 3; do same_stem "$w" & jobs+=($!); done
for c in 0 1; do bad_in_turn "$c" & jobs+=($!); done
for c in 0 1 2 3; do bad_at_once "$c" & jobs+=($!); done
wait "${jobs[@]}"
elapsed=$(awk -v s="$started" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
requests=$(find "$pages" -name '*.status' | wc -l)
echo "$requests requests on two hosts in $elapsed s"

# ---- Checks ------------------------------------------------------------
has() { grep -qF -- "$2" "$pages/$1" 2>/dev/null; }
expect() { # NAME TEXT [WHAT]
  has "$1" "$2" || fail "$1: the page lacks \"$2\"${3:+ ($3)}"
}
expect_not() { # NAME TEXT [WHAT]
  has "$1" "$2" && fail "$1: the page shows \"$2\"${3:+ ($3)}"
  return 0
}
rows() { grep -c '^<tr width=100%>' "$pages/$1" 2>/dev/null || true; }

# No error page, no failed request.
errors=0
for status_file in "$pages"/*.status; do
  name=$(basename "$status_file" .status)
  status=$(cat "$status_file")
  if [ "$status" != 200 ] || grep -q 'internal error has occurred' "$pages/$name"; then
    errors=$((errors + 1))
    message=$(sed -n 's/^<PRE>\(.*\)<\/PRE>\r\?$/\1/p' "$pages/$name" 2>/dev/null)
    echo "error page: $name: HTTP $status ${message:-}" >>"$out/error-pages.txt"
  fi
done
if [ "$errors" -gt 0 ]; then
  fail "$errors error pages of $requests requests:"
  sed 's/^/  /' "$out/error-pages.txt"
  echo "  by message:"
  sed 's/^error page: [^:]*: //' "$out/error-pages.txt" | sort | uniq -c | sed 's/^/  /'
fi

# 1. The raced cart: every addition is in it once, with its own quantity.
for k in $(seq 48); do expect "race-add-$k" "Shopping Cart Addition"; done
for name in "$pages"/race-view-*[0-9]; do
  name=$(basename "$name")
  has "$name" "Your Shopping Cart Contents" || has "$name" "Your Cart is Empty" \
    || fail "$name: neither the cart nor the empty cart"
done
expected=$(for k in $(seq 48); do printf '"%d",%d\n' "$k" "$k"; done | sort)
actual=$(tr -d '\r' <"$shop/7001.txt" 2>/dev/null | sort)
if [ "$actual" != "$expected" ]; then
  changes=$(diff <(echo "$expected") <(echo "$actual") | grep '^[<>]' || true)
  fail "the raced cart 7001.txt: $(grep -c '^<' <<<"$changes") of the 48 additions missing or changed," \
    "$(grep -c '^>' <<<"$changes") stored lines that were never added (< added, > stored):"
  head -20 <<<"$changes" | sed 's/^/  /'
fi
for h in A B; do
  [ "$(rows "race-final-$h")" = 48 ] || fail "race-final-$h: $(rows "race-final-$h") cart rows, not 48"
done

# An order file is whole: 18 header lines, 7 a cart line, 2 of the total.
order_lines() { tr -d '\r' <"$shop/$1"; }
check_order() { # ORDER NAME QUANTITIES...: stored once, whole, the customer's
  local order=$1 name=$2 lines items
  shift 2
  [ -f "$shop/$order" ] || { fail "$order was acknowledged but is not stored"; return; }
  lines=$(order_lines "$order" | wc -l)
  items=$(order_lines "$order" | grep -c '^"Quantity",' || true)
  [ "$lines" -eq $((18 + 7 * items + 2)) ] || fail "$order: $lines lines for $items items (torn)"
  order_lines "$order" | tail -n 1 | grep -q '^"Order Total","' || fail "$order: no total at its end"
  order_lines "$order" | sed -n 2p | grep -qx "\"NAME\",\"$name\"" || fail "$order: not the order of $name"
  grep -q "$card_good" "$shop/$order" && fail "$order: the card number stands in the clear"
  if [ $# -gt 0 ]; then
    local want got
    want=$(printf '%s\n' "$@" | sort -n | paste -sd' ')
    got=$(order_lines "$order" | sed -n 's/^"Quantity","\(.*\)"$/\1/p' | sort -n | paste -sd' ')
    [ "$want" = "$got" ] || fail "$order: quantities $got, not $want"
  fi
}
order_number() { sed -n 's/.*Your order number is: \([^<]*\)<.*/\1/p' "$pages/$1" 2>/dev/null; }

# 2. Twelve customers.
for c in $(seq 0 11); do
  stem=00$((10 + c))
  [ "$(rows "cust$c-view")" = 3 ] || fail "cust$c-view: $(rows "cust$c-view") cart rows, not 3"
  expect "cust$c-form" "Final Shopping Cart Contents"
  expect "cust$c-order" "THANK YOU for your order!"
  order=$(order_number "cust$c-order")
  [ "$order" = "$stem-1.ord" ] || fail "cust$c-order: order number '$order', not $stem-1.ord"
  [ -n "$order" ] && check_order "$order" "Customer $c" 1 2 3
  expect "cust$c-after" "Your Cart is Empty" "after the order on the other host"
  [ -e "$shop/$stem.txt" ] && fail "the cart $stem.txt outlived its order"
done

# 3. Sixteen orders of stem 1234: every thanked number names an order of
#    its own, stored once and whole; every added line is in exactly one.
thanked=()
for w in 0 1 2 3; do
  for r in 0 1 2 3; do
    expect "stem-w$w-r$r-add" "Shopping Cart Addition"
    expect "stem-w$w-r$r-order" "Home Page"
    order=$(order_number "stem-w$w-r$r-order")
    if [ -n "$order" ]; then
      thanked+=("$order")
      check_order "$order" "w${w}r$r"
    fi
  done
done
stored=$(cd "$shop" && ls -1 | grep '^1234-.*\.ord$' | sort || true)
acknowledged=$(printf '%s\n' "${thanked[@]}" | sort)
dupes=$(printf '%s\n' "${thanked[@]}" | sort | uniq -d)
[ -z "$dupes" ] || fail "order numbers acknowledged twice: $dupes"
[ "$stored" = "$acknowledged" ] || fail "stored orders of stem 1234 ($(echo $stored)) differ from the acknowledged ($(echo $acknowledged))"
want=$(for w in 0 1 2 3; do for r in 0 1 2 3; do echo $((100 * w + r + 1)); done; done | sort -n | paste -sd' ')
got=$(for order in $stored; do order_lines "$order" | sed -n 's/^"Quantity","\(.*\)"$/\1/p'; done | sort -n | paste -sd' ')
[ "$want" = "$got" ] || fail "the sixteen lines of stem 1234 in the orders: $got, not $want"
[ -e "$shop/1234.txt" ] && fail "a cart of stem 1234 is left: $(tr -d '\r' <"$shop/1234.txt" | paste -sd' ')"
echo "stem 1234: ${#thanked[@]} orders stored for 16 posts"

# 4a. Attempts in turn.
for c in 0 1; do
  expect "badseq$c-try1" "This is attempt # 1</b>"
  expect "badseq$c-try2" "This is attempt # 2</b>"
  [ "$(cat "$pages/badseq$c-count")" = 10 ] || fail "badseq$c: the attempt file holds $(cat "$pages/badseq$c-count") bytes after two, not 10"
  expect "badseq$c-form" "Final Shopping Cart Contents" "two failures keep the cart"
  expect "badseq$c-order" "THANK YOU for your order!"
  order=$(order_number "badseq$c-order")
  [ -n "$order" ] && check_order "$order" "Bad $c" 2
  [ -e "$shop/00$((40 + c)).bad" ] && fail "the attempt file 00$((40 + c)).bad outlived the order"
done

# 4b. Attempts at once: exactly one of each count, one deletion.
for c in 0 1 2 3; do
  first=0 second=0 deleted=0 nothing=0
  for t in 0 1 2 3 4 5; do
    name=badrush$c-try$t
    if has "$name" "This is attempt # 1</b>"; then first=$((first + 1))
    elif has "$name" "This is attempt # 2</b>"; then second=$((second + 1))
    elif has "$name" "Too many tries! All data deleted!"; then deleted=$((deleted + 1))
    elif has "$name" "Home Page" && ! has "$name" "attempt"; then nothing=$((nothing + 1))
    fi
  done
  [ "$first $second $deleted $nothing" = "1 1 1 3" ] \
    || fail "badrush$c: attempt 1 $first times, attempt 2 $second, deletion $deleted, no cart $nothing (not 1 1 1 3)"
  for f in 00$((50 + c)).txt 00$((50 + c)).bad; do
    [ -e "$shop/$f" ] && fail "$f is left after too many tries"
  done
done

# Nothing half-made is left in the shop folder.
leftovers=$(cd "$shop" && ls -1a | grep -v -e '^\.\.\?$' -e '\.exe$' -e '\.ord$' -e '\.lck$' \
  -e '^bazaro-admin$' -e '^bazaro-fcgi$' -e '^bazaro\.ini$' -e '^catalog\.dat$' -e '^bazaro\.key$' -e '^7001\.txt$' \
  -e '^bazaro\.conf$' -e '^page-head\.htm$' || true)
[ -z "$leftovers" ] || fail "files left in the shop folder: $(echo $leftovers)"

# The shared-folder check: sound as set up above (the hosts were served);
# with a cache turned back on, or on a mount without the timeouts, check
# names each unsafe setting and deploy/serve refuses to start.
if [ -z "${TWO_HOSTS_DEFAULTS:-}" ]; then
  admin=$shop/bazaro-admin
  "$admin" -C "$shop" check --shared-folder >"$logs/check-sound.txt" 2>&1 \
    || fail "check of the sound shared folder: $(cat "$logs/check-sound.txt")"
  gl volume set "$volume" performance.quick-read on >/dev/null
  "$admin" -C "$shop" check >"$logs/check-quick-read.txt" 2>&1 && fail "check passed with quick-read on"
  grep -q "performance.quick-read on" "$logs/check-quick-read.txt" \
    || fail "check with quick-read on does not name it: $(cat "$logs/check-quick-read.txt")"
  BAZARO_HOST_DIR=$work/serverC timeout 30 "$deploy/serve" "$work/hostA/site" 18099 127.0.0.1 >"$logs/serve-unsafe.txt" 2>&1 \
    && fail "deploy/serve started with quick-read on"
  grep -q "performance.quick-read on" "$logs/serve-unsafe.txt" \
    || fail "deploy/serve's refusal does not name quick-read: $(cat "$logs/serve-unsafe.txt")"
  gl volume set "$volume" performance.quick-read off >/dev/null
  mkdir -p "$work/hostC"
  mount -t glusterfs "$brick_host:/$volume" "$work/hostC"
  mounts+=("$work/hostC")
  "$admin" -C "$work/hostC/site/shop" check --shared-folder >"$logs/check-mount.txt" 2>&1 \
    && fail "check passed on a mount without the timeouts"
  for option in attribute-timeout entry-timeout; do
    grep -q "mounted without $option=0" "$logs/check-mount.txt" \
      || fail "check on a mount without the timeouts does not name $option: $(cat "$logs/check-mount.txt")"
  done
  grep -q "performance\." "$logs/check-mount.txt" && fail "check names volume options on the sound volume: $(cat "$logs/check-mount.txt")"
  echo "shared-folder check: $(cat "$logs/check-quick-read.txt" "$logs/check-mount.txt" | grep -c ': ') unsafe settings named"
fi

if [ "$failures" -gt 0 ]; then
  echo "two-host test: $failures failures (pages in $pages)"
  exit 1
fi
echo "two-host test passed: $requests requests, 0 error pages, nothing lost or doubled"
