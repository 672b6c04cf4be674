#!/usr/bin/env bash
# Times the catalog programs as whole processes on the largest legal
# catalog (32,767 records of 6 fields), against `grep -c` of the same text
# on the same file and against an empty statically linked program (the cost
# of starting a process at all), and reports peak memory. Run by hand:
#
#   bench/catalog.sh [BUILD_DIR] [RUNS]      (defaults: build, 300)
#
# Needs hyperfine, GNU time (/usr/bin/time) and a C compiler; the programs
# must be built first (make build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-300}
bin=$(cd "$build/bin" && pwd)
for program in bazaro dbpeek dbscan; do
  [ -x "$bin/$program" ] || { echo "missing $bin/$program: build first (make build)" >&2; exit 1; }
done
command -v hyperfine >/dev/null || { echo "hyperfine is needed" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "GNU time (/usr/bin/time, package time) is needed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The floor: a process that does nothing.
printf 'int main(void) { return 0; }\n' >"$work/empty.c"
${CC:-cc} -static -O2 -o "$work/empty" "$work/empty.c"

# The shop: six columns, 70 to 100 bytes a line, every fifth note a quoted
# text with commas; every 300th description says CLEARANCE.
big="$work/big"
mkdir "$big"
cat >"$big/bazaro.ini" <<'EOF'
"http://shop.example/bazaro.htm"
"admin@shop.example"
"0-000-000-0000"
"catalog.txt"
6
"STOCK#"
"DESCRIPTION"
"PRICE"
"COLOUR"
"SHELF"
"NOTE"
2
"VISA"
"MASTERCARD"
EOF
sed -i 's/$/\r/' "$big/bazaro.ini"
awk 'BEGIN {
  srand(7);
  split("WIDGET GASKET BRACKET HINGE SPROCKET FLANGE BUSHING COUPLING VALVE NOZZLE BEARING SPRING", nouns, " ");
  split("STEEL BRASS NYLON COPPER ALLOY RUBBER CHROME BRONZE", metals, " ");
  split("RED BLUE BLACK GREY WHITE GREEN", colours, " ");
  for (n = 1; n <= 32767; n++) {
    stock = sprintf("SK-%06d", n * 7 % 1000003);
    desc = metals[int(rand() * 8) + 1] " " nouns[int(rand() * 12) + 1] " " sprintf("%d MM", int(rand() * 90) + 10);
    if (n % 300 == 0) desc = desc " CLEARANCE";
    price = sprintf("%d.%02d", int(rand() * 500), int(rand() * 100));
    colour = colours[int(rand() * 6) + 1];
    if (n % 5 == 0) note = sprintf("\"PACK OF %d, BOXED, %s\"", int(rand() * 50) + 2, colour);
    else note = sprintf("SINGLE UNIT %s FINISH", colour);
    printf "\"%s\",\"%s\",%s,%s,\"SHELF %d\",%s\r\n", stock, desc, price, colour, int(rand() * 400), note;
  }
}' >"$big/catalog.txt"
small="$work/small"
mkdir "$small"
cp "$big/bazaro.ini" "$small/"
head -n 20 "$big/catalog.txt" >"$small/catalog.txt"
last_stock=$(tail -n 1 "$big/catalog.txt" | cut -d'"' -f2)

echo "catalog: $(wc -l <"$big/catalog.txt") lines, $(wc -c <"$big/catalog.txt") bytes," \
  "lines of $(awk '{ print length($0) + 1 }' "$big/catalog.txt" | sort -n | sed -n '1p;$p' | paste -sd- -) bytes"
echo "CLEARANCE in $(grep -c CLEARANCE "$big/catalog.txt") records; ZQXJW in $(grep -c ZQXJW "$big/catalog.txt" || true)"
echo "machine: $(nproc) cores, $(uname -sr)"
echo

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
ms() { awk -v s="$1" 'BEGIN { printf "%.2f", s * 1000 }'; }

# One scenario: the program with the given query, grep -c of the text on the
# same file, and the empty program, timed in $rounds alternating hyperfine
# runs so that a change in the machine's load strikes all three alike. Prints
# one table row: mean times, then the ratios of the means (and of the
# medians).
rounds=5
scenario() {
  local label=$1 dir=$2 program=$3 query=$4 grep_text=$5
  local csv="$work/$program.csv" all="$work/all.csv"
  : >"$all"
  for ((round = 1; round <= rounds; round++)); do
    (cd "$dir" && REQUEST_METHOD=GET QUERY_STRING="$query" SCRIPT_NAME="/$program.exe" \
      REMOTE_ADDR=127.0.0.1 hyperfine -N -i --style none --warmup 10 --runs $((runs / rounds)) \
      --export-csv "$csv" "$bin/$program" "grep -c $grep_text catalog.txt" "$work/empty" >/dev/null 2>&1)
    tail -n +2 "$csv" | awk -F, '{ print NR "," $2 "," $4 }' >>"$all"
  done
  # Per command: the mean of the rounds' means, the median of their medians.
  local summary
  summary=$(sort -t, -k1,1n -k3,3g "$all" | awk -F, -v r="$rounds" '
    { sum[$1] += $2; med[$1, ++k[$1]] = $3 }
    END { for (c = 1; c <= 3; c++) printf "%s %s ", sum[c] / r, med[c, int((r + 1) / 2)] }')
  read -r t tm g gm e em <<<"$summary"
  printf '| %-38s | %6s | %7s | %6s | %4s (%4s) | %4s (%4s) |\n' "$label" "$(ms "$t")" "$(ms "$g")" "$(ms "$e")" \
    "$(ratio "$t" "$g")" "$(ratio "$tm" "$gm")" "$(ratio "$t" "$e")" "$(ratio "$tm" "$em")"
}

printf '| %-38s | %6s | %7s | %6s | %11s | %11s |\n' "run" "ms" "grep -c" "empty" "vs grep" "vs empty"
echo "|----------------------------------------|--------|---------|--------|-------------|-------------|"
scenario "bazaro, text in no record (full scan)" "$big" bazaro "field1=zqxjw" ZQXJW
scenario "bazaro, text in every 300th record" "$big" bazaro "field1=clearance" CLEARANCE
scenario "dbscan, text in no record (full scan)" "$big" dbscan "field1=zqxjw" ZQXJW
scenario "dbpeek, last record" "$big" dbpeek "field1=32767" "$last_stock"
scenario "bazaro, small sample catalog" "$small" bazaro "field1=brass" BRASS
scenario "dbpeek, small sample catalog" "$small" dbpeek "field1=20" "$last_stock"
echo

peak() {
  local dir=$1 program=$2 query=$3
  (cd "$dir" && REQUEST_METHOD=GET QUERY_STRING="$query" SCRIPT_NAME="/$program.exe" \
    /usr/bin/time -v "$bin/$program" 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }')
}
echo "Peak memory (maximum resident set size):"
echo
printf -- '- %s: %s KiB\n' "bazaro, full scan" "$(peak "$big" bazaro field1=zqxjw)" \
  "bazaro, every 300th" "$(peak "$big" bazaro field1=clearance)" \
  "dbscan, full scan" "$(peak "$big" dbscan field1=zqxjw)" \
  "dbpeek, last record" "$(peak "$big" dbpeek field1=32767)" \
  "grep -c, same file" "$(cd "$big" && /usr/bin/time -v grep -c ZQXJW catalog.txt 2>&1 >/dev/null | awk -F': ' '/Maximum resident/ { print $2 }')"
echo
echo "$runs runs of each command in $rounds alternating rounds. Times are means; ratios of means, of medians in brackets. Targets: bazaro's full scan and dbpeek's" \
  "last record at most 1.00 of grep -c; a small-catalog page at most 1.50 of the empty program; peak" \
  "memory under 8192 KiB. Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)."
