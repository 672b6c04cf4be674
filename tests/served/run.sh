#!/usr/bin/env bash
# The served-site test: lays out a fresh shop in a temporary folder, serves
# it with deploy/serve under one web server (lighttpd, apache or nginx) on a
# loopback port of its own, and checks through HTTP what a customer, the
# staff and an attacker get; then serves it over HTTPS and checks that too.
# MODE is cgi (the default: a program per request) or fastcgi (the shop's
# responder); in FastCGI mode the test first serves the fresh site in CGI
# mode and takes a set of pages, which must come back byte for byte the
# same over FastCGI, error pages and statuses included.
# The server, and only the server this test started, is stopped at the end.
# Usage: tests/served/run.sh SERVER BIN_DIR OUT_DIR [MODE]
set -u
here=$(cd "$(dirname "$0")" && pwd)
deploy=$(cd "$here/../../deploy" && pwd)
[ $# -ge 3 ] && [ $# -le 4 ] || { echo "usage: run.sh SERVER BIN_DIR OUT_DIR [cgi|fastcgi]" >&2; exit 2; }
server=$1
bin=$(cd "$2" && pwd)
mkdir -p "$3"
out=$(cd "$3" && pwd)
mode=${4:-cgi}

. "$here/../lib.sh"
require_built_programs "$bin"
require_serving_mode "$mode" "$bin"
case "$server" in
  lighttpd) need=(lighttpd) ;;
  apache) need=(/usr/sbin/apache2) ;;
  nginx) need=(nginx); [ "$mode" = cgi ] && need+=(fcgiwrap) ;;
  *) echo "unknown server: $server" >&2; exit 2 ;;
esac
for tool in "${need[@]}" curl htpasswd openssl; do
  command -v "$tool" >/dev/null || [ -x "$tool" ] || { echo "missing: $tool (scripts/install-deps test)" >&2; exit 1; }
done

work=$(served_test_folder "$server")
serve_pid=""
stop_server() {
  if [ -n "$serve_pid" ]; then
    kill -TERM "$serve_pid" 2>/dev/null || true
    wait "$serve_pid" 2>/dev/null || true
    serve_pid=""
  fi
}
cleanup() { stop_server; [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"; }
trap cleanup EXIT

# A free port of our own range, different for each server and mode so
# that the six tests may run at the same time.
case "$server" in lighttpd) first=18240 ;; apache) first=18255 ;; nginx) first=18270 ;; esac
[ "$mode" = fastcgi ] && first=$((first + 100))
free_port() {
  local p
  for p in $(seq "$1" $((first + 14))); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then echo "$p"; return 0; fi
  done
  return 1
}

site=$work/site
"$deploy/layout-shop" "$bin" "$site" >/dev/null || { echo "layout-shop failed" >&2; exit 1; }
printf 'first-pass\n' | "$deploy/staff-user" "$site" alice >/dev/null 2>&1

start_server() { # extra options...
  # Another run may take the port between the probe and the bind: then the
  # server stops at once and the next free port is tried.
  local attempt scheme=http from=$first serve_mode=$mode
  [[ " $* " == *" --tls "* ]] && scheme=https
  [[ " $* " == *" --mode cgi "* ]] && serve_mode=cgi
  for attempt in 1 2 3 4 5; do
    port=$(free_port "$from") || break
    "$deploy/serve" --server "$server" --mode "$serve_mode" "$@" "$site" "$port" >"$out/serve.log" 2>&1 &
    serve_pid=$!
    for _ in $(seq 100); do
      kill -0 "$serve_pid" 2>/dev/null || break
      if curl -sk -o /dev/null "$scheme://127.0.0.1:$port/bazaro.htm"; then
        # Still ours: a server that lost the port has ended by now.
        sleep 0.3
        kill -0 "$serve_pid" 2>/dev/null && return 0
        break
      fi
      sleep 0.1
    done
    stop_server
    from=$((port + 1))
  done
  cat "$out/serve.log" >&2
  echo "the server did not start" >&2
  exit 1
}

status() { curl -s -o /dev/null -w '%{http_code}' "$@"; }
page() { curl -s "$@"; }
staff=(-u alice:first-pass)

# Pages of the fresh site that change nothing in it, each as its status,
# its content type and its bytes, into folder DIR: the search, an empty
# cart and its order form, the staff's lookups, an error of the request
# (400) and one of the shop (500, the catalog unreadable).
take_pages() { # DIR
  local name
  mkdir -p "$1"
  while read -r name how; do
    # shellcheck disable=SC2086 # HOW is curl's options, one per word
    curl -s -D "$1/$name.head" -o "$1/$name.body" $how
    tr -d '\r' < "$1/$name.head" | grep -i -e '^HTTP/' -e '^Content-Type:' -e '^Status:' \
      | sed 's/^HTTP\/[0-9.]* //' > "$1/$name.status"
    rm -f "$1/$name.head"
  done <<PAGES
search -d field1=hammer $base/bazaro.exe
search_nothing -d field1=zzzzqqq $base/bazaro.exe
cart $base/cartshow.exe
cart_editor $base/cartfix.exe
order_form $base/cartform.exe
lookup ${staff[*]} -d field1=2 $base/dbpeek.exe
db_search ${staff[*]} -d field1=hammer $base/dbscan.exe
order_desk ${staff[*]} $base/ordpick.exe
bad_escape -d field1=%zz $base/cartplus.exe
PAGES
  local mode_before
  mode_before=$(stat -c '%a' "$site/shop/catalog.dat")
  chmod 0000 "$site/shop/catalog.dat"
  curl -s -D "$1/no_catalog.head" -o "$1/no_catalog.body" -d field1=hammer "$base/bazaro.exe"
  chmod "$mode_before" "$site/shop/catalog.dat"
  tr -d '\r' < "$1/no_catalog.head" | grep -i -e '^HTTP/' -e '^Content-Type:' \
    | sed 's/^HTTP\/[0-9.]* //' > "$1/no_catalog.status"
  rm -f "$1/no_catalog.head"
}
if [ "$mode" = fastcgi ]; then
  start_server --mode cgi
  base=http://127.0.0.1:$port
  take_pages "$work/pages-cgi"
  stop_server
fi

start_server
base=http://127.0.0.1:$port
if [ "$mode" = fastcgi ]; then
  take_pages "$work/pages-fastcgi"
  for f in "$work"/pages-cgi/*; do
    name=$(basename "$f")
    if cmp -s "$f" "$work/pages-fastcgi/$name"; then pass "same as CGI: $name ($(head -1 "$work/pages-cgi/${name%.*}.status"))"
    else
      fail "differs from CGI: $name"
      diff <(head -c 2000 "$f") <(head -c 2000 "$work/pages-fastcgi/$name") | head -10
    fi
  done
fi

# The customer's road: search, add, view, edit, order with a card.
check "home page" 200 "$(status "$base/bazaro.htm")"
check "/ sends to the home page" 301 "$(status "$base/")"
page -d field1=hammer "$base/bazaro.exe" | grep -q 'CLAW HAMMER, 16 OZ, WOOD HANDLE' \
  && pass "search finds the hammers" || fail "search finds the hammers"
page -d field1=1 -d field2=2 "$base/cartplus.exe" | grep -q 'Shopping Cart Addition' \
  && pass "add to cart" || fail "add to cart"
page "$base/cartshow.exe" | grep -q 'CLAW HAMMER, 16 OZ, WOOD HANDLE' \
  && pass "cart shows the item" || fail "cart shows the item"
page "$base/cartfix.exe" | grep -q 'action="cartplus.exe"' \
  && pass "cart editor" || fail "cart editor"
page -d field1=1 -d field2=-1 "$base/cartplus.exe" >/dev/null
page "$base/cartform.exe" | grep -q 'action="ordpost.exe"' \
  && pass "order form" || fail "order form"
# A card number no other test uses, so that the scans below find only ours.
luhn_number() {
  local digits="5$(od -An -N14 -tu1 /dev/urandom | tr -s ' ' '\n' | sed '/^$/d' | awk '{ printf "%d", $1 % 10 }')"
  local sum=0 i d n=${#digits}
  for ((i = 0; i < n; i++)); do
    d=${digits:n-1-i:1}
    if ((i % 2 == 0)); then d=$((d * 2)); ((d > 9)) && d=$((d - 9)); fi
    sum=$((sum + d))
  done
  echo "$digits$(( (10 - sum % 10) % 10 ))"
}
card=$(luhn_number)
order_page=$(page -d field1=Bob -d field3=Main+St -d field5=Town -d field6=TX -d field7=77001 \
  -d field11=MasterCard -d "field12=$card" -d field13=12/29 "$base/ordpost.exe")
order=$(printf '%s' "$order_page" | grep -o '[0-9]*-[0-9]*\.ord' | head -1)
[ -n "$order" ] && [ -f "$site/shop/$order" ] && pass "order stored as $order" || fail "order stored"
grep -q "$card" "$site/shop/$order" 2>/dev/null && fail "the card number is stored in the clear" \
  || pass "the order file holds no clear card number"

# The staff: sign-in required, then accepted.
for u in ordpick.exe ordsheet.exe dbscan.exe dbpeek.exe zeroitem.exe staff.htm; do
  check "$u without sign-in" 401 "$(status "$base/$u")"
  check "$u with a wrong password" 401 "$(status -u alice:wrong "$base/$u")"
done
# The staff's URLs spelled otherwise reach no program without a sign-in.
for u in '/%6frdpick.exe' '/ordpick%2eexe' '//ordpick.exe' '/./ordpick.exe' '/x/../ordpick.exe' \
         '/ordpick.exe/' '/ORDPICK.EXE' '/ordpick.exe%00' '/dbscan.exe;x' '/staff.htm%20' '/%64bpeek.exe'; do
  code=$(status --path-as-is "$base$u")
  case "$code" in 400|401|403|404) pass "$u without sign-in ($code)" ;; *) fail "$u without sign-in: $code" ;; esac
done
page "${staff[@]}" "$base/ordpick.exe" | grep -q "value=\"$order\"" \
  && pass "order desk lists the order" || fail "order desk lists the order"
check "staff page signed in" 200 "$(status "${staff[@]}" "$base/staff.htm")"
check "database search signed in" 200 "$(status "${staff[@]}" -d field1=hammer "$base/dbscan.exe")"
check "database lookup signed in" 200 "$(status "${staff[@]}" -d field1=2 "$base/dbpeek.exe")"
headers=$(curl -s -D - -o "$work/sheet.html" "${staff[@]}" -d "field1=$order" "$base/ordsheet.exe" | tr -d '\r')
grep -q "$card" "$work/sheet.html" && pass "order sheet shows the card number" || fail "order sheet shows the card number"
# Who saw it is recorded first, without the number; the record is refused.
grep -qi "\"$order\"" "$site/shop/card-views.log" 2>/dev/null && ! grep -q "$card" "$site/shop/card-views.log" \
  && pass "the card number's view recorded" || fail "the card number's view recorded"
check "data file /card-views.log refused" 403 "$(status "$base/card-views.log")"
for h in 'Cache-Control: no-store' 'X-Frame-Options: DENY' "Content-Security-Policy: frame-ancestors 'none'"; do
  grep -qi "^$h\$" <<<"$headers" && pass "order sheet header $h" || fail "order sheet header $h"
done

# Sign-ins count from the next request on: a new password, a removed user.
printf 'second-pass\n' | "$deploy/staff-user" "$site" alice >/dev/null 2>&1
check "old password after a change" 401 "$(status -u alice:first-pass "$base/ordpick.exe")"
check "new password after a change" 200 "$(status -u alice:second-pass "$base/ordpick.exe")"
"$deploy/staff-user" "$site" alice --delete >/dev/null 2>&1
check "removed sign-in" 401 "$(status -u alice:second-pass "$base/ordpick.exe")"
printf 'first-pass\n' | "$deploy/staff-user" "$site" alice >/dev/null 2>&1

# Refusals: data files wherever they are asked for, unknown programs,
# program names with something added.
for u in shop/bazaro.ini bazaro.ini catalog.dat shop/catalog.dat staff.htpasswd "shop/$order" \
         "$order" bazaro.key notfound.log x.txt x.lck bazaro.htm~; do
  check "data file /$u refused" 403 "$(status "$base/$u")"
done
# The shop's other data files, even when a copy lands in the document
# root: the card-view record, the announced orders, the shop's settings,
# keys under other names, and the page-head piece (not a page).
for f in card-views.log notified.log bazaro.conf bazaro.key.next bazaro.key.1 bazaro.key-old \
         page-head.htm PAGE-HEAD.HTM; do
  printf 'planted-secret\n' > "$site/htdocs/$f"
  code=$(status "$base/$f")
  body=$(curl -s "$base/$f")
  [ "$code" != 200 ] && [[ $body != *planted-secret* ]] && pass "data file /$f refused ($code)" \
    || fail "data file /$f served ($code)"
  check "data file /shop/$f refused" 403 "$(status "$base/shop/$f")"
  rm -f "$site/htdocs/$f"
done
for u in nothing.exe bazaro.exe.bak bazaro.exe/x shop/bazaro.exe BAZARO.EXE server/account; do
  code=$(status "$base/$u")
  case "$code" in 403|404) pass "/$u reaches no program ($code)" ;; *) fail "/$u: $code" ;; esac
done
code=$(status --path-as-is "$base/../staff.htpasswd")
case "$code" in 400|403|404) pass "path climbing out of the document root ($code)" ;;
  *) fail "path climbing out of the document root: $code" ;; esac

# Request-size limits: 1 MiB for every program, 32 KiB for ordpost, 16 KiB
# for the searches (refused by the programs, whose page goes through).
head -c 1100000 /dev/zero | tr '\0' 'a' > "$work/big"
check "body over 1 MiB" 413 "$(status --data-binary @"$work/big" "$base/cartshow.exe")"
head -c 40000 "$work/big" > "$work/40k"
check "ordpost body over 32 KiB" 413 "$(status --data-binary @"$work/40k" "$base/ordpost.exe")"
check "body of 40 KiB to another program" 200 "$(status --data-binary @"$work/40k" "$base/cartshow.exe")"
head -c 1048000 "$work/big" > "$work/1m"
for u in bazaro.exe dbscan.exe; do
  for f in 40k 1m; do
    check "search body of $f to $u" 413 "$(status "${staff[@]}" --data-binary @"$work/$f" "$base/$u")"
  done
done

# No clear card number on disk, not even in the server's spool: a slow
# order form of 200 KB holding a card number is refused, and while it is
# sent nothing under the site or the temporary folders holds the number.
secret=$(luhn_number)
{ printf 'field1=Eve&field11=VISA&field12=%s&Field15=' "$secret"; head -c 200000 "$work/big"; } > "$work/slow"
scan_for_secret() {
  local found=""
  while [ ! -e "$work/scan.stop" ]; do
    found=$(grep -rlsF --devices=skip --exclude-dir="$(basename "$work")" -- "$secret" \
              "$site" /tmp /var/tmp /dev/shm 2>/dev/null | head -3)
    [ -n "$found" ] && { echo "$found" > "$work/scan.found"; return; }
    sleep 0.05
  done
}
for how in length chunked; do
  rm -f "$work/scan.stop" "$work/scan.found"
  scan_for_secret & scanner=$!
  if [ "$how" = chunked ]; then
    code=$(curl -s -o /dev/null -w '%{http_code}' --limit-rate 50k -H 'Transfer-Encoding: chunked' \
             --data-binary @"$work/slow" "$base/ordpost.exe")
  else
    code=$(curl -s -o /dev/null -w '%{http_code}' --limit-rate 50k --data-binary @"$work/slow" "$base/ordpost.exe")
  fi
  sleep 0.3
  touch "$work/scan.stop"; wait "$scanner"
  # A body of unannounced length may be refused as such (411) before it is read.
  case "$code" in 413|411) pass "slow 200 KB order form ($how) refused ($code)" ;; *) fail "slow 200 KB order form ($how): $code" ;; esac
  if [ -e "$work/scan.found" ]; then fail "card number found on disk: $(tr '\n' ' ' < "$work/scan.found")"
  else pass "card number of the refused form is nowhere on disk ($how)"; fi
done
grep -rqsF -- "$secret" "$site/log" && fail "card number in the logs" || pass "no card number in the logs"

# A card number in the URL of an order (a GET, or a POST with a query) is
# refused before any program runs, and the access log keeps the order
# desk's path without its query.
in_url=$(luhn_number)
page -d field1=1 -d field2=1 "$base/cartplus.exe" >/dev/null
for how in get post; do
  if [ "$how" = get ]; then
    code=$(status -G -d field1=Eve -d field11=VISA -d "field12=$in_url" -d field13=12/29 "$base/ordpost.exe")
  else
    code=$(status -d field1=Eve "$base/ordpost.exe?field11=VISA&field12=$in_url&field13=12/29")
  fi
  check "order with the card number in its URL ($how)" 403 "$code"
done
[ -e "$site/shop/7001.txt" ] && pass "the refused order left the cart" || fail "the refused order left the cart"

# A card number in the query of an order URL, however the URL is spelled,
# reaches no log (scanned once the server has stopped and written its logs
# out); one in the query of any other URL reaches no access log. A staff
# sign-in sent with TRACE is never echoed. Over HTTP and again over HTTPS.
sent_in_urls() { # BASE ORDER_CARD OTHER_CARD
  local u code echo
  for u in '/./ordpost.exe' '/ordpost%2eexe' '/x/../ordpost.exe' '/%6frdpost.exe' '/ordpost.exe'; do
    check "order URL $u with a query" 403 "$(status -k --path-as-is "$1$u?field11=VISA&field12=$2&field13=12/29")"
  done
  # Over HTTP/2 lighttpd answers before the body is read and then resets
  # the stream, which curl may take for a failed request: HTTP/1.1 here.
  check "order posted to a URL with a query" 403 \
    "$(status -k --http1.1 -d field1=Eve --path-as-is "$1/./ordpost.exe?field12=$2")"
  for u in '/bazaro.exe' '/x/../cartshow.exe' '/nothing.htm' '/ordpick.exe' '/shop/bazaro.ini'; do
    status -k --path-as-is "$1$u?field12=$3" >/dev/null
  done
  status -k -u "alice:wrong" "$1/ordsheet.exe?field12=$3" >/dev/null
  echo=$(curl -sk -X TRACE -H "Authorization: Basic $(printf 'alice:%s' "$2" | base64)" \
           -H "X-Card: $2" -D - "$1/bazaro.htm")
  code=$(printf '%s' "$echo" | head -1 | cut -d' ' -f2)
  case "$code" in 403|405|501) pass "TRACE refused ($code)" ;; *) fail "TRACE answered $code" ;; esac
  grep -qF -e "$2" -e "$(printf 'alice:%s' "$2" | base64)" <<<"$echo" \
    && fail "TRACE echoes the request's headers" || pass "TRACE echoes no header"
}
no_card_in_logs() { # ORDER_CARD OTHER_CARD WHEN
  local found
  found=$(grep -rlsF -- "$1" "$site/log")
  [ -z "$found" ] && pass "no number sent in an order URL is in a log ($3)" \
    || fail "a number sent in an order URL is in $found ($3)"
  grep -qF -- "$2" "$site/log/access.log" && fail "a query is in the access log ($3)" \
    || pass "no query is in the access log ($3)"
}
url_card=$(luhn_number) other_card=$(luhn_number)
sent_in_urls "$base" "$url_card" "$other_card"

# An internal error reaches the client with its status and the error log
# with the program's line.
check "bad %-escape" 400 "$(status -d "field1=%zz" "$base/cartplus.exe")"
catalog_mode=$(stat -c '%a' "$site/shop/catalog.dat")
chmod 0000 "$site/shop/catalog.dat"
check "unreadable catalog" 500 "$(status -d field1=hammer "$base/bazaro.exe")"
chmod "$catalog_mode" "$site/shop/catalog.dat"
sleep 0.5
grep -q 'cartplus.*65001' "$site/log/error.log" \
  && pass "error log names cartplus and the error" || fail "error log names cartplus and the error"
grep -q 'bazaro\.exe: .*catalog' "$site/log/error.log" \
  && pass "error log names bazaro and the catalog" || fail "error log names bazaro and the catalog"

# Logs under DIR/log.
sleep 1
[ -s "$site/log/access.log" ] && pass "access log written" || fail "access log written"
[ -e "$site/log/error.log" ] && pass "error log present" || fail "error log present"

# Slow clients stop nobody: while clients that never read their answers,
# then clients trickling their headers, hold on, the cart page and the home
# page answer within 2 s each time. Records of 12 KB at the catalog's end
# make a search page of over 1 MB, far more than the kernel's buffers
# between a program and its client hold.
long_text=$(head -c 12000 /dev/zero | tr '\0' 'W')
for i in $(seq 99); do printf 'BIG-%d,"BIG ITEM %s",1.00,EACH,Big\r\n' "$i" "$long_text"; done \
  >> "$site/shop/catalog.dat"
python3 "$here/slow_clients.py" "$port" "BIG ITEM" > "$work/slow.out"
slow_failures=$?
grep -v '^ok:' "$work/slow.out"
[ "$slow_failures" -eq 0 ] && pass "pages answer within 2 s among slow clients ($(grep -c '^ok:' "$work/slow.out") times)" \
  || fail "pages among slow clients: $slow_failures slow or missing"

# HTTPS with the site's certificate (self-signed on first use).
stop_server
# The server is stopped, so its logs are written out: the card number of
# the order URLs above is in none of them, nor anywhere else on disk.
grep -rlsF -- "$in_url" "$site" /tmp /var/tmp /dev/shm 2>/dev/null | grep -v "^$work/" | head -1 > "$work/url.found"
[ -s "$work/url.found" ] && fail "card number of an order URL found on disk: $(cat "$work/url.found")" \
  || pass "card number of an order URL is nowhere on disk"
grep -q '"GET /ordpost.exe HTTP' "$site/log/access.log" \
  && pass "access log keeps the order desk's path" || fail "access log keeps the order desk's path"
no_card_in_logs "$url_card" "$other_card" HTTP
tls_options=(--tls)
if [ "$server" = lighttpd ]; then
  redirect_port=$(free_port $((first + 10))) || { echo "no free port" >&2; exit 1; }
  tls_options+=(--redirect-http "$redirect_port")
fi
start_server "${tls_options[@]}"
key_mode=$(stat -c '%a' "$site/server/tls/key.pem")
check "key mode" 600 "$key_mode"
check "HTTPS with the site's certificate" 200 \
  "$(status --cacert "$site/server/tls/cert.pem" "https://localhost:$port/bazaro.htm")"
page --cacert "$site/server/tls/cert.pem" -u alice:first-pass "https://localhost:$port/ordpick.exe" \
  | grep -q "value=\"$order\"" && pass "order desk over HTTPS" || fail "order desk over HTTPS"
curl -s "http://127.0.0.1:$port/bazaro.htm" | grep -qi '<form' \
  && fail "plain HTTP on the HTTPS port gets a page" || pass "plain HTTP on the HTTPS port gets no page"
if [ "$server" = lighttpd ]; then
  location=$(curl -s -D - -o /dev/null "http://127.0.0.1:$redirect_port/ordpick.exe" | tr -d '\r' | sed -n 's/^Location: //p')
  check "plain HTTP only redirects to HTTPS" "https://127.0.0.1:$port/ordpick.exe" "$location"
fi
url_card=$(luhn_number) other_card=$(luhn_number)
sent_in_urls "https://127.0.0.1:$port" "$url_card" "$other_card"
stop_server
no_card_in_logs "$url_card" "$other_card" HTTPS

cp "$site/log/error.log" "$out/error.log" 2>/dev/null || true
cp "$site/log/access.log" "$out/access.log" 2>/dev/null || true
if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed under $server (logs in $out)"
  exit 1
fi
echo "all checks passed under $server"
