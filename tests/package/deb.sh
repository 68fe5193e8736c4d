# What the checks of the Debian package share (sourced after lib.sh): the
# package that scripts/package made, unpacked into the check's scratch
# folder, never installed.
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
deb=$ORV_BUILD_DIR/orv7-update_${ORV_VERSION}_amd64.deb
need "$deb" "Debian package"
root=$scratch/root
dpkg-deb -x "$deb" "$root"
