#!/usr/bin/env bash
# bazaro-admin notify through a real mail transport: msmtp (Debian's
# msmtp-mta provides /usr/sbin/sendmail) with a configuration of this test,
# delivering to an SMTP server of this test (python3-aiosmtpd) on a free
# loopback port. Orders are stored by the built ordpost as a web server
# would start it. Checks: each new order arrives once as well-formed mail
# with the order's fields and never a card number, sealed number or expiry
# date; a customer's text adds no header or recipient; a failed send leaves
# the order for the next run (exit 1); two runs at once mail nothing twice;
# a recipient that could become an option is refused.
# Usage: deploy/notify-test/run.sh BIN_DIR
set -u
[ $# -eq 1 ] || { echo "usage: run.sh BIN_DIR" >&2; exit 2; }
bin=$(cd "$1" && pwd)
[ -x "$bin/bazaro-admin" ] && [ -x "$bin/ordpost" ] && [ -x "$bin/cartplus" ] \
  || { echo "skipped: bazaro-admin, ordpost and cartplus are not built"; exit 77; }
msmtp=$(command -v msmtp) || { echo "skipped: no msmtp (scripts/install-deps test installs msmtp-mta)"; exit 77; }
python=/usr/bin/python3
"$python" -c 'import aiosmtpd' 2>/dev/null \
  || { echo "skipped: no python3-aiosmtpd (scripts/install-deps test)"; exit 77; }

work=$(mktemp -d /tmp/bazaro-notify.XXXXXX)
server_pid=
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  if [ -n "${KEEP:-}" ]; then echo "kept: $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

# The SMTP server: every message it is handed lands in inbox/N.eml, its
# envelope recipients in inbox/N.rcpt. It writes its port once listening.
mkdir "$work/inbox"
cat >"$work/smtp.py" <<'PY'
import asyncio, os, socket, sys
from aiosmtpd.controller import Controller
inbox, port_file = sys.argv[1], sys.argv[2]
class Keep:
    count = 0
    async def handle_DATA(self, server, session, envelope):
        Keep.count += 1
        base = os.path.join(inbox, str(Keep.count))
        with open(base + ".rcpt", "w") as f:
            f.write("\n".join(envelope.rcpt_tos) + "\n")
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        return "250 OK"
probe = socket.socket()
probe.bind(("127.0.0.1", 0))
port = probe.getsockname()[1]
probe.close()
controller = Controller(Keep(), hostname="127.0.0.1", port=port)
controller.start()
with open(port_file + ".tmp", "w") as f:
    f.write(str(port))
os.rename(port_file + ".tmp", port_file)
try:
    asyncio.run(asyncio.Event().wait())
finally:
    controller.stop()
PY
"$python" "$work/smtp.py" "$work/inbox" "$work/port" 2>"$work/smtp.log" &
server_pid=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.1; done
[ -s "$work/port" ] || { echo "the SMTP server did not start: $(cat "$work/smtp.log")"; exit 1; }
port=$(cat "$work/port")

# msmtp as the system's sendmail, with this test's configuration; the
# wrapper notes the arguments it was given.
mta_config() { # FILE PORT
  printf 'defaults\nauth off\ntls off\nlogfile %s/msmtp.log\naccount default\nhost 127.0.0.1\nport %s\nfrom shop@shop.test\n' \
    "$work" "$2" >"$1"
  chmod 0600 "$1"
}
mta_config "$work/msmtprc" "$port"
mta_config "$work/msmtprc-down" 9  # the discard port: nothing listens there
printf '#!/bin/sh\nprintf "%%s\\n" "$@" >"%s/sendmail-args"\nexec %s -C "${MSMTP_CONFIG:-%s/msmtprc}" "$@"\n' \
  "$work" "$msmtp" "$work" >"$work/sendmail"
chmod 0755 "$work/sendmail"

shop=$work/shop
mkdir "$shop"
printf '"/bazaro.htm"\r\nstaff@shop.test\r\n0-000-000-0000\r\ncatalog.dat\r\n3\r\nStock#\r\nDescription\r\nPrice\r\n1\r\nVISA\r\n' \
  >"$shop/bazaro.ini"
printf 'AB-100,"WIDGET, LARGE",2.50\r\nCD-200,GADGET,1021.63\r\n' >"$shop/catalog.dat"

# A program run as a web server runs it, in the shop folder.
cgi() { # ADDRESS PROGRAM BODY
  (cd "$shop" && env -i REQUEST_METHOD=POST CONTENT_TYPE=application/x-www-form-urlencoded \
     CONTENT_LENGTH=${#3} REMOTE_ADDR="$1" SCRIPT_NAME="/$2.exe" SERVER_NAME=shop.test SERVER_PORT=80 \
     GATEWAY_INTERFACE=CGI/1.1 SERVER_PROTOCOL=HTTP/1.1 "$bin/$2" <<<"$3" >/dev/null)
}
order() { # ADDRESS NAME [COMMENT]
  cgi "$1" cartplus "field1=1&field2=2"
  cgi "$1" cartplus "field1=2&field2=1"
  cgi "$1" ordpost "field1=$2&field2=Roe%2C+Inc.&field3=1+Main+St&field4=&field5=Albany&field6=ny&field7=12701&field16=&field8=555-0100&field9=&field10=buyer%40shop.test&field11=VISA&field12=4111111111111111&field13=12%2F99&field14=&Field15=${3:-Leave+at+the+door%0D%0A.%0D%0ASecond+line}"
}
admin() { "$bin/bazaro-admin" -C "$shop" notify --sendmail "$work/sendmail" "$@"; }
inbox_count() { find "$work/inbox" -name '*.eml' | wc -l; }

# The first run takes what is stored as announced.
admin >"$work/out" 2>&1; status=$?
[ $status -eq 0 ] && grep -q "first run: 0 orders" "$work/out" && [ -e "$shop/notified.log" ] \
  && pass "first run starts notified.log" || fail "first run: $status $(cat "$work/out")"

# Two orders: a name with letters beyond ASCII (Windows-1252), and one whose
# stored name holds a line end and a header (a damaged or planted file).
order 192.168.10.20 "J%FCrgen+M%FCller"
order 192.168.10.21 "Al+Smith"
sed -i 's/^"NAME","Al Smith"/"NAME","Al\r\nBcc: victim@evil.test\r\nX-Evil: 1"/' "$shop/681021-1.ord"
[ -e "$shop/681020-1.ord" ] && [ -e "$shop/681021-1.ord" ] || fail "ordpost stored no order: $(ls "$shop")"

admin >"$work/out" 2>&1; status=$?
[ $status -eq 0 ] && pass "notify exits 0" || fail "notify exit $status: $(cat "$work/out")"
[ "$(cat "$work/out")" = "$(printf 'mailed 681020-1.ord to staff@shop.test\nmailed 681021-1.ord to staff@shop.test')" ] \
  && pass "notify names each order mailed" || fail "notify output: $(cat "$work/out")"
[ "$(cat "$work/sendmail-args")" = "$(printf -- '-i\n--\nstaff@shop.test')" ] \
  && pass "sendmail gets the recipient after --" || fail "sendmail arguments: $(cat "$work/sendmail-args")"

"$python" - "$work/inbox" <<'PY' && pass "both mails arrive whole, nothing secret, no added header" || fail "mail content"
import email, email.policy, sys, os
inbox = sys.argv[1]
def load(n):
    with open(os.path.join(inbox, f"{n}.eml"), "rb") as f:
        raw = f.read()
    with open(os.path.join(inbox, f"{n}.rcpt")) as f:
        rcpt = f.read().split()
    return raw, email.message_from_bytes(raw, policy=email.policy.default), rcpt
ok = True
def expect(what, got, want):
    global ok
    if got != want:
        print(f"  {what}: got {got!r}, want {want!r}")
        ok = False
names = sorted(f for f in os.listdir(inbox) if f.endswith(".eml"))
expect("messages", names, ["1.eml", "2.eml"])
raw, msg, rcpt = load(1)
expect("recipients", rcpt, ["staff@shop.test"])
expect("To", msg["To"], "staff@shop.test")
expect("From", msg["From"], "staff@shop.test")
expect("Subject", str(msg["Subject"]), "New order 681020-1.ord from J\u00fcrgen M\u00fcller")
expect("defects", [str(d) for d in msg.defects], [])
for header in ("Date", "Message-ID"):
    expect(header + " present", msg[header] is not None, True)
body = msg.get_content().replace("\r\n", "\n")
for text in ["Order 681020-1.ord", "J\u00fcrgen M\u00fcller", "Roe, Inc.", "1 Main St", "Albany NY 12701",
             "555-0100", "buyer@shop.test", "AB-100", "WIDGET, LARGE", "CD-200", "1,021.63",
             "Total: 1,026.63", "Leave at the door\n.\nSecond line"]:
    expect("body holds " + text, text in body, True)
for secret in [b"4111", b"enc:", b"12/99", b"1111"]:
    expect("no " + secret.decode(), secret in raw, False)
raw, msg, rcpt = load(2)
expect("recipients of the planted name", rcpt, ["staff@shop.test"])
expect("no Bcc", msg["Bcc"], None)
expect("no X-Evil", msg["X-Evil"], None)
expect("planted subject on one line", str(msg["Subject"]), "New order 681021-1.ord from Al  Bcc: victim@evil.test  X-Evil: 1")
expect("defects", [str(d) for d in msg.defects], [])
sys.exit(0 if ok else 1)
PY

# Nothing new: nothing mailed.
admin >"$work/out" 2>&1
[ "$(inbox_count)" -eq 2 ] && [ ! -s "$work/out" ] && pass "an announced order is not mailed again" \
  || fail "second run: $(cat "$work/out"), $(inbox_count) messages"

# The transport down: the order stays for the next run, exit 1.
# A comment line longer than a mail line, with "=" and a blank at its end.
long=$(printf 'a=b+%.0s' $(seq 40))
order 192.168.10.22 "Bo" "${long}%0D%0AFrom+here+on+"
MSMTP_CONFIG=$work/msmtprc-down admin >"$work/out" 2>&1; status=$?
[ $status -eq 1 ] && grep -q "681022-1.ord: not mailed" "$work/out" && ! grep -q 681022 "$shop/notified.log" \
  && pass "a failed send exits 1 and leaves the order" || fail "failed send: $status $(cat "$work/out")"
admin >"$work/out" 2>&1; status=$?
[ $status -eq 0 ] && [ "$(inbox_count)" -eq 3 ] && grep -qx 681022-1.ord "$shop/notified.log" \
  && pass "the next run mails it" || fail "after the failure: $status $(cat "$work/out")"
"$python" - "$work/inbox/3.eml" <<'PY' && pass "a long comment line arrives whole" || fail "long comment: see $work/inbox/3.eml"
import email, email.policy, sys
msg = email.message_from_bytes(open(sys.argv[1], "rb").read(), policy=email.policy.default)
body = msg.get_content().replace("\r\n", "\n")
want = "Comment:\n" + "a=b " * 40 + "\nFrom here on \n"
raw = open(sys.argv[1], "rb").read()
sys.exit(0 if body.endswith(want) and max(len(l) for l in raw.split(b"\r\n")) <= 78 and not msg.defects else 1)
PY

# Two runs at once: each new order mailed once.
for a in 23 24 25; do order 192.168.10.$a "Customer+$a"; done
admin >"$work/out1" 2>&1 & one=$!
admin >"$work/out2" 2>&1 & two=$!
wait $one $two
[ "$(inbox_count)" -eq 6 ] && pass "two runs at once mail each order once" \
  || fail "two runs at once: $(inbox_count) messages; $(cat "$work/out1" "$work/out2")"
[ "$(sort "$shop/notified.log" | uniq -d)" = "" ] && [ "$(wc -l <"$shop/notified.log")" -eq 6 ] \
  && pass "notified.log names each order once" || fail "notified.log: $(cat "$shop/notified.log")"

# Another recipient; a recipient that could be read as an option is refused.
order 192.168.10.26 "Dee"
admin --to "-oQ/tmp/x" >"$work/out" 2>&1; status=$?
[ $status -eq 2 ] && [ "$(inbox_count)" -eq 6 ] && pass "a recipient like an option is refused" \
  || fail "option recipient: $status $(cat "$work/out")"
admin --to "orders@shop.test" >"$work/out" 2>&1; status=$?
[ $status -eq 0 ] && [ "$(cat "$work/inbox/7.rcpt")" = "orders@shop.test" ] && pass "--to names the recipient" \
  || fail "--to: $status $(cat "$work/out")"

echo "$failures failures"
[ $failures -eq 0 ]
