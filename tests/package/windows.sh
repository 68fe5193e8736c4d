# What the checks of the Windows packages share (sourced after lib.sh).
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"
packages=$ORV_BUILD_DIR
# The packages that the signing check makes with its throw-away certificate
# (win-sign-pkcs12), the version of the build and a later one; the
# authorities that their signatures verify against.
signed=$ORV_BUILD_DIR/package-checks/win-sign-pkcs12
signed_later=$signed/later
later_version=99.0.0
signing_ca=$ORV_BUILD_DIR/package-checks/win-signing-keys/ca.pem

# identity NAME: a value of the build's identity (name, company, version).
identity() {
  sed -n "s/^!define ORV_$1 \"\(.*\)\"\$/\1/p" "$ORV_BUILD_DIR/packaging/setup-identity.nsh"
}
product=$(identity PRODUCT_NAME)

# The check's own Wine prefix; its Wine server is ended when the check ends,
# since it would go on writing into the prefix.
wine_prefix=$scratch/wineprefix
wine() { "$ORV_SOURCE_DIR/scripts/wine-run" "$wine_prefix" "$@"; }
trap '"$ORV_SOURCE_DIR/scripts/wine-run" "$wine_prefix" --stop' EXIT
# drive_c PATH: the Linux path of C:\PATH in the prefix.
drive_c() {
  local path=${1#C:\\}
  echo "$wine_prefix/drive_c/${path//\\//}"
}

# windows_path PATH: PATH as the prefix's programs name it (drive Z: is /).
windows_path() {
  local path=${1//\//\\}
  echo "Z:$path"
}

menu_of_machine="C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs"
menu_of_user="C:\\users\\$(id -un)\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs"
# installed_menu LNK: the Start menu folder (its Linux path) that holds the
# shortcut LNK, the machine's or the user's: Wine's msiexec puts the shortcuts
# of a package per machine in the user's menu, where Windows puts them in the
# machine's.
installed_menu() {
  local menu
  for menu in "$menu_of_machine" "$menu_of_user"; do
    if [[ -e $(drive_c "$menu")/$1 ]]; then drive_c "$menu"; return; fi
  done
  fail "no Start menu shortcut $1"
  drive_c "$menu_of_machine"
}

# A Windows program's, the setup's or the MSI's version: the version resource
# of a program, read back by windres, names the project's version, product
# and company.
check_version_resource() {
  local exe=$1 resource parts
  resource=$(x86_64-w64-mingw32-windres -J coff -O rc -i "$exe" 2>&1) || { fail "no resources in $exe: $resource"; return; }
  IFS=. read -r -a parts <<<"$ORV_VERSION"
  while [[ ${#parts[@]} -lt 4 ]]; do parts+=(0); done
  grep -qx " FILEVERSION ${parts[0]}, ${parts[1]}, ${parts[2]}, ${parts[3]}" <<<"$resource" ||
    fail "$exe: the file version is not $ORV_VERSION"
  local name value
  while IFS='|' read -r name value; do
    grep -qF "VALUE \"$name\", \"$value\"" <<<"$resource" || fail "$exe: $name is not '$value'"
  done <<EOV
ProductVersion|$ORV_VERSION
ProductName|$product
CompanyName|$(identity VENDOR)
EOV
}

# An Authenticode signature of SHA-256 that verifies against signing_ca.
verify_signature() {
  local out
  if ! out=$(osslsigncode verify -in "$1" -CAfile "$signing_ca" 2>&1) ||
     ! grep -q '^Message digest algorithm *: SHA256' <<<"$out"; then
    fail "the signature of $1 does not verify: $(tail -n 5 <<<"$out")"
  fi
}

# msi_table MSI TABLE: the rows of TABLE, their fields parted by tabs.
msi_table() {
  msiinfo export "$1" "$2" | tr -d '\r' | tail -n +4
}
# msi_property MSI NAME: the value of the property NAME.
msi_property() {
  msi_table "$1" Property | awk -F '\t' -v name="$2" '$1 == name { print $2 }'
}

# registry_value ENTRY NAME: "TYPE value" of NAME in ENTRY, the output of reg query.
registry_value() {
  sed -n "s/^    $2    \(REG_[A-Z_]*\)    \(.*\)\$/\1 \2/p" <<<"$1"
}

# uninstall_entries: the keys of the product's entries in "Apps", of the
# setup (orv7-update) and of the MSI ({product code}), per machine and per user.
uninstall_entries() {
  local hive
  for hive in HKLM HKCU; do
    wine reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null | tr -d '\r' |
      awk -v name="$product" '/^HKEY_/ { key = $0 } $1 == "DisplayName" && substr($0, index($0, "REG_SZ") + 10) == name { print key }'
  done
}

# The prefix's files and its HKLM and HKCU software keys, in $scratch/NAME.files
# and NAME.registry. Left out: the temporary folders, where an uninstaller runs
# from a copy of itself that Windows deletes at the next start; Wine's own
# keys; the folder and the keys in which Windows Installer lists what it
# installed, which Windows has from the start (what they hold is kept).
snapshot() {
  "$ORV_SOURCE_DIR/scripts/wine-run" "$wine_prefix"
  (cd "$wine_prefix/drive_c" &&
   find . ! -path './users/*/Temp/*' ! -path './windows/temp/*' ! -path ./windows/Installer | LC_ALL=C sort) >"$scratch/$1.files"
  local hive
  : >"$scratch/$1.registry"
  for hive in HKLM HKCU; do
    (cd "$scratch" && wine reg export "$hive\\Software" "$1-$hive.reg" /y >/dev/null)
    iconv -f UTF-16 -t UTF-8 "$scratch/$1-$hive.reg" | tr -d '\r' |
      awk '/^\[/ { wines = index($0, "[HKEY_CURRENT_USER\\Software\\Wine") == 1 }
           /^\[HKEY_LOCAL_MACHINE\\Software\\(Classes|Microsoft\\Windows\\CurrentVersion)\\Installer[]\\]/ { next }
           !wines && $0 != ""' >>"$scratch/$1.registry"
  done
}
# check_nothing_left WHAT: the prefix holds again what the snapshot "before"
# held; what WHAT left behind (or took) fails the check.
check_nothing_left() {
  snapshot after
  local left
  left=$(diff "$scratch/before.files" "$scratch/after.files"; diff "$scratch/before.registry" "$scratch/after.registry") ||
    true
  [[ -z $left ]] || fail "$1 left behind: $left"
}

# The user's service-mode setting, which no uninstaller may take.
set_user_setting() {
  wine reg add 'HKCU\Software\Halvorn\Orv' /v intern /t REG_DWORD /d 8157 /f >/dev/null
}
check_user_setting() {
  grep -q 'intern *REG_DWORD *0x1fdd' <<<"$(wine reg query 'HKCU\Software\Halvorn\Orv' /v intern)" ||
    fail "$1 took the user's service-mode setting"
}

# check_shortcut LNK TARGET [ARGUMENTS]: a shortcut to TARGET (and its arguments).
check_shortcut() {
  local text
  text=$(strings -a "$1" 2>/dev/null; strings -a -el "$1" 2>/dev/null) || true
  grep -qxF "$2" <<<"$text" || fail "no shortcut $1 to $2"
  [[ -z ${3:-} ]] || grep -qxF "$3" <<<"$text" || fail "the shortcut $1 does not pass '$3'"
}

# check_installed_version FOLDER: the installed orv7-update.exe names the version.
check_installed_version() {
  local shown
  shown=$(wine "$(drive_c "$1")/orv7-update.exe" --version | tr -d '\r') || true
  [[ $shown == "orv7-update $ORV_VERSION" ]] || fail "the installed orv7-update.exe --version says '$shown'"
}

# check_signed_packages DIR VERSION: every program in the zip and in the MSI,
# the setup and the MSI of DIR (packaging/windows/pack) carry a signature that
# verifies against signing_ca. The setup's programs and its uninstaller are
# verified once installed (win-setup-install).
check_signed_packages() {
  local dir=$1 version=$2 unpacked=$scratch/unpacked-$2
  local zip=$dir/orv7-update-$version-win64.zip setup=$dir/orv7-update-$version-setup.exe
  local msi=$dir/orv7-update-$version-win64.msi
  need "$zip" zip
  mkdir -p "$unpacked/zip" "$unpacked/msi"
  (cd "$unpacked/zip" && cmake -E tar xf "$zip")
  msiextract -C "$unpacked/msi" "$msi" >/dev/null || fail "msiextract could not unpack $msi"
  local programs=()
  mapfile -t programs < <(find "$unpacked" -name '*.exe' | LC_ALL=C sort)
  [[ ${#programs[@]} -ge 4 ]] || fail "the zip and the MSI hold only these programs: ${programs[*]}"
  local file
  for file in "$setup" "$msi" "${programs[@]}"; do verify_signature "$file"; done
}

# check_wrong_password_refused VARIABLE PROGRAM: with a wrong password (or
# PIN) in VARIABLE, signing a copy of the signed PROGRAM without its signature
# fails, says so and leaves the copy unsigned.
check_wrong_password_refused() {
  local copy=$scratch/wrong-password.exe out
  osslsigncode remove-signature -in "$2" -out "$copy" >/dev/null
  if out=$(env "$1=wrong-$RANDOM" "$ORV_SOURCE_DIR/packaging/windows/sign" "$copy" 2>&1); then
    fail "signing with a wrong password succeeded"
  fi
  grep -q 'could not sign' <<<"$out" || fail "signing with a wrong password says: $out"
  ! osslsigncode verify -in "$copy" -CAfile "$signing_ca" >/dev/null 2>&1 || fail "a wrong password left a signature"
  [[ ! -e $copy.signed ]] || fail "a wrong password left $copy.signed"
}

# uninstall_setup KEY: runs the quiet uninstall string of the setup's entry
# KEY and waits until the uninstaller, which goes on in a copy of itself, has
# removed the folder.
uninstall_setup() {
  local entry quiet folder tries
  entry=$(wine reg query "$1" | tr -d '\r') || { fail "no uninstall entry $1"; return; }
  quiet=$(registry_value "$entry" QuietUninstallString)
  folder=$(drive_c "$(registry_value "$entry" InstallLocation | sed 's/^REG_SZ //')")
  if [[ $quiet =~ ^REG_SZ\ \"([^\"]+)\"\ (.*)$ ]]; then
    # shellcheck disable=SC2086 # the options are words
    wine "${BASH_REMATCH[1]}" ${BASH_REMATCH[2]} || fail "the uninstaller of $1 failed"
  else
    fail "$1: the quiet uninstall string is '$quiet'"
  fi
  for ((tries = 0; tries < 60; tries++)); do
    [[ -e $folder ]] || break
    sleep 0.5
  done
  [[ ! -e $folder ]] || fail "the uninstaller of $1 left $folder: $(ls "$folder")"
}
