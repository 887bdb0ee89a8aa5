# Sourced: what the Debian roots and throwaway systems are made from.

# The archive this machine's apt installs from (its first deb source).
debian_mirror() {
  local mirror
  mirror=$(awk '/^URIs:/ {print $2; exit}' /etc/apt/sources.list.d/*.sources 2>/dev/null || true)
  [[ -n $mirror ]] || mirror=$(awk '$1 == "deb" {print $2; exit}' /etc/apt/sources.list)
  echo "$mirror"
}

# debian_sources RELEASE DIR: writes into DIR (an apt sources.list.d) this
# machine's binary sources with its release's suites renamed to RELEASE's.
debian_sources() {
  local release=$1 dir=$2 host_release file
  host_release=$(. /etc/os-release && echo "$VERSION_CODENAME")
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    # "deb" as a word of its own: a \b match would take "deb-src" too (as
    # setup.sh's derived source file has), listing every suite twice.
    grep -qE '^Types:(.*[[:space:]])?deb([[:space:]]|$)' "$file" || continue
    sed -e "s/\b$host_release\b/$release/g" -e 's/^Types:.*$/Types: deb/' "$file"
    echo
  done >"$dir/debian.sources"
  if [[ -f /etc/apt/sources.list ]]; then
    grep -E '^deb ' /etc/apt/sources.list | sed -e "s/\b$host_release\b/$release/g" \
      >"$dir/debian.list" || true
  fi
}
