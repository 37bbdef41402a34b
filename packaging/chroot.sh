#!/bin/sh
# What the package's chroot tests share, read with `.`: a bare Debian 12
# made by debootstrap once and kept in build/package/bookworm-base, and a
# fresh copy of it for each run (chroot_new, in $root, removed on exit),
# where in_root runs a command with a clean environment. Needs root and
# debootstrap; MIRROR picks the Debian mirror.

fail() { echo "FAIL: $*"; exit 1; }

chroot_new() {
  [ "$(id -u)" -eq 0 ] || { echo "$(basename "$0"): needs root (debootstrap, chroot)" >&2; exit 2; }
  command -v debootstrap >/dev/null || { echo "$(basename "$0"): needs debootstrap (apt install debootstrap)" >&2; exit 2; }
  mirror=${MIRROR:-http://deb.debian.org/debian}
  base=build/package/bookworm-base
  if [ ! -f "$base/.complete" ]; then
    echo "== making a bare Debian 12 in $base (once)"
    rm -rf "$base"
    mkdir -p build/package
    debootstrap --variant=minbase bookworm "$base" "$mirror" >build/package/debootstrap.log 2>&1 ||
      { tail -n 20 build/package/debootstrap.log; exit 1; }
    touch "$base/.complete"
  fi
  root=$(mktemp -d /tmp/package-chroot-XXXXXX)
  trap chroot_cleanup EXIT
  trap 'exit 1' INT TERM HUP
  cp -a "$base/." "$root/"
  rm -f "$root/.complete"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  mount -t proc proc "$root/proc"
  # No services start in a chroot, and apt needs no pty for its log.
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod +x "$root/usr/sbin/policy-rc.d"
  printf 'Dpkg::Use-Pty "0";\n' >"$root/etc/apt/apt.conf.d/90no-pty"
}

chroot_cleanup() {
  # The logs a test wrote in the chroot's /tmp stay in CHROOT_LOGS when it names a folder.
  if [ -n "${CHROOT_LOGS:-}" ]; then
    mkdir -p "$CHROOT_LOGS"
    cp "$root"/tmp/*.log "$CHROOT_LOGS/" 2>/dev/null || true
  fi
  awk -v p="$root/" 'index($2, p) == 1 { print $2 }' /proc/mounts | sort -r |
    while read -r m; do umount "$m" 2>/dev/null || umount -l "$m"; done
  rm -rf --one-file-system "$root"
}

# What terminals, X servers and browsers need besides /proc: pseudo-terminals
# of the chroot's own, shared memory and /sys.
chroot_mount_devices() {
  mount -t sysfs sysfs "$root/sys"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$root/dev/pts"
  mount --bind "$root/dev/pts/ptmx" "$root/dev/ptmx"
  mkdir -p "$root/dev/shm"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
}

in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"; }

# The source tree as a user has it, without build output or git's files.
chroot_copy_tree() {
  mkdir -p "$root$1"
  tar --exclude=./build --exclude=./.git --exclude=./web/node_modules -cf - . | tar -C "$root$1" -xf -
}
