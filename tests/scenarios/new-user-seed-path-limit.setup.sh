# KeyDir names the key folder by a relative path of 248 bytes ("./" 122 times,
# then "keys"): a short user's key file fits in 259 bytes, but the random
# seed file beside it, "KEYDIR/Random Seed", would need 260.
long_keydir=$(printf './%.0s' $(seq 122))keys
"$KESKADE_REG" add "$PRODUCT_KEY" /v KeyDir /d "$long_keydir" /f >/dev/null
