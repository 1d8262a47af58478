# KeyDir names the key folder by a relative path of 246 bytes ("./" 121 times,
# then "keys"; the scenario runs in the folder above it), so that a key
# file's path "KEYDIR/NAME.key" reaches 259 bytes with a name of 8 bytes.
# Key files of 304 bytes whose paths would be 259 and 260 bytes long.
long_keydir=$(printf './%.0s' $(seq 121))keys
"$KESKADE_REG" add "$PRODUCT_KEY" /v KeyDir /d "$long_keydir" /f >/dev/null
head -c 304 /dev/zero >"$KEYDIR/listed12.key"
head -c 304 /dev/zero >"$KEYDIR/unlisted9.key"
