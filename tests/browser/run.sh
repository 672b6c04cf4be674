#!/usr/bin/env bash
# The browser test: lays out a fresh demo shop in a temporary folder, serves
# it with lighttpd on a free loopback port, walks it in Chromium (walk.js)
# and stops the server.
# Usage: tests/browser/run.sh BIN_DIR OUT_DIR
#   BIN_DIR  the built programs; OUT_DIR gets node_modules, screenshots and
#   the server's log.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
deploy=$(cd "$here/../../deploy" && pwd)
[ $# -eq 2 ] || { echo "usage: run.sh BIN_DIR OUT_DIR" >&2; exit 2; }
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)

. "$here/../lib.sh"
require_built_programs "$bin"

for tool in node npm lighttpd htpasswd /usr/bin/chromium; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (scripts/install-deps test)" >&2; exit 1; }
done

# playwright-core as pinned in package-lock.json; it never downloads a browser.
modules=$out/node
if ! cmp -s "$here/package-lock.json" "$modules/package-lock.json" \
   || [ ! -d "$modules/node_modules/playwright-core" ]; then
  rm -rf "$modules"
  mkdir -p "$modules"
  cp "$here/package.json" "$here/package-lock.json" "$modules/"
  (cd "$modules" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm_config_cache="$out/npm-cache" \
     npm ci --no-audit --no-fund --ignore-scripts --loglevel=error)
fi

work=$(served_test_folder "walk")
server=""
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

site=$work/site
"$deploy/layout-shop" "$bin" "$site" >/dev/null
password=$("$deploy/staff-user" "$site" staff --random)

port=$(node -e 'const s=require("net").createServer();s.listen(0,"127.0.0.1",()=>{console.log(s.address().port);s.close()})')
"$deploy/serve" "$site" "$port" >"$out/lighttpd.log" 2>&1 &
server=$!
for _ in $(seq 100); do
  curl -s -o /dev/null "http://127.0.0.1:$port/bazaro.htm" && break
  kill -0 "$server" 2>/dev/null || { cat "$out/lighttpd.log" >&2; exit 1; }
  sleep 0.1
done

rm -rf "$out/screenshots"
BASE_URL="http://127.0.0.1:$port" STAFF_USER=staff STAFF_PASSWORD="$password" \
SHOP_DIR="$site/shop" SHOT_DIR="$out/screenshots" NODE_PATH="$modules/node_modules" \
  node "$here/walk.js"
