# Values and files for the checks of texts, escapes and exact file names.
# shellcheck disable=SC2016 # the $ is the text's own
"$KESKADE_REG" add "$PRODUCT_KEY" /v Company /d 'Cost $5, "quoted" \ and more' >/dev/null
"$KESKADE_REG" add "$PRODUCT_KEY" /v Name /d 'Jürgen Åström' >/dev/null
printf 'hello' >notes.txt
