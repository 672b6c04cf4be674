# Two web hosts on one GlusterFS volume, all on this machine: sourced by the
# two-host test (run.sh) and its benchmark (bench/two-hosts/run).
#
# The caller sets, before make_volume_and_mounts:
#   work   a fresh folder under /tmp, mode 0755 (the brick, the two mounts
#          and the hosts' server folders go there)
#   logs   the folder for the logs of glusterd, the mounts and the servers
# and has cleanup_hosts run on exit. Needs root, /dev/fuse, gluster and
# lighttpd.
# shellcheck shell=bash

# Volume options: every client-side cache that could answer one host from
# what it saw before another host changed a file is off, so that a lookup,
# an open, a read and a written byte go to the brick at once.
VOLUME_OPTIONS=(
  performance.write-behind off      # writes reach the brick before the lock is released
  performance.flush-behind off      # close() returns after the flush, not before
  performance.open-behind off       # an open is a real open (a removed file cannot be opened late)
  performance.quick-read off        # no whole-file read cache
  performance.io-cache off          # no page cache in the client
  performance.read-ahead off        # no read-ahead of data another host may replace
  performance.readdir-ahead off     # order listings see new files at once
  performance.stat-prefetch off     # no metadata cache (md-cache)
  performance.nl-cache off          # no cache of names that did not exist
)
# The kernel keeps no name or attribute of the volume: every lookup asks.
MOUNT_OPTIONS=attribute-timeout=0,entry-timeout=0,negative-timeout=0
# TWO_HOSTS_DEFAULTS=volume, =mount or =all runs with gluster's defaults in
# their place, =OPTION (one of the volume options) leaves that one at its
# default: to see what the settings above are for.
# Served all the same: deploy/serve would refuse these settings otherwise.
[ -n "${TWO_HOSTS_DEFAULTS:-}" ] && export BAZARO_ALLOW_UNSAFE_MOUNT=1
case "${TWO_HOSTS_DEFAULTS:-}" in
  "") ;;
  volume) VOLUME_OPTIONS=() ;;
  mount) MOUNT_OPTIONS=defaults ;;
  all) VOLUME_OPTIONS=(); MOUNT_OPTIONS=defaults ;;
  *)
    kept=()
    for ((i = 0; i < ${#VOLUME_OPTIONS[@]}; i += 2)); do
      [ "${VOLUME_OPTIONS[i]}" = "$TWO_HOSTS_DEFAULTS" ] || kept+=("${VOLUME_OPTIONS[@]:i:2}")
    done
    [ ${#kept[@]} -lt ${#VOLUME_OPTIONS[@]} ] || { echo "TWO_HOSTS_DEFAULTS: no such setting: $TWO_HOSTS_DEFAULTS" >&2; exit 2; }
    VOLUME_OPTIONS=("${kept[@]}")
    ;;
esac

HOSTS_DEPLOY_DIR=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

gl() { timeout 120 gluster --mode=script "$@"; }

volume_prefix=bazaro2h
volume=$volume_prefix$$
brick_host=""
started_glusterd=""
volume_made=""
mounts=()
servers=()
declare -A base

# A run killed before its clean-up (a test time-out) leaves its volume and
# mounts behind: remove those of runs whose process is gone.
reap_stale_volumes() {
  local name pid brick mnt
  for name in $(gl volume list 2>/dev/null | grep "^$volume_prefix[0-9]*$" || true); do
    pid=${name#"$volume_prefix"}
    kill -0 "$pid" 2>/dev/null && continue
    echo "removing the volume $name of an earlier run"
    brick=$(gl volume info "$name" | sed -n 's/^Brick1: [^:]*://p')
    # Its web servers, if they outlived it: the lighttpd processes started
    # on the configuration in its folder.
    case "$brick" in
      /tmp/bazaro-twohost.*/brick)
        local dir=${brick%/brick} proc
        for proc in /proc/[0-9]*; do
          [ "$(cat "$proc/comm" 2>/dev/null)" = lighttpd ] || continue
          if tr '\0' ' ' <"$proc/cmdline" 2>/dev/null | grep -qF " $dir/server"; then
            kill "${proc#/proc/}" 2>/dev/null || true
          fi
        done
        sleep 0.5 ;;
    esac
    for mnt in $(awk -v src=":/$name" '$1 ~ src"$" { print $2 }' /proc/mounts); do
      umount "$mnt" 2>/dev/null || umount -l "$mnt" || true
    done
    gl volume stop "$name" force >/dev/null 2>&1 || true
    gl volume delete "$name" >/dev/null 2>&1 || true
    case "$brick" in /tmp/bazaro-twohost.*/brick) rm -rf "$(dirname "$brick")" ;; esac
  done
}

# glusterd (the running one, or one of our own), a one-brick volume on a
# loopback address, and its two mounts: $work/hostA and $work/hostB.
make_volume_and_mounts() {
  if ! gl pool list >/dev/null 2>&1; then
    glusterd -p "$work/glusterd.pid" -l "$logs/glusterd.log"
    for _ in $(seq 100); do
      [ -s "$work/glusterd.pid" ] && started_glusterd=$(cat "$work/glusterd.pid")
      gl pool list >/dev/null 2>&1 && break
      sleep 0.2
    done
    gl pool list >/dev/null || { echo "glusterd did not start (see $logs/glusterd.log)" >&2; return 1; }
  fi
  reap_stale_volumes

  # The brick's host must be this machine over the loopback, so that no
  # byte leaves it. glusterd refuses 127.0.0.1 and localhost; the machine's
  # own name will do where it resolves to loopback addresses only, and
  # otherwise another loopback address.
  brick_host=$(hostname)
  local addresses
  addresses=$(getent ahosts "$brick_host" | awk '{ print $1 }' | sort -u || true)
  if [ -z "$addresses" ] || echo "$addresses" | grep -qv -e '^127\.' -e '^::1$'; then
    echo "the host name $brick_host resolves to '$(echo $addresses)', not to the loopback only: using 127.0.0.2"
    brick_host=127.0.0.2
  fi

  if ! gl volume create "$volume" "$brick_host:$work/brick" force >"$logs/volume-create.log" 2>&1; then
    cat "$logs/volume-create.log" >&2
    echo "glusterd refused a volume on $brick_host:$work/brick" >&2
    return 1
  fi
  volume_made=1
  local i host
  for ((i = 0; i < ${#VOLUME_OPTIONS[@]}; i += 2)); do
    gl volume set "$volume" "${VOLUME_OPTIONS[i]}" "${VOLUME_OPTIONS[i + 1]}" >/dev/null
  done
  gl volume start "$volume" >/dev/null
  for host in A B; do
    mkdir -p "$work/host$host"
    mount -t glusterfs -o "$MOUNT_OPTIONS" "$brick_host:/$volume" "$work/host$host"
    mounts+=("$work/host$host")
  done
  echo "volume $volume on $brick_host:$work/brick, mounted at $work/hostA and $work/hostB ($MOUNT_OPTIONS)"
}

# Ports that something listens on.
listening() { awk 'NR > 1 && $4 == "0A" { split($2, a, ":"); print strtonum("0x" a[2]) }' /proc/net/tcp /proc/net/tcp6 2>/dev/null; }

# start_host NAME SITE: serves SITE with lighttpd on a free port of
# 18100-18199 on 127.0.0.1, with a folder of this host's own for its
# configuration and logs ($work/serverNAME); its address lands in base[NAME].
start_host() {
  local host=$1 site=$2 port pid
  for port in $(seq $((18100 + RANDOM % 100)) 18199) $(seq 18100 18199); do
    listening | grep -qx "$port" && continue
    BAZARO_HOST_DIR=$work/server$host BAZARO_EXTRA_PROGRAMS=${HOST_EXTRA_PROGRAMS:-} \
      "$HOSTS_DEPLOY_DIR/serve" "$site" "$port" 127.0.0.1 >"$logs/lighttpd-$host.log" 2>&1 &
    pid=$!
    for _ in $(seq 100); do
      if curl -s -o /dev/null "http://127.0.0.1:$port/bazaro.htm"; then
        # Another server may have taken the port in the meantime, and ours
        # ended on it: the answer must come while ours still runs.
        sleep 0.5
        kill -0 "$pid" 2>/dev/null || break
        servers+=("$pid")
        base[$host]=http://127.0.0.1:$port
        return 0
      fi
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  echo "no free port for host $host" >&2
  cat "$logs/lighttpd-$host.log" >&2
  return 1
}

# Stops the servers, unmounts, removes the volume, stops a glusterd of our
# own, keeps the logs and removes $work; ends with the exit status.
cleanup_hosts() {
  local status=$? pid mnt log
  set +e
  for pid in "${servers[@]}"; do kill "$pid" 2>/dev/null; done
  for pid in "${servers[@]}"; do wait "$pid" 2>/dev/null; done
  for mnt in "${mounts[@]}"; do
    umount "$mnt" 2>/dev/null || umount -l "$mnt"
  done
  if [ -n "$volume_made" ]; then
    gl volume stop "$volume" force >/dev/null
    gl volume delete "$volume" >/dev/null
  fi
  if [ -n "$started_glusterd" ]; then
    kill "$started_glusterd" 2>/dev/null
    for _ in $(seq 50); do kill -0 "$started_glusterd" 2>/dev/null || break; sleep 0.1; done
  fi
  for log in "$work"/server*/log; do
    [ -d "$log" ] && cp -r "$log" "$logs/$(basename "$(dirname "$log")")-log"
  done
  for mnt in "${mounts[@]}"; do
    log=/var/log/glusterfs/$(echo "${mnt#/}" | tr / -).log
    [ -f "$log" ] && mv "$log" "$logs/"
  done
  log=/var/log/glusterfs/bricks/$(echo "${work#/}/brick" | tr / -).log
  [ -f "$log" ] && mv "$log" "$logs/"
  rm -rf "$work"
  exit "$status"
}
