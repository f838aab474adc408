#!/bin/sh
# Builds the Debian 12 system that the boot tests start under
# qemu-system-x86_64: a minimal root made by debootstrap from the archive
# of Debian 12 that this machine's apt sources name, with a kernel,
# systemd, the console fonts, a command agent on the first serial port and
# the package under test copied in (the tests install it), written into an
# ext4 disk image by mke2fs alone, with no loop mount. What debootstrap
# downloads is kept in CACHE for the next run. Without root, debootstrap,
# qemu, the package or such a source it makes nothing, and says why, in
# DIR/nodisk too: the boot tests then report themselves skipped with that
# reason. Test runs side by side share the cache, and take turns with it.
#   tests/scripts/bootroot.sh DEB DIR    writes DIR/disk.img, DIR/vmlinuz, DIR/initrd.img
#                                        and DIR/accel (kvm or tcg)
set -eu
deb=$1
mkdir -p "$2"
dir=$(cd "$2" && pwd)
cache=/var/cache/bcdclock-boottest
root=$dir/root

# Says why there is no disk, and leaves it in DIR/nodisk.
nodisk() {
    echo "$1: no guest disk" | tee "$dir/nodisk"
    exit 0
}

# The archives of this machine's apt sources, deb822 and one-line, that
# carry Debian 12 (bookworm), one a line. APT_SOURCES names another
# folder to read them from than /etc/apt (for the tests).
mirrors() {
    apt=${APT_SOURCES:-/etc/apt}
    for f in "$apt"/sources.list.d/*.sources; do
        [ ! -f "$f" ] || { cat "$f"; echo; }
    done | awk 'BEGIN { RS = "" }
        {
            deb = bookworm = 0; uri = ""; off = 0
            n = split($0, line, "\n")
            for (i = 1; i <= n; i++) {
                k = split(line[i], w, /[ \t]+/)
                for (j = 2; j <= k; j++) {
                    if (w[1] == "Types:" && w[j] == "deb") deb = 1
                    if (w[1] == "Suites:" && w[j] == "bookworm") bookworm = 1
                }
                if (w[1] == "URIs:") uri = w[2]
                if (w[1] == "Enabled:" && w[2] == "no") off = 1
            }
            if (deb && bookworm && uri != "" && !off) print uri
        }'
    cat "$apt"/sources.list "$apt"/sources.list.d/*.list 2>/dev/null | awk '$1 == "deb" {
        sub(/^deb[ \t]+(\[[^]]*\][ \t]+)?/, "")
        if ($2 == "bookworm") print $1
    }'
}

rm -f "$dir/nodisk" "$dir/disk.img" "$dir/vmlinuz" "$dir/initrd.img"
for tool in debootstrap qemu-system-x86_64 mke2fs; do
    command -v $tool >/dev/null || nodisk "no $tool (scripts/deps installs it)"
done
[ "$(id -u)" = 0 ] || nodisk "debootstrap needs root"
[ -e "$deb" ] || nodisk "no $deb"
uri=$(mirrors | head -n 1)
[ -n "$uri" ] || nodisk "no apt source of this machine carries Debian 12 (bookworm)"

# Unmounts whatever debootstrap left mounted inside the root, then removes it.
cleanroot() {
    if [ -d "$root" ]; then
        findmnt -rn -o TARGET | grep "^$root/" | sort -r | while read -r m; do umount -l "$m"; done
        rm -rf "$root"
    fi
}
trap cleanroot EXIT

mkdir -p "$cache/debs"
cleanroot
# Every test run on this machine shares the cache: one debootstrap at a
# time fills it and reads it, so that none reads a package another is
# still writing.
flock -n "$cache/lock" true || echo "waiting for another test run's debootstrap, which shares $cache"
flock -o "$cache/lock" debootstrap --variant=minbase --cache-dir="$cache/debs" \
    --include=systemd,systemd-sysv,dbus,linux-image-amd64,kbd,console-setup,tzdata \
    bookworm "$root" "$uri" >"$dir/debootstrap.log" 2>&1 ||
    { tail -n 20 "$dir/debootstrap.log"; exit 1; }

echo bcdclock-test >"$root/etc/hostname"
echo "/dev/vda / ext4 rw,errors=remount-ro 0 1" >"$root/etc/fstab"
# The console as an installed system has it: UTF-8.
sed -i 's/^CHARMAP=.*/CHARMAP="UTF-8"/' "$root/etc/default/console-setup"
# Nothing that would take dpkg's lock or the console while the tests run;
# the kernel's messages go to the second serial port, with no login there.
for unit in apt-daily.timer apt-daily-upgrade.timer dpkg-db-backup.timer e2scrub_all.timer \
    fstrim.timer serial-getty@ttyS1.service; do
    ln -sf /dev/null "$root/etc/systemd/system/$unit"
done

# The agent: runs each command the host sends on ttyS0, one a line in
# base64, and answers with a line of its exit status and its output in
# base64 between markers, so that nothing it prints can be taken for one.
cat >"$root/usr/local/sbin/testagent" <<'EOF'
#!/bin/sh
stty -F /dev/ttyS0 raw -echo 115200
exec </dev/ttyS0 >/dev/ttyS0 2>/dev/null
echo "@@ready@@"
while read -r line; do
    echo "$line" | base64 -d >/run/agent.sh
    sh /run/agent.sh >/run/agent.out 2>&1 </dev/null
    echo "@@$? $(base64 -w0 /run/agent.out)@@"
done
EOF
chmod 755 "$root/usr/local/sbin/testagent"
cat >"$root/etc/systemd/system/testagent.service" <<'EOF'
[Unit]
Description=The boot tests' command agent on ttyS0
IgnoreOnIsolate=yes
[Service]
ExecStart=/usr/local/sbin/testagent
Restart=always
[Install]
WantedBy=multi-user.target
EOF
# The agent, above, stays through an isolate (to rescue.target, say), and
# the rescue and emergency shells let root in without a password (root has
# none to give).
for unit in rescue emergency; do
    mkdir -p "$root/etc/systemd/system/$unit.service.d"
    printf '[Service]\nEnvironment=SYSTEMD_SULOGIN_FORCE=1\n' \
        >"$root/etc/systemd/system/$unit.service.d/nopassword.conf"
done
# A journal kept across reboots, to read the boot before.
mkdir -p "$root/var/log/journal" "$root/etc/systemd/system/multi-user.target.wants"
ln -s /etc/systemd/system/testagent.service "$root/etc/systemd/system/multi-user.target.wants/"
cp "$deb" "$root/root/"

cp "$root"/boot/vmlinuz-* "$dir/vmlinuz"
cp "$root"/boot/initrd.img-* "$dir/initrd.img"
rm -rf "$root"/var/cache/apt/*.bin "$root"/var/lib/apt/lists/*_Packages
# KVM where it runs a guest here (a /dev/kvm that opens is not enough:
# nested, a guest may hang in it), else software emulation.
if [ -w /dev/kvm ] && timeout 20 qemu-system-x86_64 -enable-kvm -cpu host -m 256 -display none \
    -nodefaults -no-reboot -serial stdio -kernel "$dir/vmlinuz" -append console=ttyS0 2>/dev/null |
    grep -q -m 1 'Linux version'; then
    echo kvm
else
    echo tcg
fi >"$dir/accel"
truncate -s 2G "$dir/disk.img"
mke2fs -q -F -t ext4 -L root -d "$root" "$dir/disk.img"
