# Sourced by the scripts that play the Windows build in Wine, after
# product-key.sh: $work is a fresh folder with an empty key folder,
# $work/keys, which the product key in Wine's registry names as KeyDir. The
# folder and the product key go when the script ends.
work=$(mktemp -d "${TMPDIR:-/tmp}/keskade-wine-XXXXXX")
remove_work_folder() {
  wine reg delete "$PRODUCT_KEY" /f >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap remove_work_folder EXIT
mkdir "$work/keys"
wine reg add "$PRODUCT_KEY" /v KeyDir /d "$(winepath -w "$work/keys")" /f >/dev/null
